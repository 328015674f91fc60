/*
 * Replaces substrings in place, from left to right.
 */
#include "common/Text.h"

namespace service {

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
  // An empty pattern matches at every position, so the loop below would never end.
  if (from.empty()) return;
  std::size_t pos = 0;
  while ((pos = text.find(from, pos)) != std::string::npos) {
    text.replace(pos, from.size(), to);
    // Skips the inserted text, so replacing "a" with "aa" terminates.
    pos += to.size();
  }
}

}  // namespace service
