// The shaper's buffer forms and its UTF-8 form against its plain UTF-16 form, and the way back from
// shaped text to plain Thai. The shaping rules themselves are tested through ThaiUtil::fix (tests/util).
#include "text/ThaiForms.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/Utf.h"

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

// Thai as the service sends it: consonants (long and low tails among them), vowels, tones, SARA AM.
const std::u16string kThaiAlphabet =
    u"\u0E01\u0E07\u0E0D\u0E0E\u0E0F\u0E10\u0E19\u0E1B\u0E1D\u0E1F\u0E21\u0E24\u0E26\u0E2A\u0E2D\u0E31"
    u"\u0E32\u0E33\u0E34\u0E35\u0E36\u0E37\u0E38\u0E39\u0E3A\u0E40\u0E44\u0E47\u0E48\u0E49\u0E4A\u0E4B"
    u"\u0E4C\u0E4D";

std::u16string randomThai(std::mt19937& rng, std::size_t length) {
  std::u16string s;
  for (std::size_t i = 0; i < length; ++i) s.push_back(kThaiAlphabet[rng() % kThaiAlphabet.size()]);
  return s;
}

thai::ShapeOptions randomOptions(std::mt19937& rng) {
  const unsigned bits = rng();
  const auto bit = [&](int k) { return ((bits >> k) & 1u) != 0; };
  return {.family = static_cast<thai::Family>(rng() % 3),
          .fixFloat = bit(0),
          .fixTail = bit(1),
          .fixAum = bit(2),
          .fixLowTail = bit(3),
          .fixYoying = bit(4),
          .fixYoyingTail = bit(5),
          .fixLineFeed = bit(6),
          .output = static_cast<thai::OutputForm>(rng() % 3)};
}

const char* const kWords[] = {"ป่า",      "ปี่",       "ปู่",   "ฝั่ง", "น้ำ",    "ป้ำ",
                              "ฟ้า",      "ปั้น",      "ญูญู",  "ฐุ",  "ฎุ",     "ฏุ",
                              "ฤๅษี",     "ค่ำคืน",    "ปรุ่ง", "ฟุ้ง", "ปั่นป่วน", "ดวงชะตาประจำวันนี้",
                              "กุมภาพันธ์", "ปำปำปำปำ"};

TEST(ThaiShaper, CallersBufferHoldsTheShapedTextOrSaysItIsTooShort) {
  const thai::Shaper& shaper = thai::Shaper::standard();
  for (const char* w : kWords) {
    const std::u16string text = core::u16(w);
    const std::u16string want = shaper.shape(text);
    std::vector<char16_t> buffer(thai::Shaper::maxShapedLength(text.size()), u'#');
    ASSERT_EQ(shaper.shapeInto(text, buffer), want.size()) << w;
    EXPECT_EQ(hex(std::u16string_view(buffer.data(), want.size())), hex(want)) << w;
    // Exactly the shaped length is enough; one unit less is not, nor less than the text itself.
    EXPECT_EQ(shaper.shapeInto(text, std::span(buffer.data(), want.size())), want.size()) << w;
    EXPECT_EQ(shaper.shapeInto(text, std::span(buffer.data(), want.size() - 1)), std::nullopt) << w;
    EXPECT_EQ(shaper.shapeInto(text, std::span(buffer.data(), text.size() - 1)), std::nullopt) << w;
  }
  EXPECT_EQ(shaper.shapeInto(u"", {}), 0u);
}

TEST(ThaiShaper, OneReusedBufferGivesWhatNewStringsGive) {
  std::mt19937 rng(7);
  std::u16string out;
  for (int round = 0; round < 400; ++round) {
    const thai::Shaper shaper(randomOptions(rng));
    // Short and long texts in turn, so the buffer both shrinks and grows; a run of split SARA AMs
    // needs more than the room first given.
    std::u16string text = randomThai(rng, rng() % 3 == 0 ? 300 + rng() % 300 : rng() % 12);
    if (round % 50 == 0) {
      for (int i = 0; i < 200; ++i) text += u"\u0E1B\u0E33";
    }
    shaper.shape(text, out);
    ASSERT_EQ(hex(out), hex(shaper.shape(text))) << "round " << round;
  }
  thai::Shaper::standard().shape(u"", out);
  EXPECT_TRUE(out.empty());
  // A buffer shaped in place, whole or in part, short or long, even when it grows.
  for (int splits : {4, 200}) {
    std::u16string text;
    for (int i = 0; i < splits; ++i) text += u"\u0E1B\u0E33";
    const std::u16string want = thai::Shaper::standard().shape(text);
    std::u16string whole = text;
    whole.reserve(4 * whole.size());
    thai::Shaper::standard().shape(whole, whole);
    EXPECT_EQ(hex(whole), hex(want));
    std::u16string part = u"a" + text + u"b";
    thai::Shaper::standard().shape(std::u16string_view(part).substr(1, text.size()), part);
    EXPECT_EQ(hex(part), hex(want));
  }
}

