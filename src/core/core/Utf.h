#pragma once
// UTF-8 <-> UTF-16 conversions. The app keeps display texts as 16-bit code units (std::u16string),
// since the Thai shaping and the glyph layout work per code unit.

#include <optional>
#include <string>
#include <string_view>

namespace core {

bool isValidUtf8(std::string_view text);
// nullopt when the input is not valid UTF-8 (overlong forms, surrogates and stray bytes included).
std::optional<std::u16string> utf8ToUtf16(std::string_view text);
// Every invalid sequence becomes U+FFFD.
std::u16string utf8ToUtf16Lossy(std::string_view text);
// Lone surrogates become U+FFFD.
std::string utf16ToUtf8(std::u16string_view text);

// Shorthands for literals and logging.
inline std::u16string u16(std::string_view utf8) {
  return utf8ToUtf16Lossy(utf8);
}
inline std::string u8(std::u16string_view text) {
  return utf16ToUtf8(text);
}

}  // namespace core
