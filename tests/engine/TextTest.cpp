#include "core/Utf.h"
#include "engine/TextField.h"
#include "engine/Thai.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace engine {
namespace {

// A real Thai paragraph, plain.
const char* const kParagraph =
    "ดวงชะตาของท่านในวันนี้มีเกณฑ์ที่จะได้รับข่าวดีจากคนใกล้ตัว การงานจะราบรื่นกว่าที่คิด "
    "หากมีปัญหาใดเข้ามาให้ค่อยๆ คิดอย่างรอบคอบแล้วทุกอย่างจะผ่านไปได้ด้วยดี ด้านการเงินมีรายรับเข้ามาอย่างต่อเนื่อง "
    "แต่ควรระวังการใช้จ่ายที่ไม่จำเป็น ความรักของคนโสดมีโอกาสได้พบกับคนที่ถูกใจในงานเลี้ยงหรือการเดินทาง "
    "ส่วนคนที่มีคู่แล้วควรหาเวลาพูดคุยกันให้มากขึ้นเพื่อความเข้าใจที่ดีต่อกัน";

// "ผู้ใหญ่ป้าปั่นจักรยานไปที่น้ำตก" shaped for the fonts, and the same with "ป้ำ" to use the SARA AM form.
const std::u16string kShaped =
    u"\u0E1C\u0E39\uF70B\u0E43\u0E2B\u0E0D\uF70A\u0E1B\uF706\u0E32\u0E1B\uF710\uF713\u0E19"
    u"\u0E08\u0E31\u0E01\u0E23\u0E22\u0E32\u0E19\u0E44\u0E1B\u0E17\u0E35\u0E48\u0E19\u0E49\u0E33\u0E15\u0E01";

class TextTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Fonts::registerFamily("DB Ozone X", SH_TLWG_DIR "/Waree.ttf", SH_TLWG_DIR "/Waree-Bold.ttf");
    Fonts::registerFamily("DB Ozone X BD", SH_TLWG_DIR "/Waree-Bold.ttf");
  }
  static TextFormat format(float size) {
    TextFormat f;
    f.size = size;
    f.hAlign = HAlign::Left;
    f.vAlign = VAlign::Top;
    return f;
  }
  static float widthOf(const std::u16string& s, float size) {
    TextField t(0, 0, core::utf16ToUtf8(s), format(size));
    t.setAutoSize(AutoSize::Both);
    return t.width();
  }
};

TEST(PlainThai, MapsPresentationFormsBack) {
  EXPECT_EQ(core::utf16ToUtf8(plainThai(kShaped)), "ผู้ใหญ่ป้าปั่นจักรยานไปที่น้ำตก");
  // Every form and its base.
  const std::pair<char16_t, char16_t> table[] = {
      {0xF700, 0x0E10}, {0xF701, 0x0E34}, {0xF704, 0x0E37}, {0xF705, 0x0E48}, {0xF709, 0x0E4C},
      {0xF70A, 0x0E48}, {0xF70E, 0x0E4C}, {0xF70F, 0x0E0D}, {0xF710, 0x0E31}, {0xF711, 0x0E4D},
      {0xF712, 0x0E47}, {0xF713, 0x0E48}, {0xF717, 0x0E4C}, {0xF718, 0x0E38}, {0xF71A, 0x0E3A},
      {0xF0AD, 0x0E0D}, {u'a', u'a'},     {0x0E01, 0x0E01}};
  for (auto [form, base] : table)
    EXPECT_EQ(plainThai(std::u16string(1, form)), std::u16string(1, base)) << int(form);
  // The two-unit SARA AM form after a tall consonant becomes one unit, and the index map follows.
  std::vector<std::size_t> src;
  const std::u16string shaped = u"\u0E1B\uF714\uF711\u0E32\u0E01";  // ป้ำก
  const std::u16string plain = plainThai(shaped, src);
  EXPECT_EQ(plain, u"\u0E1B\u0E49\u0E33\u0E01");
  EXPECT_EQ((std::vector<std::size_t>{0, 1, 2, 4, 5}), src);
  EXPECT_EQ(plainThai(u""), u"");
}

TEST(LineBreaks, WordBoundariesNeverInsideAClusterAndAfterSpaces) {
  const std::u16string shaped = kShaped;
  const auto opp = lineBreakOpportunities(shaped);
  ASSERT_FALSE(opp.empty());
  for (std::size_t p : opp) {
    EXPECT_GT(p, 0u);
    EXPECT_LT(p, shaped.size());
    EXPECT_FALSE(isThaiMark(shaped[p])) << p;
  }
  // ผู้ใหญ่ | ป้า | ปั่น | จักรยาน | ไป | ที่ | น้ำตก: the boundaries of the plain text, mapped to the shaped.
  const std::set<std::size_t> got(opp.begin(), opp.end());
  for (std::size_t p : {7u, 10u, 14u, 21u, 23u, 26u}) EXPECT_TRUE(got.count(p)) << p;
  const auto spaced = lineBreakOpportunities(u"abc  def ghi");
  EXPECT_EQ((std::vector<std::size_t>{5, 9}), spaced);
}