// Shaping never looks across an ASCII unit (such a unit is in no class), so a long text shapes as its
// pieces between spaces do. The UTF-8 form relies on that to work in pieces.
TEST(ThaiShaper, LongTextsShapeAsTheirPiecesBetweenSpaces) {
  std::mt19937 rng(11);
  for (int round = 0; round < 40; ++round) {
    const thai::Shaper shaper(randomOptions(rng));
    std::u16string text, want;
    for (int piece = 0; piece < 200; ++piece) {
      const std::u16string p = randomThai(rng, rng() % 9);
      text += p + u" ";
      want += shaper.shape(p) + u" ";
    }
    ASSERT_EQ(hex(shaper.shape(text)), hex(want)) << "round " << round;
  }
}

std::string randomUtf8(std::mt19937& rng, std::size_t bytes, bool withAscii) {
  const std::string thai = core::u8(kThaiAlphabet);
  std::string s;
  while (s.size() < bytes) {
    const unsigned pick = rng() % 16;
    if (pick < 10 || !withAscii) {
      const std::size_t k = rng() % kThaiAlphabet.size();
      s += thai.substr(3 * k, 3);
    } else if (pick < 12) {
      s += " \r\n~a"[rng() % 5];
    } else if (pick < 13) {
      s += "\xF0\x9F\x8C\x99";  // four bytes, a surrogate pair
    } else if (pick < 14) {
      s += "\xE0\xB8";  // cut short
    } else {
      s += static_cast<char>(0x80 + rng() % 0x80);  // stray byte
    }
  }
  return s;
}

TEST(ThaiShaper, Utf8FormIsTheConversionsAroundTheUtf16Form) {
  std::mt19937 rng(13);
  std::vector<std::string> texts;
  for (int i = 0; i < 6; ++i) texts.push_back(randomUtf8(rng, 60000 + rng() % 1000, true));
  texts.push_back(randomUtf8(rng, 50000, false));  // no ASCII at all: one piece
  // A sequence cut short where a piece would end, right before the ASCII byte that ends the piece.
  std::string straddle;
  while (straddle.size() + 3 <= 16383) straddle += "ก";
  straddle.resize(16383, 'x');
  straddle += "\xE0\xB8";
  texts.push_back(straddle + 'a' + randomUtf8(rng, 20000, true));
  texts.push_back("");
  for (const std::string& text : texts) {
    const thai::Shaper shaper(randomOptions(rng));
    const std::string want = core::u8(shaper.shape(core::utf8ToUtf16Lossy(text)));
    ASSERT_EQ(shaper.shapeUtf8(text), want) << "text of " << text.size() << " bytes";
  }
}

TEST(ThaiForms, PlainUndoesTheStandardShaping) {
  std::vector<std::u16string> texts;
  for (const char* w : kWords) texts.push_back(core::u16(w));
  std::mt19937 rng(17);
  while (texts.size() < 2000) {
    // NIKHAHIT then SARA AA after a long tail shapes as the split SARA AM, and so comes back as SARA AM.
    const std::u16string t = randomThai(rng, rng() % 12);
    if (t.find(u"\u0E4D\u0E32") == std::u16string::npos) texts.push_back(t);
  }
  for (const std::u16string& text : texts) {
    const std::u16string shaped = thai::Shaper::standard().shape(text);
    std::vector<std::size_t> source;
    const std::u16string plain = thai::plain(shaped, source);
    ASSERT_EQ(hex(plain), hex(text)) << "shaped " << hex(shaped);
    ASSERT_EQ(source.size(), plain.size() + 1);
    EXPECT_EQ(source.back(), shaped.size());
    for (std::size_t i = 0; i < plain.size(); ++i) {
      const char16_t form = shaped[source[i]];
      if (plain[i] == 0x0E33 && form == 0xF711) {
        EXPECT_EQ(shaped[source[i] + 1], 0x0E32);
        EXPECT_EQ(source[i + 1], source[i] + 2);
      } else {
        EXPECT_EQ(thai::baseOf(form), plain[i]) << hex(shaped) << " at " << i;
        EXPECT_EQ(source[i + 1], source[i] + 1);
      }
    }
  }
}

}  // namespace
