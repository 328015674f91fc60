// The application's theme applied to real controls: skins per state, text formats and sizes.
#include "TestSupport.h"

#include "theme/SoravaHoroTheme.h"
#include "toolkit/Button.h"
#include "toolkit/Radio.h"
#include "toolkit/ScrollContainer.h"
#include "toolkit/ScrollText.h"
#include "toolkit/TextInput.h"
#include "toolkit/ToggleGroup.h"

namespace toolkit::testing {
namespace {

// The names the theme looks up. The atlas is built from this list, and the lookup test expects as
// many missing textures as it has entries, so a texture added to or dropped from the theme must
// change here too.
const std::vector<std::string> kThemeTextures = {"button-up-skin",
                                                 "button-down-skin",
                                                 "button-disabled-skin",
                                                 "radio-uncheck-icon",
                                                 "radio-selected-up-icon",
                                                 "radio-selected-down-icon",
                                                 "radio-selected-disabled-icon",
                                                 "background-picklist-skin",
                                                 "background-focused-skin",
                                                 "background-disabled-skin",
                                                 "vertical-scroll-bar-thumb-skin",
                                                 "horizontal-scroll-bar-thumb-skin"};

class SoravaHoroThemeTest : public StageTest {
 protected:
  void SetUp() override {
    // With regions 60 wide, the button's nine-slice centre is expected to be 50 wide, which leaves
    // 10 for its two side columns together. Another size here changes that number.
    atlas_ = makeAtlas(kThemeTextures, 60, 60);
    // White at first, so that a black stage afterwards can only be the theme's doing.
    stage_->setColor(0xFFFFFF);
    theme_ = std::make_unique<SoravaHoroTheme>(atlas_, stage_.get());
  }
  // Destroying the theme clears Theme::current(), so none is left set for the next test. Resetting
  // again after a test has already done so is harmless.
  void TearDown() override { theme_.reset(); }
  engine::TexturePtr tex(const std::string& name) const { return atlas_->getTexture(name); }

