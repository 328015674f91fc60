// The control base (own size, touch area, lazy layout, initialisation) and the style registry.
#include "TestSupport.h"

#include "toolkit/Button.h"
#include "toolkit/Events.h"
#include "toolkit/LayoutGroup.h"
#include "toolkit/Theme.h"

namespace toolkit::testing {
namespace {

// Checks how a control's own size, minimum size and touch area relate, when it initialises and
// lays out, and how the current theme styles it. Reaching the stage is what sets off both
// initialisation and styling, and each happens once for a control. The tests therefore set names,
// sizes and listeners before addChild(), then remove and add again to show that nothing repeats.
// The current theme is a pointer shared by the whole program, to which the tests give the address
// of a local Theme.
class ControlTest : public StageTest {};

TEST_F(ControlTest, SizeIsTheControlsOwnAndNotAScale) {
  auto c = engine::make<LayoutGroup>();
  c->setSize(300, 120);
  EXPECT_FLOAT_EQ(c->width(), 300);
  EXPECT_FLOAT_EQ(c->height(), 120);
  EXPECT_FLOAT_EQ(c->scaleX(), 1);
  EXPECT_FLOAT_EQ(c->scaleY(), 1);
  // Minimum sizes apply to measured sizes only; an explicit size stays as set.
  auto m = engine::make<LayoutGroup>();
  m->setMinWidth(80);
  m->setMinHeight(90);
  EXPECT_FLOAT_EQ(m->width(), 80);
  EXPECT_FLOAT_EQ(m->height(), 90);
  m->setSize(40, 40);
  EXPECT_FLOAT_EQ(m->width(), 40);
  // The bounds follow the explicit size as well, not the minimum of 90.
  EXPECT_FLOAT_EQ(m->bounds(stage_.get()).height, 40);
}

TEST_F(ControlTest, TouchAreaGrowsToTheMinimumAroundTheCentre) {
  auto b = engine::make<Button>("x");
  b->setSize(40, 40);
  // The area must gain 88 - 40 = 48 on each axis, shared equally: 24 on either side of 100..140.
  b->setMinTouchWidth(88);
  b->setMinTouchHeight(88);
  b->setPosition(100, 100);
  stage_->addChild(b);
  // The centre is (120, 120): the touch area runs from 76 to 164 on both axes.
  EXPECT_EQ(stage_->hitTestStage({77, 120}), b.get());
  EXPECT_EQ(stage_->hitTestStage({163, 163}), b.get());
  EXPECT_EQ(stage_->hitTestStage({75, 120}), nullptr);
  EXPECT_EQ(stage_->hitTestStage({120, 165}), nullptr);
}

TEST_F(ControlTest, InitialisesOnceWhenFirstOnTheStageAndLaysOutBeforeDrawing) {
  auto b = engine::make<Button>("a");
  int initialized = 0;
  // The listener has to be in place before addChild(), since initialisation happens within that
  // call.
  b->addEventListener(events::kInitialize, [&](core::Event&) { ++initialized; });
  EXPECT_FALSE(b->isInitialized());
  stage_->addChild(b);
  EXPECT_TRUE(b->isInitialized());
  stage_->removeChild(b.get());
  stage_->addChild(b);
  EXPECT_EQ(initialized, 1);

  // A new label only marks the control invalid; the label field catches up when the stage is next
  // drawn.
  b->setLabel("changed");
  EXPECT_TRUE(b->isInvalid());
  render();
  EXPECT_FALSE(b->isInvalid());
  ASSERT_NE(b->labelField(), nullptr);
  EXPECT_EQ(b->labelField()->text(), "changed");
}

class ThemeTest : public StageTest {};

TEST_F(ThemeTest, StyleIsAppliedOnceWhenFirstAddedAndTheStyleNameWins) {
  Theme theme;
  int defaults = 0, named = 0;
  // The empty name registers the default style for the type.
  theme.setStyleFor<Button>("", [&](Button& b) {
    ++defaults;
    b.setPaddings(1, 2, 3, 4);
  });
  theme.setStyleFor<Button>("big", [&](Button& b) {
    ++named;
    b.setPaddings(10, 10, 10, 10);
  });
  Theme::setCurrent(&theme);

  auto plain = engine::make<Button>("plain");
  auto big = engine::make<Button>("big");
  big->setStyleName("big");
  auto unknown = engine::make<Button>("unknown");
  unknown->setStyleName("no-such-style");
  EXPECT_FALSE(plain->isStyled());  // nothing before the stage
  for (auto& b : {plain, big, unknown}) stage_->addChild(b);
  EXPECT_EQ(defaults, 2);  // plain, and the unknown name falls back to the default
  // The named style replaces the default and is not laid over it: "big" ran only its own callback,
  // which is why defaults stands at 2 and not 3.
  EXPECT_EQ(named, 1);
  EXPECT_FLOAT_EQ(big->paddingTop(), 10);
  // Left is the last argument of setPaddings(), hence 4 out of the default's 1, 2, 3, 4.
  EXPECT_FLOAT_EQ(unknown->paddingLeft(), 4);

  // Never again, whatever happens later.
  plain->setPaddings(0, 0, 0, 0);
  stage_->removeChild(plain.get());
  stage_->addChild(plain);
  EXPECT_EQ(defaults, 2);
  // A second run of the default style would have overwritten the zeros set above.
  EXPECT_FLOAT_EQ(plain->paddingTop(), 0);
}

TEST_F(ThemeTest, SizeLabelAndAlphaSetByTheCreatorStay) {
  Theme theme;
  theme.setStyleFor<Button>("", [](Button& b) {
    b.setMinWidth(80);
    b.setMinHeight(80);
  });
  Theme::setCurrent(&theme);
  auto b = engine::make<Button>("label");
  b->setSize(50, 30);
  b->setAlpha(0);
  stage_->addChild(b);
  // The style's minimum of 80 is set, but it bears on measured sizes only, so the explicit 50 by
  // 30 holds.
  EXPECT_FLOAT_EQ(b->width(), 50);
  EXPECT_FLOAT_EQ(b->height(), 30);
  EXPECT_FLOAT_EQ(b->alpha(), 0);
  EXPECT_EQ(b->label(), "label");
}

TEST_F(ThemeTest, NoCurrentThemeMeansNoStyleAndADestroyedThemeIsNotCurrent) {
  auto b = engine::make<Button>("x");
  stage_->addChild(b);
  EXPECT_TRUE(b->isStyled());  // its one chance has passed
  {
    Theme theme;
    Theme::setCurrent(&theme);
    EXPECT_EQ(Theme::current(), &theme);
  }
  // The theme was destroyed at the end of the block while still current, and its end cleared the
  // shared pointer.
  EXPECT_EQ(Theme::current(), nullptr);
}

}  // namespace
}  // namespace toolkit::testing