TEST_F(TextTest, LongThaiParagraphWrapsAtWordBoundariesWithin640) {
  const std::u16string text = core::utf8ToUtf16Lossy(kParagraph);
  TextField field(640, 0, kParagraph, format(45));
  field.setAutoSize(AutoSize::Height);
  const auto lines = field.lines();
  ASSERT_GT(lines.size(), 5u);
  const auto words = thaiWordBreaks(text);  // libthai's own boundaries on the plain text
  const std::set<std::size_t> boundaries(words.begin(), words.end());
  std::u16string rebuilt;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    const auto& line = lines[k];
    EXPECT_LE(line.width, 640.0f) << "line " << k;
    if (k > 0) {
      const bool afterSpace = text[line.begin - 1] == u' ';
      EXPECT_TRUE(afterSpace || boundaries.count(line.begin)) << "line " << k << " starts inside a word";
    }
    // Greedy: the next word would not have fitted on this line.
    if (k + 1 < lines.size()) {
      const std::size_t next = lines[k + 1].begin;
      auto it = std::upper_bound(words.begin(), words.end(), next);
      std::size_t nextEnd = it == words.end() ? text.size() : *it;
      const std::size_t space = text.find(u' ', next);
      nextEnd = std::min(nextEnd, space == std::u16string::npos ? text.size() : space);
      // A field's width leaves out trailing spaces: take the space's advance from between two letters.
      const float spaceWidth = widthOf(u"\u0E01 \u0E01", 45) - 2 * widthOf(u"\u0E01", 45);
      const float gap = text[next - 1] == u' ' ? spaceWidth : 0;
      EXPECT_GT(line.width + gap + widthOf(text.substr(next, nextEnd - next), 45), 640.0f) << "line " << k;
    }
    rebuilt += text.substr(line.begin, line.end - line.begin);
  }
  std::u16string compact = text;
  compact.erase(std::remove(compact.begin(), compact.end(), u' '), compact.end());
  rebuilt.erase(std::remove(rebuilt.begin(), rebuilt.end(), u' '), rebuilt.end());
  EXPECT_EQ(rebuilt, compact);  // nothing lost or repeated
  EXPECT_FLOAT_EQ(field.height(), field.textBounds().height);
}

TEST_F(TextTest, ShapedTextWrapsOnThePlainWordsAndKeepsMarksWithTheirBase) {
  std::u16string text;
  for (int i = 0; i < 4; ++i) text += kShaped;
  TextField field(300, 0, core::utf16ToUtf8(text), format(40));
  field.setAutoSize(AutoSize::Height);
  const auto lines = field.lines();
  ASSERT_GT(lines.size(), 3u);
  const auto opp = lineBreakOpportunities(text);
  for (std::size_t k = 1; k < lines.size(); ++k) {
    EXPECT_FALSE(isThaiMark(text[lines[k].begin]));
    EXPECT_TRUE(std::binary_search(opp.begin(), opp.end(), lines[k].begin));
    EXPECT_LE(lines[k].width, 300.0f);
  }
}

TEST_F(TextTest, MarksTakeNoAdvance) {
  EXPECT_FLOAT_EQ(widthOf(u"\u0E17\u0E35\u0E48", 45), widthOf(u"\u0E17", 45));        // ที่
  EXPECT_FLOAT_EQ(widthOf(u"\u0E1B\uF706\u0E32", 45), widthOf(u"\u0E1B\u0E32", 45));  // ป้า, the shaped tone
  EXPECT_GT(widthOf(u"\u0E17", 45), 0);
}

TEST_F(TextTest, TabIndentsByFourSpaces) {
  EXPECT_FLOAT_EQ(widthOf(u"\tab", 38), widthOf(u"    ab", 38));
  EXPECT_GT(widthOf(u"\tab", 38), widthOf(u"ab", 38));
}

TEST_F(TextTest, BoldTakesTheBoldFaceOrEmboldens) {
  auto width = [](const std::string& family, bool bold) {
    TextFormat f = format(40);
    f.font = family;
    f.bold = bold;
    TextField t(0, 0, "ดวงชะตา", f);
    t.setAutoSize(AutoSize::Both);
    return t.width();
  };
  Fonts::registerFamily("Waree only", SH_TLWG_DIR "/Waree.ttf");
  const float regular = width("DB Ozone X", false);
  EXPECT_NE(width("DB Ozone X", true), regular);
  EXPECT_FLOAT_EQ(width("DB Ozone X", true), width("DB Ozone X BD", false));  // the registered bold file
  EXPECT_GT(width("Waree only", true), width("Waree only", false));           // emboldened in place
}

