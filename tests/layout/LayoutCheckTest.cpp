// The layout check on small display trees, dumped as the script mode dumps the app's.

#include "LayoutCheck.h"

#include "engine/Font.h"
#include "engine/Image.h"
#include "engine/Script.h"
#include "engine/TextField.h"
#include "engine/Viewport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

namespace {

using engine::Container;
using engine::make;
using engine::TextField;
using layoutcheck::Finding;

// Stand-ins for the classes the check knows by name.
class ScrollArea final : public Container {
 public:
  std::string className() const override { return "ScrollContainer"; }
};
class Button final : public Container {
 public:
  explicit Button(float w, float h) { addChild(make<engine::Quad>(w, h, 0x224488)); }
  std::string className() const override { return "TapButton"; }
};

// "โหราศาสตร์" and a line whose marks stack high (unshaped, the tone marks stand over the vowels).
const char* const kLabel = "โหราศาสตร\uF70E";
const char* const kMarks = "ปู่ญี่ปุ่น";

class LayoutCheckTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    engine::Fonts::registerFamily("DB Ozone X", SH_TLWG_DIR "/Waree.ttf", SH_TLWG_DIR "/Waree-Bold.ttf");
  }
  static std::shared_ptr<TextField> text(const std::string& s, float size, float x, float y) {
    engine::TextFormat f;
    f.size = size;
    f.hAlign = engine::HAlign::Left;
    f.vAlign = engine::VAlign::Top;
    auto t = make<TextField>(10.0f, 10.0f, s, f);
    t->setAutoSize(engine::AutoSize::Both);
    t->setPosition(x, y);
    return t;
  }
  std::vector<Finding> check(float viewportScale = 1) {
    engine::Viewport v;
    v.width = static_cast<int>(720 * viewportScale);
    v.height = static_cast<int>(1280 * viewportScale);
    v.scale = viewportScale;
    return layoutcheck::check(nlohmann::json::parse(engine::dumpDisplayTree(*root, nullptr, &v)), "test");
  }
  static std::string all(const std::vector<Finding>& findings) {
    std::string out;
    for (const Finding& f : findings) out += f.message + "\n";
    return out;
  }

  std::shared_ptr<Container> root = make<Container>();
};

TEST_F(LayoutCheckTest, TextsCollideOnTheirDrawnGlyphsThaiMarksIncludedNotOnTheirBoxes) {
  auto label = text(kLabel, 45, 100, 100);
  root->addChild(label);
  // The label's glyphs end well above its box's bottom: a line just below its ink does not collide,
  // although the two boxes overlap by far.
  const engine::Rect ink = label->inkBounds();
  auto below = text("abc", 36, 100, 0);
  root->addChild(below);
  const float glyphTop = below->inkBounds().y;
  below->setY(100 + ink.bottom() - glyphTop + 2);
  ASSERT_GT(label->bounds(nullptr).bottom(), below->y() + 15);
  EXPECT_TRUE(check().empty()) << all(check());

  // Raised marks reach higher than the letters: the same place collides for a line with them.
  auto marks = text(kMarks, 36, 100, below->y());
  below->removeFromParent(true);
  root->addChild(marks);
  ASSERT_LT(marks->inkBounds().y, glyphTop);
  const std::vector<Finding> found = check();
  ASSERT_EQ(found.size(), 1u) << all(found);
  EXPECT_NE(found[0].message.find("\"โหราศาสตร์\""), std::string::npos) << found[0].message;
  EXPECT_NE(found[0].message.find("\"ปู่ญี่ปุ่น\""), std::string::npos) << found[0].message;
  EXPECT_NE(found[0].message.find("overlap"), std::string::npos) << found[0].message;
  EXPECT_EQ(found[0].message.rfind("test: ", 0), 0u);
}

TEST_F(LayoutCheckTest, TextsLineByLineSoAShortLineLeavesRoomBeside) {
  // A two-line text whose second line is short, and a text beside that line.
  auto twoLines = text("aaaaaaaaaaaaaaaaaaaa\nbb", 40, 20, 20);
  root->addChild(twoLines);
  const std::vector<engine::Rect> lines = twoLines->lineInkBounds();
  ASSERT_EQ(lines.size(), 2u);
  root->addChild(text("cc", 40, lines[1].right() + 40, lines[1].y - 5));
  EXPECT_TRUE(check().empty()) << all(check());
}

TEST_F(LayoutCheckTest, TooSmallOnTheStageOrInTheWindowOrSqueezed) {
  root->addChild(text("abc", 30, 20, 20));
  EXPECT_TRUE(check().empty()) << all(check());
  // 30 points are 15 pixels in a window at half scale: below the 16 of the floor.
  const std::vector<Finding> half = check(0.5f);
  ASSERT_EQ(half.size(), 1u) << all(half);
  EXPECT_NE(half[0].message.find("15.0 px"), std::string::npos) << half[0].message;

  auto shrunk = make<TextField>(60.0f, 40.0f, "a long line of text", engine::TextFormat{});
  shrunk->setFormat({"DB Ozone X", 40});
  shrunk->setWordWrap(false);
  shrunk->setAutoScale(true);
  shrunk->setPosition(20, 200);
  root->addChild(shrunk);
  auto squeezed = text("squeezed", 40, 20, 400);
  squeezed->setScaleX(0.5f);
  root->addChild(squeezed);
  const std::string found = all(check());
  EXPECT_NE(found.find("\"a long line of text\" ["), std::string::npos) << found;
  EXPECT_NE(found.find("below the floor of 30"), std::string::npos) << found;
  EXPECT_NE(found.find("\"squeezed\" ["), std::string::npos) << found;
  EXPECT_NE(found.find("is squeezed"), std::string::npos) << found;
}

