/*
 * Checks strict conversion between UTF-8 and UTF-16, and the conversions that put U+FFFD in place
 * of bad input.
 */
#include "core/Utf.h"

#include <gtest/gtest.h>

TEST(Utf, RoundTripsThaiAndAstralText) {
  const std::string text = "ป่า \xF0\x9F\x8C\x99 ok";  // Thai, a crescent moon, ASCII
  auto u = core::utf8ToUtf16(text);
  ASSERT_TRUE(u.has_value());
  EXPECT_EQ((*u)[0], u'\u0E1B');
  EXPECT_EQ((*u)[1], u'\u0E48');
  EXPECT_EQ(core::utf16ToUtf8(*u), text);
}

TEST(Utf, RejectsInvalidSequences) {
  const char* bad[] = {"\xC0\xAF", "\xE0\x80\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "ab\xFF", "\xE0\xB8"};
  for (const char* s : bad) {
    EXPECT_FALSE(core::isValidUtf8(s)) << s;
    EXPECT_FALSE(core::utf8ToUtf16(s).has_value());
  }
  // The literal is split because \xFF would otherwise take the b as another hex digit.
  EXPECT_EQ(core::utf8ToUtf16Lossy("a\xFF"
                                   "b"),
            u"a\uFFFDb");
  EXPECT_EQ(core::utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}