TEST_F(TextTest, LineBreaksAutoSizeAndAlignment) {
  TextField both(0, 0, "ก\nกก\n", format(40));
  both.setAutoSize(AutoSize::Both);
  EXPECT_EQ(both.numLines(), 3);
  EXPECT_FLOAT_EQ(both.width(), widthOf(u"กก", 40));

  TextField box(400, 300, "กกก", format(40));
  TextFormat f = format(40);
  f.hAlign = HAlign::Right;
  f.vAlign = VAlign::Center;
  box.setFormat(f);
  const Rect tb = box.textBounds();
  EXPECT_NEAR(tb.right(), 400, 1.0f);
  EXPECT_NEAR(tb.y + tb.height / 2, 150, 1.0f);
  EXPECT_FLOAT_EQ(box.width(), 400);
  EXPECT_FLOAT_EQ(box.height(), 300);

  TextField grow(200, 10, kParagraph, format(30));
  grow.setAutoSize(AutoSize::Height);
  const float h1 = grow.height();
  grow.setText(std::string(kParagraph) + kParagraph);
  EXPECT_GT(grow.height(), h1 * 1.5f);
}

TEST_F(TextTest, AutoScaleShrinksUntilTheTextFits) {
  TextField field(300, 60, "ดวงชะตาของท่านในวันนี้มีเกณฑ์", format(50));
  field.setAutoScale(true);
  field.setWordWrap(false);
  const float size = field.effectiveFontSize();
  EXPECT_LT(size, 50);
  EXPECT_LE(field.textBounds().width, 300.5f);
  EXPECT_LE(field.textBounds().height, 60.5f);
  TextField roomy(700, 200, "ดวง", format(50));
  roomy.setAutoScale(true);
  EXPECT_FLOAT_EQ(roomy.effectiveFontSize(), 50);
}

TEST_F(TextTest, AutoScaleStopsAtItsFloorAndAnEllipsisEndsWhatStillDoesNotFit) {
  // One line that fits nowhere near: shrinking stops at 30 and the line ends in "…" within the box.
  TextField field(300, 60, "ดวงประจำวันพฤหัสบดีที่ 24 ธันวาคม 2569", format(44));
  field.setAutoScale(true);
  field.setWordWrap(false);
  field.setMinFontSize(30);
  EXPECT_FLOAT_EQ(field.effectiveFontSize(), 30);
  EXPECT_GT(field.textBounds().width, 300.5f);
  field.setEllipsis(true);
  ASSERT_EQ(field.numLines(), 1);
  const TextField::Line line = field.lines()[0];
  EXPECT_TRUE(line.ellipsis);
  EXPECT_LE(line.width, 300.5f);
  EXPECT_LE(field.inkBounds().right(), 300.5f);
  EXPECT_EQ(field.text(), "ดวงประจำวันพฤหัสบดีที่ 24 ธันวาคม 2569");  // the whole text stays
  // The cut falls between clusters: a base is never parted from its marks.
  const std::u16string units = core::utf8ToUtf16Lossy(field.text());
  EXPECT_FALSE(isThaiMark(units[line.end]));

  // Wrapping into a box of two lines: the lines that fit stay, the last of them ends in "…".
  TextField two(300, 2 * 50, kParagraph, format(30));
  two.setEllipsis(true);
  const std::vector<TextField::Line> lines = two.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_FALSE(lines[0].ellipsis);
  EXPECT_TRUE(lines[1].ellipsis);
  EXPECT_LE(two.inkBounds().bottom(), 100.5f);

  // A text that fits is left alone.
  TextField fits(700, 100, "ดวง", format(40));
  fits.setEllipsis(true);
  EXPECT_FALSE(fits.lines()[0].ellipsis);
}

TEST_F(TextTest, BalancedParagraphsKeepTheirLineCountAndLeaveNoWordAlone) {
  // Greedy filling leaves the year alone on the second line; balanced, the lines come out even.
  const char* const name = "วันเสาร์ที่ 26 ธันวาคม 2569\nสั้น";
  TextField greedy(330, 0, name, format(32));
  greedy.setAutoSize(AutoSize::Height);
  TextField balanced(330, 0, name, format(32));
  balanced.setAutoSize(AutoSize::Height);
  balanced.setBalanced(true);
  const std::vector<TextField::Line> g = greedy.lines(), b = balanced.lines();
  ASSERT_EQ(g.size(), 3u);
  ASSERT_EQ(b.size(), 3u);  // the same lines, the paragraphs kept
  EXPECT_LT(g[1].width, g[0].width / 2);
  EXPECT_GT(b[1].width, g[1].width);
  EXPECT_LT(std::max(b[0].width, b[1].width), g[0].width);
  EXPECT_FLOAT_EQ(b[2].width, g[2].width);  // a line that does not wrap stays as it is
  EXPECT_FLOAT_EQ(balanced.height(), greedy.height());
}