TEST_F(LayoutCheckTest, TextOutsideItsBoxTheStageOrItsScrollAreaAcross) {
  auto overflowing =
      make<TextField>(100.0f, 60.0f, "wider than its box", engine::TextFormat{"DB Ozone X", 36});
  overflowing->setWordWrap(false);
  overflowing->setPosition(20, 20);
  root->addChild(overflowing);
  root->addChild(text("off the edge", 36, 600, 200));
  auto area = make<ScrollArea>();
  area->setPosition(0, 400);
  area->setClipRect(engine::Rect{0, 0, 300, 300});
  area->addChild(text("cut below", 36, 10, 280));  // scrolls into view: fine
  area->addChild(text("and this one across its side", 36, 100, 100));
  root->addChild(area);
  const std::string found = all(check());
  EXPECT_NE(found.find("\"wider than its box\" draws"), std::string::npos) << found;
  EXPECT_NE(found.find("outside its box [20.0, 20.0, 100.0 x 60.0]"), std::string::npos) << found;
  EXPECT_NE(found.find("\"off the edge\" draws"), std::string::npos) << found;
  EXPECT_NE(found.find("outside the stage"), std::string::npos) << found;
  EXPECT_NE(found.find("\"and this one across its side\" draws"), std::string::npos) << found;
  EXPECT_EQ(found.find("cut below"), std::string::npos) << found;

  // Where a step must fit without scrolling, the cut at the bottom counts too.
  layoutcheck::Options whole;
  whole.scrollAreasMayCut = false;
  engine::Viewport v;
  std::string strict;
  for (const Finding& f :
       layoutcheck::check(nlohmann::json::parse(engine::dumpDisplayTree(*root, nullptr, &v)), "test", whole))
    strict += f.message + "\n";
  EXPECT_NE(strict.find("\"cut below\" draws"), std::string::npos) << strict;
}

TEST_F(LayoutCheckTest, ScrolledTextsNeverPassUnderAFixedButtonOrTextWithoutABacking) {
  auto area = make<ScrollArea>();
  area->setClipRect(engine::Rect{0, 0, 720, 1280});
  area->addChild(text("a reading", 40, 40, 300));
  root->addChild(area);
  auto info = make<Button>(72, 72);
  info->setPosition(628, 20);
  root->addChild(info);
  auto title = text("a title", 60, 20, 20);
  root->addChild(title);
  std::string found = all(check());
  EXPECT_NE(found.find("pass under the fixed TapButton [628.0, 20.0, 72.0 x 72.0]"), std::string::npos)
      << found;
  EXPECT_NE(found.find("pass under the fixed text \"a title\""), std::string::npos) << found;

  // An opaque strip behind the header: the scrolled texts go under it, not under the header.
  auto backing = make<engine::Quad>(720, 130, 0x101020);
  root->addChildAt(backing, root->getChildIndex(info.get()));
  EXPECT_TRUE(check().empty()) << all(check());
  // A strip not opaque enough hides nothing.
  backing->setAlpha(0.5f);
  EXPECT_FALSE(check().empty());

  // Or the scroll area stops below the header.
  backing->removeFromParent(true);
  area->setY(130);
  area->setClipRect(engine::Rect{0, 0, 720, 1150});
  EXPECT_TRUE(check().empty()) << all(check());
}

TEST_F(LayoutCheckTest, APanelHidesWhatLiesBelowAndALabelMayStandOnItsButton) {
  root->addChild(text("a screen text", 40, 200, 600));
  auto field = make<Button>(400, 80);
  field->setPosition(150, 800);
  root->addChild(field);
  root->addChild(text("on the field", 36, 170, 810));  // held by the field: its value
  // A modal panel over both, with texts of its own where the screen's are.
  auto panel = make<Container>();
  panel->setPosition(120, 500);
  panel->addChild(make<engine::Quad>(480, 420, 0x141E56));
  panel->addChild(text("a panel text", 40, 60, 100));
  panel->addChild(text("another", 40, 60, 300));
  root->addChild(panel);
  EXPECT_TRUE(check().empty()) << all(check());

  // Without the panel's backing they collide, and a text crossing the field's edge does too.
  panel->getChildAt(0)->setAlpha(0.3f);
  root->addChild(text("across the edge", 36, 100, 850));
  const std::string found = all(check());
  EXPECT_NE(found.find("\"a screen text\""), std::string::npos) << found;
  EXPECT_NE(found.find("\"a panel text\""), std::string::npos) << found;
  EXPECT_NE(found.find("\"across the edge\""), std::string::npos) << found;
  EXPECT_NE(found.find("crosses the edge of TapButton"), std::string::npos) << found;
}

}  // namespace
