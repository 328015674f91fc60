#pragma once
// What the reading screens share when they show a reading the app kept, because the service could not
// be reached: the Thai note of its day and of the way to try again.

#include <string>

namespace kept {

// Plain Thai (the screens shape it with the reading), naming the day: "... 26 ธันวาคม 2569".
// isoDate: "2026-12-26".
std::string note(const std::string& isoDate);
// The day the app reads today, "2026-12-26".
std::string today();

}  // namespace kept
