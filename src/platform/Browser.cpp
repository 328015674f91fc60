/*
 * Tells whether a string has the form of a web address: http or https in either case, something
 * after the scheme, and no space or control character.
 */
#include "platform/Browser.h"

#include <algorithm>
#include <string_view>

namespace platform {

bool isWebUrl(const std::string& url) {
  auto startsWith = [&url](std::string_view prefix) {
    // A bare scheme is refused too.
    if (url.size() <= prefix.size()) return false;
    return std::equal(prefix.begin(), prefix.end(), url.begin(),
                      [](char a, char b) { return a == (b >= 'A' && b <= 'Z' ? char(b - 'A' + 'a') : b); });
  };
  if (!startsWith("http://") && !startsWith("https://")) return false;
  return std::none_of(url.begin(), url.end(),
                      [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f; });
}

}  // namespace platform
