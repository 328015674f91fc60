#include "util/ThaiUtil.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/Utf.h"
#include "util/FormatTime.h"

namespace {

std::string hex(std::u16string_view s) {
  std::string out;
  char buf[8];
  for (char16_t c : s) {
    std::snprintf(buf, sizeof buf, "%s%04X", out.empty() ? "" : " ", static_cast<unsigned>(c));
    out += buf;
  }
  return out;
}

struct Case {
  std::u16string in;
  std::u16string out;
};

// Each case as a new string and into one buffer kept across the cases, as a screen would keep it.
void expectCases(const std::vector<Case>& cases, const ThaiStyle& style = {}) {
  std::u16string buffer = u"left over from an earlier text";
  for (const Case& c : cases) {
    EXPECT_EQ(hex(ThaiUtil::fix(std::u16string_view(c.in), style)), hex(c.out)) << "input " << hex(c.in);
    ThaiUtil::fix(c.in, buffer, style);
    EXPECT_EQ(hex(buffer), hex(c.out)) << "into a buffer, input " << hex(c.in);
  }
}

TEST(ThaiUtilFix, DefaultStyleExamples) {
  expectCases({
      {u"", u""},
      {u"Hello, world 123 ~", u"Hello, world 123 ~"},
      {u"\u0E41\u0E21\u0E48", u"\u0E41\u0E21\uF70A"},              // tone directly on a consonant
      {u"\u0E17\u0E35\u0E48", u"\u0E17\u0E35\u0E48"},              // tone after an upper vowel
      {u"\u0E1B\u0E48\u0E32", u"\u0E1B\uF705\u0E32"},              // tone on PO PLA
      {u"\u0E1B\u0E35\u0E48", u"\u0E1B\uF702\uF713"},              // vowel and tone over PO PLA
      {u"\u0E1B\u0E39\u0E48", u"\u0E1B\u0E39\uF705"},              // tone after a lower vowel
      {u"\u0E40\u0E1B\u0E47\u0E19", u"\u0E40\u0E1B\uF712\u0E19"},  // MAITAIKHU on PO PLA
      {u"\u0E19\u0E49\u0E33", u"\u0E19\u0E49\u0E33"},              // tone before SARA AM
      {u"\u0E1B\u0E49\u0E33", u"\u0E1B\uF714\uF711\u0E32"},        // ... after a long tail
      {u"\u0E1B\u0E33", u"\u0E1B\uF711\u0E32"},
      {u"\u0E0D\u0E39", u"\uF70F\u0E39"},  // YO YING loses its tail
      {u"\u0E10\u0E38", u"\uF700\u0E38"},  // THO THAN loses its tail
      {u"\u0E0F\u0E38", u"\u0E0F\uF718"},  // lower vowel moved down
      {u"\u0E0E\u0E39", u"\u0E0E\uF719"},
      {u"\u0E24\u0E3A", u"\u0E24\uF71A"},
      {u"\u00A0", u"\u0E00"},  // code-page step
      {u"\u00E9", u"\uF70B"},  // becomes MAI THO, then lowered
      {u"\u00AE", u"\u0E0E"},
      {u"\u00BB\u00E8\u00D2", u"\u0E1B\uF705\u0E32"},          // TIS-620 bytes as code units
      {u"\u0080\u0DFF\u0E00", u"\u0DE0\u1B5F\u0E00"},          // the raised range and its ends
      {u"\u0E44\u0E21\uF70A", u"\u0E44\u0E21\uF70A"},          // already shaped
      {u"a\r\nb", u"a\r\nb"},                                  // carriage return survives
      {u"\U0001F319\u0E1B\u0E48", u"\U0001F319\u0E1B\uF705"},  // astral characters pass
  });
}

TEST(ThaiUtilFix, NeighbourTestsReadTheUnshapedText) {
  expectCases({
      // The second tone follows a tone of the input, so it stays; the first one is lowered.
      {u"\u0E01\u0E48\u0E48", u"\u0E01\uF70A\u0E48"},
      // PO PLA two back counts through a lower vowel and through a vowel that is itself shifted.
      {u"\u0E1F\u0E38\u0E49", u"\u0E1F\u0E38\uF706"},
      {u"\u0E1D\u0E31\u0E49", u"\u0E1D\uF710\uF714"},
      // An input that already holds a shifted vowel (W1) still gets the high tone.
      {u"\u0E1B\uF701\u0E48", u"\u0E1B\uF701\uF713"},
      // SARA AM after PO PLA and a tone, at the very end and at the very start.
      {u"\u0E1B\u0E48\u0E33", u"\u0E1B\uF713\uF711\u0E32"},
      {u"\u0E33\u0E1B", u"\u0E33\u0E1B"},
      {u"\u0E48", u"\uF70A"},  // a lone tone: no neighbours
      {u"\u0E38", u"\u0E38"},
      // Two SARA AM splits in a row still fit the output.
      {u"\u0E1B\u0E33\u0E1B\u0E33\u0E1F\u0E33", u"\u0E1B\uF711\u0E32\u0E1B\uF711\u0E32\u0E1F\uF711\u0E32"},
  });
}

TEST(ThaiUtilFix, ManySplitsGrowTheOutput) {
  std::u16string in, want;
  for (int i = 0; i < 5000; ++i) {
    in += u"\u0E1B\u0E33";
    want += u"\u0E1B\uF711\u0E32";
  }
  EXPECT_EQ(ThaiUtil::fix(std::u16string_view(in)), want);
}

// Real words shaped once, then again: nothing changes the second time, and the month names that the
// app ships already shaped pass as they are.
TEST(ThaiUtilFix, ShapedTextIsAFixedPoint) {
  const char* words[] = {"ป่า",     "ปี่",    "ปู่",  "ฝั่ง",  "น้ำ", "ป้ำ",    "ฟ้า",      "ปั้น",
                         "ปิ่น",     "เป็น",  "ที่",  "ญูญู",  "ฐุ",  "ฎุ",     "ฏุ",       "ฤๅษี",
                         "ฝ้าย",    "ค่ำคืน", "กฎุ", "ปรุ่ง", "ฟุ้ง", "ปั่นป่วน", "สวัสดีครับ", "ดวงชะตาประจำวันนี้",
                         "กุมภาพันธ์"};
  for (const char* w : words) {
    const std::u16string once = ThaiUtil::fix(std::u16string_view(core::u16(w)));
    EXPECT_EQ(hex(ThaiUtil::fix(std::u16string_view(once))), hex(once)) << w;
  }
  for (std::string_view month : FormatTime::Month_TH) {
    EXPECT_EQ(ThaiUtil::fix(month), month);
  }
}

TEST(ThaiUtilFix, EachOptionSwitchesItsRule) {
  const std::u16string poPla = u"\u0E1B\u0E48\u0E32";
  struct OptionCase {
    ThaiStyle style;
    std::u16string in, out;
  };
  const OptionCase cases[] = {
      {{.isFixFloat = false}, u"\u0E41\u0E21\u0E48", u"\u0E41\u0E21\u0E48"},
      {{.isFixFloat = false}, u"\u0E1B\u0E35\u0E48", u"\u0E1B\uF702\u0E48"},
      {{.isFixTail = false}, poPla, u"\u0E1B\uF70A\u0E32"},
      {{.isFixTail = false}, u"\u0E1B\u0E35\u0E48", u"\u0E1B\u0E35\u0E48"},
      {{.isFixTail = false}, u"\u0E1B\u0E49\u0E33", u"\u0E1B\u0E49\uF711\u0E32"},
      {{.isFixAum = false}, u"\u0E1B\u0E33", u"\u0E1B\u0E33"},
      {{.isFixAum = false}, u"\u0E1B\u0E49\u0E33", u"\u0E1B\uF714\u0E33"},
      {{.isFixLowTail = false}, u"\u0E0F\u0E38", u"\u0E0F\u0E38"},
      {{.isFixYoying = true}, u"\u0E0D\u0E32", u"\uF0AD\u0E32"},
      {{.isFixYoying = true}, u"\u0E0D\u0E38", u"\uF70F\u0E38"},
      // U+F0AD counts as a low tail once its own tail is kept.
      {{.isFixYoying = true, .isFixYoyingTail = false}, u"\u0E0D\u0E38", u"\uF0AD\uF718"},
      {{.isFixYoyingTail = false}, u"\u0E0D\u0E39", u"\u0E0D\uF719"},
      {{.isFixYoyingTail = false}, u"\u0E10\u0E38", u"\u0E10\uF718"},
      {{.isFixLineFeed = true}, u"a\r\nb\r", u"a\n\nb\n"},
  };
  for (const OptionCase& c : cases) {
    EXPECT_EQ(hex(ThaiUtil::fix(std::u16string_view(c.in), c.style)), hex(c.out)) << "input " << hex(c.in);
  }
  // Options hold for one call only.
  EXPECT_EQ(ThaiUtil::fix(std::u16string_view(poPla), {.isFixFloat = false}), poPla);
  EXPECT_EQ(hex(ThaiUtil::fix(std::u16string_view(poPla))), hex(u"\u0E1B\uF705\u0E32"));
}

TEST(ThaiUtilFix, OutputTypes) {
  const ThaiStyle cs{.outputType = ThaiUtil::OUTPUT_MULTIBYTE_CS};
  expectCases(
      {
          {u"\u0E1B\u0E48\u0E32", u"\uF0BB\uF705\uF0D2"},  // Thai letters to U+F0A1.., glyphs kept
          {u"~\u007F A", u"\uF07E\uF07F A"},
          {u"\u0E01\u0E5B\u0E60\u20AC", u"\uF0A1\uF0FB\u0100\u134C"},
          {u"\u0E00\r\n", u"\u0E00\r\n"},
      },
      cs);
  const ThaiStyle ps7{.outputType = ThaiUtil::OUTPUT_ASCII_PS7};
  expectCases(
      {
          {u"\u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35",
           u"\u00CA\u00C7\u00D1\u00CA\u00B4\u00D5"},  // TIS-620 values
          {u"\u0E0F\u0E38", u"\u00AF\uF718"},         // the lowered lower vowel is kept
          {u"\u0E1B\u0E48", u"\u00BB\uE9A5"},         // other glyphs are lowered too
          {u"\u0E00 a\n", u"\u0E00 a\n"},
      },
      ps7);
  // The ds escape set keeps its glyphs, U+F717 included.
  expectCases({{u"\u0E1B\u0E34\u0E4C", u"\u00BB\u00D4\uF717"}, {u"\u0E0E\u0E38", u"\u00AE\u00FC"}},
              {.fontFamily = ThaiUtil::INPUT_DS_FAMILY, .outputType = ThaiUtil::OUTPUT_ASCII_PS7});
  // The line-feed step comes after the output form.
  EXPECT_EQ(hex(ThaiUtil::fix(std::u16string_view(u"\u0E01\r"),
                              {.isFixLineFeed = true, .outputType = "multibyte_cs"})),
            hex(u"\uF0A1\n"));
}

TEST(ThaiUtilFix, OtherFamilies) {
  expectCases(
      {
          {u"\u0E1B\u0E48\u0E32", u"\u0E1B\u0086\u0E32"},
          {u"\u0E1B\u0E35\u0E48", u"\u0E1B\u0082\u009B"},
          {u"\u0E1B\u0E49\u0E33", u"\u0E1B\u009C\u0099\u0E32"},
          {u"\u0E41\u0E21\u0E48", u"\u0E41\u0E21\u008B"},
          {u"\u0E0D\u0E39\u0E10\u0E38\u0E0F\u0E38", u"\uF090\u0E39\uF080\u0E38\u0E0F\uF0FC"},
      },
      {.fontFamily = ThaiUtil::INPUT_PSL_AD_FAMILY});
  expectCases(
      {
          {u"\u0E1B\u0E48\u0E32", u"\u0E1B\u2020\u0E32"},
          {u"\u0E01\u0E4A", u"\u0E01\u008D"},
          {u"\u0E1B\u0E49\u0E33", u"\u0E1B\u0153\u2122\u00D2"},
          {u"\u0E1B\u0E31\u0E4B", u"\u0E1B\u02DC\u009D"},
          {u"\u0E0D\u0E39\u0E10\u0E38\u0E0F\u0E38", u"\u0090\u0E39\u0080\u0E38\u0E0F\u00FC"},
      },
      {.fontFamily = ThaiUtil::INPUT_DS_FAMILY});
  // An unknown family or output type falls back to the defaults.
  EXPECT_EQ(
      hex(ThaiUtil::fix(std::u16string_view(u"\u0E1B\u0E48"), {.fontFamily = "nope", .outputType = "x"})),
      hex(u"\u0E1B\uF705"));
  EXPECT_TRUE(ThaiUtil::isKnownFamily("ds"));
  EXPECT_FALSE(ThaiUtil::isKnownFamily("DS"));
  EXPECT_TRUE(ThaiUtil::isKnownOutputType("ascii_ps7"));
}

TEST(ThaiUtilFix, Utf8Overload) {
  EXPECT_EQ(ThaiUtil::fix(std::string_view("ป่า")), core::u8(u"\u0E1B\uF705\u0E32"));
  EXPECT_EQ(ThaiUtil::fix(std::string_view("ก\xFF่")), core::u8(u"\u0E01\uFFFD\uF70A"));
  EXPECT_EQ(ThaiUtil::fix(std::string_view("")), "");
}

// ---------------------------------------------------------------------------------------------------
// A literal, step-by-step version of the shaping, written from the rules with its own tables, to
// check the single-pass implementation on random texts, every family, output form and option set.

struct RefTables {
  std::u16string highTone, lowTone, lowerLeftTone, lowerLeftVowel, lowBottomVowel, aumCombo;
  char16_t yoyingNoTail, thothanNoTail;
  std::u16string escape;
};

RefTables refTables(const std::string& family) {
  if (family == "psl_ad") {
    return {u"\u009B\u009C\u009D\u009E\u009F\u0E4D\u0E47",
            u"\u008B\u008C\u008D\u008E\u008F\u0E4D\u0E47",
            u"\u0086\u0087\u0088\u0089\u008A\u0099\u009A",
            u"\u0081\u0082\u0083\u0084\u0098",
            u"\uF0FC\uF0FD\uF0FE",
            u"\u0099\u0E32",
            0xF090,
            0xF080,
            u""};
  }
  if (family == "ds") {
    return {u"\u203A\u0153\u009D\u009D\uF717\u2122\u0161",
            u"\u2039\u0152\u008D\u008E\u008F\u0E4D\u0E47",
            u"\u2020\u2021\u02C6\u2030\u0160\u2122\u0161",
            u"\u00D4\u00D5\u00D6\u00D7\u02DC",
            u"\u00FC\u00FD\u00FE",
            u"\u2122\u00D2",
            0x0090,
            0x0080,
            u"\u2039\u0152\u008D\u008E\u008F"
            u"\u2020\u2021\u02C6\u2030\u0160\u2122\u0161"
            u"\u203A\u0153\u009D\u009D\uF717\u2122\u0161"
            u"\u00D2"};
  }
  return {u"\uF713\uF714\uF715\uF716\uF717\u0E4D\u0E47",
          u"\uF70A\uF70B\uF70C\uF70D\uF70E\u0E4D\u0E47",
          u"\uF705\uF706\uF707\uF708\uF709\uF711\uF712",
          u"\uF701\uF702\uF703\uF704\uF710",
          u"\uF718\uF719\uF71A",
          u"\uF711\u0E32",
          0xF70F,
          0xF700,
          u""};
}

std::u16string referenceFix(std::u16string s, const std::string& family, const std::string& output,
                            bool fixFloat, bool fixTail, bool fixAum, bool fixLowTail, bool fixYoying,
                            bool fixYoyingTail, bool fixLineFeed) {
  const std::u16string kTone = u"\u0E48\u0E49\u0E4A\u0E4B\u0E4C\u0E4D\u0E47";
  const std::u16string kVowel = u"\u0E34\u0E35\u0E36\u0E37\u0E31";
  const std::u16string kBottom = u"\u0E38\u0E39\u0E3A";
  const std::u16string kLongTail = u"\u0E1B\u0E1D\u0E1F";
  const std::u16string kLowTail = u"\uF0AD\u0E0D\u0E0E\u0E0F\u0E10\u0E24\u0E26";
  const RefTables t = refTables(family);
  const auto pos = [](const std::u16string& set, char16_t c) { return set.find(c); };
  const auto at = [](const std::u16string& x, long i) -> std::optional<char16_t> {
    if (i < 0 || i >= static_cast<long>(x.size())) return std::nullopt;
    return x[static_cast<std::size_t>(i)];
  };
  const auto in = [&](const std::u16string& set, std::optional<char16_t> c) {
    return c && set.find(*c) != std::u16string::npos;
  };

  for (char16_t& c : s) {
    if (c >= 0x80 && c <= 0xDFF) c = static_cast<char16_t>(c + 0x0D60);
  }
  if (fixYoying || fixYoyingTail) {
    std::u16string r;
    for (long i = 0; i < static_cast<long>(s.size()); ++i) {
      char16_t c = s[i];
      const bool nl = in(kBottom, at(s, i + 1));
      if (c == 0x0E0D) {
        if (fixYoying) c = 0xF0AD;
        if (fixYoyingTail && nl) c = t.yoyingNoTail;
      } else if (c == 0x0E10 && fixYoyingTail && nl) {
        c = t.thothanNoTail;
      }
      r.push_back(c);
    }
    s = r;
  }
  {
    std::u16string r;
    for (long i = 0; i < static_cast<long>(s.size()); ++i) {
      char16_t c = s[i];
      const bool l1 = in(kLongTail, at(s, i - 1)), l2 = in(kLongTail, at(s, i - 2));
      const bool t1 = in(kTone, at(s, i - 1)), v1 = in(kVowel, at(s, i - 1));
      const bool w1 = in(t.lowerLeftVowel, at(s, i - 1)), b1 = in(kBottom, at(s, i - 1));
      const bool k1 = in(kLowTail, at(s, i - 1)), a1 = at(s, i + 1) == char16_t{0x0E33};
      if (fixTail && pos(kVowel, c) != std::u16string::npos && l1) c = t.lowerLeftVowel[pos(kVowel, c)];
      const auto b = pos(kBottom, c), tt = pos(kTone, c);
      if (fixFloat && tt != std::u16string::npos) {
        if (!t1 && !a1 && !v1) c = (fixTail && l1) ? t.lowerLeftTone[tt] : t.lowTone[tt];
        if (fixTail) {
          if (l2 && (v1 || w1)) {
            c = t.highTone[tt];
          } else if (l2 && b1) {
            c = t.lowerLeftTone[tt];
          } else if (l1 && a1) {
            c = t.highTone[tt];
          }
        }
      }
      if (b != std::u16string::npos && k1 && fixLowTail) c = t.lowBottomVowel[b];
      if (fixAum && c == 0x0E33 && (l1 || (l2 && t1))) {
        r += t.aumCombo;
      } else {
        r.push_back(c);
      }
    }
    s = r;
  }
  for (char16_t& c : s) {
    if (output == "multibyte_cs" && c != 0x0A && c != 0x0D) {
      unsigned v = c;
      if (v > 0x0E00 && v < 0xF000) v -= 0x0D60;
      if (v >= 0x7E && v <= 0xFF) v += 0xF000;
      c = static_cast<char16_t>(v);
    } else if (output == "ascii_ps7") {
      if (c > 0x0E00 && c != 0x0A && !in(t.lowBottomVowel, c) && !in(t.escape, c)) c -= 0x0D60;
    }
  }
  if (fixLineFeed) {
    for (char16_t& c : s) {
      if (c == 0x0D) c = 0x0A;
    }
  }
  return s;
}

TEST(ThaiUtilFix, MatchesStepByStepShapingOnRandomTexts) {
  // Every class member, every family glyph, code-page inputs, line ends, ASCII and a surrogate pair.
  std::u16string alphabet =
      u"\u0E01\u0E0D\u0E0E\u0E0F\u0E10\u0E1B\u0E1D\u0E1F\u0E24\u0E26\u0E2A\u0E31\u0E32"
      u"\u0E33\u0E34\u0E35\u0E36\u0E37\u0E38\u0E39\u0E3A\u0E40\u0E47\u0E48\u0E49\u0E4A"
      u"\u0E4B\u0E4C\u0E4D\uF0AD\u00AD\u00BB\u00D3\u00E8\u00D8\r\na ~\u007F\u0E00";
  for (const char* f : {"psl_sp", "psl_ad", "ds"}) {
    const RefTables t = refTables(f);
    alphabet += t.highTone + t.lowTone + t.lowerLeftTone + t.lowerLeftVowel + t.lowBottomVowel + t.aumCombo;
  }
  std::mt19937 rng(20140105);
  const char* families[] = {"psl_sp", "psl_ad", "ds"};
  const char* outputs[] = {"multibyte", "multibyte_cs", "ascii_ps7"};
  for (int round = 0; round < 3000; ++round) {
    std::u16string text;
    const int len = static_cast<int>(rng() % 12);
    for (int i = 0; i < len; ++i) text.push_back(alphabet[rng() % alphabet.size()]);
    if (rng() % 8 == 0) text += u"\U0001F319";
    const std::string family = families[rng() % 3], output = outputs[rng() % 3];
    const unsigned bits = rng();
    const auto bit = [&](int k) { return ((bits >> k) & 1u) != 0; };
    const ThaiStyle style{family, bit(0), bit(1), bit(2), bit(3), bit(4), bit(5), bit(6), output};
    const std::u16string want =
        referenceFix(text, family, output, bit(0), bit(1), bit(2), bit(3), bit(4), bit(5), bit(6));
    ASSERT_EQ(hex(ThaiUtil::fix(std::u16string_view(text), style)), hex(want))
        << "input " << hex(text) << " family " << family << " output " << output << " options "
        << (bits & 0x7F);
  }
}

}  // namespace
