// Labelled button: trigger, cancel, disabled state, skins per state.
#include "TestSupport.h"

#include "toolkit/Button.h"
#include "toolkit/Events.h"

namespace toolkit::testing {
namespace {

// Drives a labelled button through touches on the stage and checks what it reports and shows. The
// fixture puts a 200 by 100 button at (100, 100) inside a container, so it covers 100..300 across
// and 100..200 down, and (150, 150) is a point within it. Each trigger is counted at the button
// and again at its parent. The skin follows the state through validate(), so the tests call that
// after a touch or a change of state and before they look at the texture.
class ButtonTest : public StageTest {
 protected:
  void SetUp() override {
    up_ = makeTexture(60, 60);
    down_ = makeTexture(60, 60);
    disabled_ = makeTexture(60, 60);
    button_ = engine::make<Button>("OK");
    button_->setUpSkin(Skin::fromTexture(up_));
    button_->setDownSkin(Skin::fromTexture(down_));
    button_->setDisabledSkin(Skin::fromTexture(disabled_));
    button_->setSize(200, 100);
    button_->setPosition(100, 100);
    parent_ = engine::make<engine::Container>();
    parent_->addChild(button_);
    stage_->addChild(parent_);
    button_->addEventListener(engine::events::kTriggered, [this](core::Event&) { ++triggered_; });
    // The trigger bubbles.
    parent_->addEventListener(engine::events::kTriggered, [this](core::Event& e) {
      // The parent would hear triggers from other children too; the target check counts only those
      // that began at this button.
      if (e.target() == button_.get()) ++bubbled_;
    });
  }

  engine::TexturePtr up_, down_, disabled_;
  ButtonPtr button_;
  engine::ContainerPtr parent_;
  int triggered_ = 0;
  int bubbled_ = 0;
};

TEST_F(ButtonTest, TapTriggersAndBubbles) {
  tap(150, 150);
  EXPECT_EQ(triggered_, 1);
  EXPECT_EQ(bubbled_, 1);
}

TEST_F(ButtonTest, ShowsTheDownSkinWhilePressed) {
  stage_->touchBegan(0, 150, 150);
  button_->validate();
  EXPECT_EQ(button_->currentState(), Button::State::Down);
  EXPECT_EQ(button_->currentSkinTexture(), down_);
  stage_->touchEnded(0, 150, 150);
  button_->validate();
  EXPECT_EQ(button_->currentSkinTexture(), up_);
}

TEST_F(ButtonTest, ReleaseJustOutsideStillTriggersButFarAwayDoesNot) {
  // Within the margin beyond the right edge (300).
  stage_->touchBegan(0, 150, 150);
  // The right edge is at 100 + 200 = 300, so this point is 2 short of the margin's end and the
  // press survives the move.
  stage_->touchMoved(0, 300 + Button::kTriggerMargin - 2, 150);
  stage_->touchEnded(0, 300 + Button::kTriggerMargin - 2, 150);
  EXPECT_EQ(triggered_, 1);

  stage_->touchBegan(0, 150, 150);
  // No move comes before this release: the end point alone, 300 beyond the edge, denies the
  // trigger, and the count stays at 1.
  stage_->touchEnded(0, 600, 150);
  EXPECT_EQ(triggered_, 1);
}

TEST_F(ButtonTest, FingerLeavingEndsThePressEvenIfItComesBack) {
  stage_->touchBegan(0, 150, 150);
  stage_->touchMoved(0, 600, 150);
  EXPECT_FALSE(button_->isPressed());
  // The press ended at x 600. Coming back with the same touch does not start a new one, so the
  // release inside counts for nothing.
  stage_->touchMoved(0, 150, 150);
  stage_->touchEnded(0, 150, 150);
  EXPECT_EQ(triggered_, 0);
}

TEST_F(ButtonTest, AClaimedTouchCancelsThePress) {
  stage_->touchBegan(0, 150, 150);
  ASSERT_TRUE(button_->isPressed());
  // The claim gives touch 0 to the parent, so the press ends before the finger lifts.
  stage_->claimTouch(0, parent_.get());
  EXPECT_FALSE(button_->isPressed());
  stage_->touchEnded(0, 150, 150);
  EXPECT_EQ(triggered_, 0);
}

TEST_F(ButtonTest, DisabledShowsItsSkinAndIgnoresTouches) {
  button_->setEnabled(false);
  button_->validate();
  EXPECT_EQ(button_->currentSkinTexture(), disabled_);
  stage_->touchBegan(0, 150, 150);
  button_->validate();
  EXPECT_EQ(button_->currentState(), Button::State::Disabled);
  EXPECT_EQ(button_->currentSkinTexture(), disabled_);
  stage_->touchEnded(0, 150, 150);
  EXPECT_EQ(triggered_, 0);
  // Disabling in the middle of a press ends it.
  button_->setEnabled(true);
  stage_->touchBegan(0, 150, 150);
  // Enabling the button again within the same touch does not bring the press back, so the release
  // finds nothing to trigger.
  button_->setEnabled(false);
  button_->setEnabled(true);
  stage_->touchEnded(0, 150, 150);
  EXPECT_EQ(triggered_, 0);
}

TEST_F(ButtonTest, ToggleFlipsOnEachTapWithChange) {
  button_->setToggle(true);
  auto selectedUp = makeTexture(60, 60);
  button_->setSelectedUpSkin(Skin::fromTexture(selectedUp));
  int changes = 0;
  button_->addEventListener(events::kChange, [&](core::Event&) { ++changes; });
  tap(150, 150);
  EXPECT_TRUE(button_->isSelected());
  button_->validate();
  EXPECT_EQ(button_->currentSkinTexture(), selectedUp);
  tap(150, 150);
  EXPECT_FALSE(button_->isSelected());
  EXPECT_EQ(changes, 2);
}

TEST_F(ButtonTest, AHandlerMayDisposeTheButtonOnTrigger) {
  button_->setToggle(true);
  Button* raw = button_.get();
  // The listener captures a raw pointer, because a captured ButtonPtr would make the button own
  // itself through its own listener.
  raw->addEventListener(engine::events::kTriggered, [raw](core::Event&) { raw->removeFromParent(true); });
  // Keeps the object alive past its disposal, so that its state can still be read after the tap.
  ButtonPtr keep = button_;
  tap(150, 150);
  EXPECT_TRUE(keep->isDisposed());
  // A tap on a toggle would normally select it; a button disposed by its trigger handler stays
  // unselected.
  EXPECT_FALSE(keep->isSelected());
}

TEST_F(ButtonTest, MeasuresFromSkinPaddingsAndMinimum) {
  auto b = engine::make<Button>();
  b->setUpSkin(Skin::fromTexture(up_, {}, 60, 60));
  EXPECT_FLOAT_EQ(b->width(), 60);
  b->setMinWidth(80);
  b->setMinHeight(80);
  EXPECT_FLOAT_EQ(b->width(), 80);
  EXPECT_FLOAT_EQ(b->height(), 80);
  b->setPaddings(50, 50, 50, 50);
  // The paddings above and below make 50 + 50 = 100, more than the skin's 60 and the minimum of
  // 80. The largest wins; they are not added up.
  EXPECT_FLOAT_EQ(b->height(), 100);
  b->validate();
  auto* skin = dynamic_cast<engine::Image*>(b->currentSkin());
  ASSERT_NE(skin, nullptr);
  // Across it is 50 + 50 = 100 as well, and the skin is stretched from 60 to fill it.
  EXPECT_FLOAT_EQ(skin->quadWidth(), 100);
}

}  // namespace
}  // namespace toolkit::testing
