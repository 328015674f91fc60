#pragma once
// Thai text helpers for layout and for reading the screen back. Display texts are stored in the fonts'
// presentation form: marks replaced by private-use glyphs U+F700..U+F71A, and SARA AM after a tall
// consonant written as U+F711 U+0E32. plainThai undoes that, so texts can be compared, word-broken and
// dumped as ordinary Thai.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// The text with every presentation form mapped back to its base character (U+F711 U+0E32 -> U+0E33).
std::u16string plainThai(std::u16string_view shaped);
// As above; sourceIndex[i] is the index in `shaped` of plain unit i, and sourceIndex[plain.size()] is
// shaped.size().
std::u16string plainThai(std::u16string_view shaped, std::vector<std::size_t>& sourceIndex);

// True for units drawn on the previous base: Thai vowel and tone marks and their presentation forms.
bool isThaiMark(char16_t unit);
bool isThaiCharacter(char16_t unit);

// Positions (0 < p < text.size(), ascending) where a line may start, for a text in presentation form:
// libthai's word boundaries (found on the plain text and mapped back), after runs of spaces, and between
// Thai and other scripts. Never between a base and its marks.
std::vector<std::size_t> lineBreakOpportunities(std::u16string_view shaped);
// libthai's word boundaries alone, on plain Thai (positions in `plain`).
std::vector<std::size_t> thaiWordBreaks(std::u16string_view plain);

}  // namespace engine