  engine::TextureAtlasPtr atlas_;
  std::unique_ptr<SoravaHoroTheme> theme_;
};

TEST_F(SoravaHoroThemeTest, BecomesCurrentPaintsTheStageBlackAndFindsEveryTexture) {
  EXPECT_EQ(Theme::current(), theme_.get());
  EXPECT_EQ(stage_->color(), 0x000000u);
  EXPECT_TRUE(theme_->missingTextures().empty());
  theme_.reset();
  EXPECT_EQ(Theme::current(), nullptr);
}

TEST_F(SoravaHoroThemeTest, ButtonSkinsFormatsAndSizes) {
  auto b = engine::make<Button>("OK");
  b->setPosition(300, 300);
  stage_->addChild(b);
  // No frames run in this test, so the button is validated by hand before its skin and size are
  // read, and again after the touch changes its state.
  b->validate();
  EXPECT_EQ(b->currentSkinTexture(), tex("button-up-skin"));
  auto* skin = dynamic_cast<engine::Image*>(b->currentSkin());
  ASSERT_NE(skin, nullptr);
  EXPECT_EQ(skin->slicing().mode, engine::Slicing::Mode::Nine);
  EXPECT_FLOAT_EQ(skin->slicing().grid.width, 50);
  EXPECT_GE(b->width(), 80);
  EXPECT_GE(b->height(), 80);
  EXPECT_EQ(b->labelField()->format().color, SoravaHoroTheme::LIGHT_TEXT_COLOR);
  EXPECT_FLOAT_EQ(b->labelField()->format().size, 55);
  EXPECT_EQ(b->labelField()->format().font, "DB Ozone X");
  EXPECT_FLOAT_EQ(b->paddingLeft(), 16);
  EXPECT_FLOAT_EQ(b->paddingTop(), 8);
  // The touch area reaches 88 x 88 around a smaller button.
  auto small = engine::make<Button>();
  small->setSize(40, 40);
  small->setPosition(100, 100);
  stage_->addChild(small);
  // The button covers x 100 to 140. Widening 40 to 88 adds 24 on each side, so the touch area
  // begins at x 76 and a point at 77 is just inside it.
  EXPECT_EQ(stage_->hitTestStage({77, 120}), small.get());

  // 10 in from the button's corner at (300, 300), which is inside it whatever its label's width,
  // as it is at least 80 x 80.
  stage_->touchBegan(0, 310, 310);
  b->validate();
  EXPECT_EQ(b->currentSkinTexture(), tex("button-down-skin"));
  stage_->touchEnded(0, 310, 310);
}

TEST_F(SoravaHoroThemeTest, ADisabledButtonShowsItsSkinAndGreyLabelAlsoWhenTouched) {
  auto b = engine::make<Button>("design");
  b->setEnabled(false);
  b->setPosition(100, 100);
  stage_->addChild(b);
  // Both rounds expect the same skin and colour: a touch on a disabled button must not bring in
  // the down skin.
  for (int step = 0; step < 2; ++step) {
    b->validate();
    EXPECT_EQ(b->currentSkinTexture(), tex("button-disabled-skin"));
    EXPECT_EQ(b->labelField()->format().color, SoravaHoroTheme::DISABLED_TEXT_COLOR);
    stage_->touchBegan(0, 120, 120);  // the second round looks while a finger is down
  }
  stage_->touchEnded(0, 120, 120);
}

TEST_F(SoravaHoroThemeTest, RadioGroupShowsTheSelectedIcon) {
  ToggleGroup group;
  std::vector<RadioPtr> radios;
  for (int i = 0; i < 3; ++i) {
    auto r = engine::make<Radio>("choice");
    r->setPosition(0, 100.f * i);
    stage_->addChild(r);
    r->setToggleGroup(&group);
    radios.push_back(r);
  }
  // The choice is made through the group, so this also checks that the group passes it on: radio 1
  // gets the selected icon and the other two keep the unchecked one.
  group.setSelectedIndex(1);
  for (int i = 0; i < 3; ++i) {
    radios[i]->validate();
    EXPECT_EQ(radios[i]->currentIconTexture(), tex(i == 1 ? "radio-selected-up-icon" : "radio-uncheck-icon"));
    EXPECT_FLOAT_EQ(radios[i]->labelField()->format().size, 45);
  }
  // Disabling does not deselect: the radio has an icon of its own for being selected and disabled
  // at once, and its label takes the radio's disabled colour.
  radios[1]->setEnabled(false);
  radios[1]->validate();
  EXPECT_EQ(radios[1]->currentIconTexture(), tex("radio-selected-disabled-icon"));
  EXPECT_EQ(radios[1]->labelField()->format().color, SoravaHoroTheme::RADIO_DISABLED_TEXT_COLOR);
}

TEST_F(SoravaHoroThemeTest, TextInputShowsTheFocusedSkinOnlyWhileFocused) {
  auto input = engine::make<TextInput>();
  input->setPosition(100, 100);
  stage_->addChild(input);
  input->validate();
  EXPECT_EQ(input->currentBackgroundTexture(), tex("background-picklist-skin"));
  EXPECT_FLOAT_EQ(input->width(), 264);
  EXPECT_FLOAT_EQ(input->height(), 60);
  EXPECT_FLOAT_EQ(input->effectiveTextFormat().size, 36);
  EXPECT_EQ(input->effectiveTextFormat().color, 0x3D3D3Du);
  EXPECT_EQ(input->promptFormat().color, 0x999999u);
  // The input covers x 100 to 364 and y 100 to 160, so this tap lands inside and gives it the
  // focus.
  tap(150, 130);
  ASSERT_TRUE(input->hasFocus());
  input->validate();
  EXPECT_EQ(input->currentBackgroundTexture(), tex("background-focused-skin"));
  // The focused skin has to go away again with the focus. The input is disabled only after that,
  // so the disabled skin is seen replacing the normal one.
  input->clearFocus();
  input->validate();
  EXPECT_EQ(input->currentBackgroundTexture(), tex("background-picklist-skin"));
  input->setEnabled(false);
  input->validate();
  EXPECT_EQ(input->currentBackgroundTexture(), tex("background-disabled-skin"));
}

TEST_F(SoravaHoroThemeTest, MobileNumberInputTypesAt48) {
  auto input = engine::make<TextInput>();
  input->setStyleName(SoravaHoroTheme::MOBILE_TEXTINPUT);
  stage_->addChild(input);
  // The style gives the input a separate format for typing. effectiveTextFormat() prefers it, at
  // 48, while textFormat() keeps the theme's usual 36.
  ASSERT_TRUE(input->editorTextFormat().has_value());
  EXPECT_FLOAT_EQ(input->effectiveTextFormat().size, 48);
  EXPECT_FLOAT_EQ(input->textFormat().size, 36);
  input->setText("0812345678");
  input->validate();
  EXPECT_FLOAT_EQ(input->textField()->format().size, 48);
  EXPECT_EQ(input->currentBackgroundTexture(), tex("background-picklist-skin"));
}

TEST_F(SoravaHoroThemeTest, ALongScrollingTextShowsAVerticalThumbOfAtLeast10) {
  auto text = engine::make<ScrollText>();
  text->setSize(600, 400);
  stage_->addChild(text);
  EXPECT_FLOAT_EQ(text->textFormat().size, 38);
  EXPECT_FLOAT_EQ(text->paddingRight(), 36);
  std::string lines;
  // Enough lines to push the thumb to its minimum. If a line were only as high as the font size of
  // 38, the text would be 76000 high, and a proportional thumb in a 400 view would be about 2,
  // well below 10.
  for (int i = 0; i < 2000; ++i) lines += "line\n";
  text->setText(lines);
  // Lays the text out at once, so that the scroll bar's geometry can be read without running a
  // frame.
  text->readjustLayout();
  ScrollBar* bar = text->verticalScrollBar();
  auto* thumb = dynamic_cast<engine::Image*>(bar->thumb());
  ASSERT_NE(thumb, nullptr);
  EXPECT_EQ(thumb->texture(), tex("vertical-scroll-bar-thumb-skin"));
  EXPECT_EQ(thumb->slicing().mode, engine::Slicing::Mode::ThreeVertical);
  EXPECT_FLOAT_EQ(thumb->slicing().first, 5);
  EXPECT_FLOAT_EQ(thumb->slicing().second, 14);
  EXPECT_GE(bar->thumbRect().height, 10);
  EXPECT_FLOAT_EQ(bar->paddingTop(), 4);
  // It floats at the right edge, 4 in from it, and shows while the text scrolls.
  EXPECT_FLOAT_EQ(bar->x() + bar->thumbRect().right(), 600 - 4);
  // The finger moves up from y 350 to 100 and is lifted only by touchEnded below, so the bar is
  // looked at while the scroll is still going on.
  drag(300, 350, 100, 0.5, 60, 0, false);
  EXPECT_TRUE(bar->visible());
  EXPECT_GE(bar->thumbRect().height, 10);
  stage_->touchEnded(0, 300, 100);
}

TEST(SoravaHoroThemeLookupTest, MissingTexturesAreReportedNotFatal) {
  // Built from a lookup function alone, without atlas or stage. The lookup finds nothing, so each
  // texture the theme asks for ends up in missingTextures().
  SoravaHoroTheme theme([](const std::string&) { return engine::TexturePtr(); });
  EXPECT_EQ(theme.missingTextures().size(), kThemeTextures.size());
  auto b = engine::make<Button>("x");
  // The button is on no stage, so the style is applied by a direct call. It succeeds even though
  // there is no skin to set.
  EXPECT_TRUE(theme.applyStyle(*b));
  b->validate();
  EXPECT_EQ(b->currentSkin(), nullptr);
  // The minimum size comes from the style and not from a texture, so it holds without a skin.
  EXPECT_GE(b->width(), 80);
}

}  // namespace
}  // namespace toolkit::testing
