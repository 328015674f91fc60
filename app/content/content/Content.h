#pragma once
// The app's built-in Thai texts, compiled in, in the fonts' presentation form (shown without shaping).
// The sources are the *.th.txt files beside this folder; see README.md.

#include <string>

namespace content {

// 55 lines "KEY<TAB>reading", the key with the smaller digit first.
const std::string& pairsText();
// The number info pop-up: title, blank line, tab-indented introduction.
const std::string& infoText();
// The four-line credit of the number screens.
const std::string& creditText();
// The daily-horoscope credit blocks, separated by lines "---" (fid 1, 2, 3).
const std::string& mlInfoText();
// The couple info pop-up.
const std::string& cpInfoText();

}  // namespace content