TEST_F(TextTest, UnwrappedLinesOfAGrowingBoxShrinkUntilTheWidestFits) {
  TextField title(400, 10, "คุณต้องการเบอร์ที่เน้นด้าน ?\nเหลือคะแนน : 100", format(50));
  title.setAutoSize(AutoSize::Height);
  title.setWordWrap(false);
  title.setAutoScale(true);
  EXPECT_LT(title.effectiveFontSize(), 50);
  EXPECT_EQ(title.numLines(), 2);
  EXPECT_LE(title.textBounds().width, 400.5f);
  EXPECT_FLOAT_EQ(title.height(), title.textBounds().height);  // the height still follows
}

TEST_F(TextTest, InkBoundsHoldTheGlyphsWithTheirMarksLineByLine) {
  // A line with marks stacked over a tall consonant reaches higher than one without.
  TextField plain(0, 0, "กา", format(40));
  plain.setAutoSize(AutoSize::Both);
  TextField marked(0, 0, "ปู่ญี่ปุ่น", format(40));
  marked.setAutoSize(AutoSize::Both);
  EXPECT_LT(marked.inkBounds().y, plain.inkBounds().y - 5);
  // Glyphs lie within the line box here, and the ink is narrower than the box's nominal height.
  EXPECT_GE(marked.inkBounds().y, 0);
  EXPECT_LE(marked.inkBounds().bottom(), marked.height());
  EXPECT_LT(plain.inkBounds().height, plain.height() / 2);

  TextField lines(0, 0, "ก\n\nกกก", format(40));
  lines.setAutoSize(AutoSize::Both);
  const std::vector<Rect> ink = lines.lineInkBounds();
  ASSERT_EQ(ink.size(), 3u);
  EXPECT_TRUE(ink[1].empty());  // nothing drawn on the empty line
  EXPECT_GT(ink[2].width, 2.5f * ink[0].width);
  EXPECT_GT(ink[2].y, ink[0].bottom());
  const Rect all = lines.inkBounds();
  EXPECT_FLOAT_EQ(all.y, ink[0].y);
  EXPECT_FLOAT_EQ(all.bottom(), ink[2].bottom());
}

TEST_F(TextTest, UnknownFamilyFallsBackAndBrokenTextIsSafe) {
  TextFormat f = format(30);
  f.font = "DBGillSiamX";
  TextField t(300, 100, "ทดสอบ", f);
  EXPECT_GT(t.textBounds().width, 0);
  TextField bad(400, 100, std::string("\xff\xfe ok \xe0"), format(30));  // not UTF-8: replaced, not a crash
  EXPECT_EQ(bad.numLines(), 1);
  TextField longWord(50, 0, "กกกกกกกกกกกกกกกกกกกก",
                     format(30));  // one word wider than the box: cut between clusters
  longWord.setAutoSize(AutoSize::Height);
  EXPECT_GT(longWord.numLines(), 1);
  for (const auto& l : longWord.lines()) EXPECT_GT(l.end, l.begin);
}

TEST_F(TextTest, TheReadersTextScaleEnlargesEveryTextAndShrinkingStopsAtItsOwnFloor) {
  TextFormat f;
  f.size = 40;
  auto free = make<TextField>(10.0f, 10.0f, "ดวงดาว", f);
  free->setAutoSize(AutoSize::Both);
  auto tight = make<TextField>(200.0f, 50.0f, "ดวงดาว ดวงดาว ดวงดาว", f);
  tight->setAutoScale(true);
  tight->setMinFontSize(30);
  const float width = free->width();
  const float tightSize = tight->effectiveFontSize();
  TextField::setTextScale(1.25f);
  EXPECT_FLOAT_EQ(free->effectiveFontSize(), 50);  // laid out again without being touched
  EXPECT_GT(free->width(), width * 1.2f);
  EXPECT_GE(tight->effectiveFontSize(), 30);
  EXPECT_GE(tight->effectiveFontSize(), tightSize);
  TextField::setTextScale(0);  // nonsense: normal size
  EXPECT_FLOAT_EQ(TextField::textScale(), 1);
  EXPECT_FLOAT_EQ(free->effectiveFontSize(), 40);
  EXPECT_FLOAT_EQ(free->width(), width);
}

}  // namespace
}  // namespace engine
