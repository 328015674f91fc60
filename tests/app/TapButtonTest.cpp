/*
 * Drives tap buttons with simulated fingers at stage coordinates and checks when a press is shown,
 * cancelled or turned into a trigger. Most tests take their button from the fixture's addButton(),
 * which puts it at a known place and counts its triggers, so the expected outcome follows from the
 * distance between the touch and the button's edges. Other tests cover construction, the label's
 * place among the children, the history entry, which handles presses the same way, and the
 * placeholder for a missing picture.
 */
#include "AppTestSupport.h"
#include "component/ML_HistoryThumb.h"
#include "component/TapButton.h"
#include "manager/SoravaHoroAM.h"

#include <stdexcept>

namespace {

class TapButtonTest : public apptest::AppTest {
 protected:
  // A 100 x 40 button at (100, 100) on the stage, counting its triggers.
  std::shared_ptr<TapButton> addButton(engine::TexturePtr down = nullptr, int w = 0, int h = 0) {
    // A width or height of 0 leaves the button at its texture's size. Without a down texture a
    // press shows as a change of alpha or tint.
    auto button = engine::make<TapButton>(makeTexture(100, 40), "", w, h, down);
    button->setPosition(100, 100);
    button->addEventListener(engine::events::kTriggered, [this](core::Event& e) {
      ++triggers;
      lastTarget = e.target();
    });
    stage_->addChild(button);
    return button;
  }
  int triggers = 0;
  core::EventDispatcher* lastTarget = nullptr;
};

TEST_F(TapButtonTest, NullTextureAndSizes) {
  try {
    TapButton button(nullptr);
    // Reached only if the constructor returns. An exception of another type passes the handler
    // below and fails the test as well.
    FAIL() << "no error for a null texture";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Texture cannot be null");
  }
  TapButton natural(makeTexture(30, 20));
  EXPECT_FLOAT_EQ(natural.width(), 30);
  EXPECT_FLOAT_EQ(natural.height(), 20);
  TapButton stretched(makeTexture(30, 20), "", 516, 74);
  EXPECT_FLOAT_EQ(stretched.width(), 516);
  EXPECT_FLOAT_EQ(stretched.height(), 74);
  EXPECT_FLOAT_EQ(stretched.textBounds().width, 516);
  EXPECT_FLOAT_EQ(stretched.textBounds().height, 74);
}

TEST_F(TapButtonTest, FeedbackByAlphaAndDimSettings) {
  struct Case {
    bool alpha, dim;
    float pressedAlpha;
    std::uint32_t pressedTint;
  };
  const Case cases[] = {
      {true, false, 0.8f, 0xFFFFFF},
      {false, true, 0.0f, 0xE0E0E0},  // alpha untouched: the invisible-hit-area case
      {true, true, 0.8f, 0xE0E0E0},
      {false, false, 0.0f, 0xFFFFFF},
  };
  for (const Case& c : cases) {
    auto button = addButton();
    // Starting from 0 tells an untouched alpha from one that was set. With AlphaWhenClick the
    // press gives 0.8 and the release gives 1, not the 0 from before; without it the alpha stays 0
    // throughout.
    button->setAlpha(0);
    button->AlphaWhenClick = c.alpha;
    button->DimWhenClick = c.dim;
    press(150, 120);
    EXPECT_FLOAT_EQ(button->alpha(), c.pressedAlpha) << c.alpha << c.dim;
    EXPECT_EQ(button->background()->color(), c.pressedTint) << c.alpha << c.dim;
    release(150, 120);
    EXPECT_FLOAT_EQ(button->alpha(), c.alpha ? 1.0f : 0.0f);
    EXPECT_EQ(button->background()->color(), 0xFFFFFFu);
    // The cases put their buttons at the same place, so each one is taken away before the next
    // arrives.
    button->removeFromParent(true);
  }
  // One trigger for each of the four cases: the feedback settings have no say in whether a tap
  // counts.
  EXPECT_EQ(triggers, 4);
}

TEST_F(TapButtonTest, SeparateDownTextureGivesOnlyTheTextureChange) {
  auto down = makeTexture(100, 40);
  auto button = addButton(down);
  // Switched on to show that a separate down texture takes the place of the tint as well.
  button->DimWhenClick = true;
  press(150, 120);
  EXPECT_EQ(button->background()->texture(), down);
  EXPECT_FLOAT_EQ(button->alpha(), 1.0f);
  EXPECT_EQ(button->background()->color(), 0xFFFFFFu);
  release(150, 120);
  EXPECT_EQ(button->background()->texture(), button->upState());
  EXPECT_EQ(triggers, 1);
}

TEST_F(TapButtonTest, DragMarginDecidesWhetherTheReleaseTriggers) {
  // The button spans x 100..200, y 100..140 on the stage.
  struct Case {
    float x, y;
    bool triggers;
  };
  const Case cases[] = {
      {250, 120, true},   // exactly 50 right of the edge
      {50, 120, true},    // exactly 50 left
      {150, 50, true},    // exactly 50 above
      {150, 190, true},   // exactly 50 below
      {251, 120, false},  // beyond: cancelled
      {150, 191, false}, {150, 49, false},
  };
  for (const Case& c : cases) {
    auto button = addButton();
    // The fixture's count runs on through the cases, so each one compares with the count at its
    // own start.
    const int before = triggers;
    press(150, 120);
    move(c.x, c.y);
    release(c.x, c.y);
    EXPECT_EQ(triggers - before, c.triggers ? 1 : 0) << c.x << "," << c.y;
    button->removeFromParent(true);
  }
}

TEST_F(TapButtonTest, CancelledPressIsNotReArmedByComingBack) {
  auto button = addButton();
  press(150, 120);
  // 200 beyond the right edge, far past the margin of 50. The press ends with this move already
  // and does not wait for the release.
  move(400, 120);
  EXPECT_FALSE(button->isDown());
  move(150, 120);
  release(150, 120);
  EXPECT_EQ(triggers, 0);
}

TEST_F(TapButtonTest, TriggerBubblesWithTheButtonAsTarget) {
  auto parent = engine::make<engine::Container>();
  auto button = engine::make<TapButton>(makeTexture(100, 40));
  int atParent = 0;
  core::EventDispatcher* target = nullptr;
  parent->addEventListener(engine::events::kTriggered, [&](core::Event& e) {
    ++atParent;
    target = e.target();
  });
  parent->addChild(button);
  stage_->addChild(parent);
  // Parent and button both stand at the origin, so this is the middle of the 100 x 40 button.
  press(50, 20);
  release(50, 20);
  EXPECT_EQ(atParent, 1);
  EXPECT_EQ(target, button.get());
}

TEST_F(TapButtonTest, EnabledChangesResetAndDisabledIgnoresTouches) {
  auto button = addButton();
  button->setEnabled(true);  // no change: nothing happens
  EXPECT_FLOAT_EQ(button->contents()->alpha(), 1.0f);

  press(150, 120);
  EXPECT_TRUE(button->isDown());
  // Two alphas are involved: the button's own goes back to 1 as the press is reset, while its
  // contents drop to 0.5 to show it disabled.
  button->setEnabled(false);  // a change resets the press
  EXPECT_FALSE(button->isDown());
  EXPECT_FLOAT_EQ(button->alpha(), 1.0f);
  EXPECT_FLOAT_EQ(button->contents()->alpha(), 0.5f);
  release(150, 120);

  press(150, 120);
  EXPECT_FALSE(button->isDown());
  EXPECT_FLOAT_EQ(button->alpha(), 1.0f);
  release(150, 120);
  EXPECT_EQ(triggers, 0);
}

TEST_F(TapButtonTest, SecondFingerWhileDownChangesNothing) {
  auto button = addButton();
  button->setScaleWhenDown(0.9f);
  press(150, 120, 0);
  const float scale = button->contents()->scaleX();
  EXPECT_FLOAT_EQ(scale, 0.9f);
  // At scale 0.9 the 100 x 40 contents become 90 x 36. Half of what is lost, 5 across and 2 down,
  // moves them back to the centre.
  EXPECT_FLOAT_EQ(button->contents()->x(), 5.0f);  // shrinks about its centre
  EXPECT_FLOAT_EQ(button->contents()->y(), 2.0f);
  press(160, 125, 1);
  EXPECT_TRUE(button->isDown());
  EXPECT_FLOAT_EQ(button->contents()->scaleX(), scale);

  // The second finger can neither trigger the press nor cancel it; only the finger that pressed can.
  int triggers = 0;
  // Counts into the local variable, which hides the fixture's member of the same name; the
  // listener from addButton() goes on counting in the member.
  button->addEventListener(engine::events::kTriggered, [&](core::Event&) { ++triggers; });
  release(160, 125, 1);
  EXPECT_EQ(triggers, 0);
  EXPECT_TRUE(button->isDown());
  press(160, 125, 2);
  move(700, 1200, 2);  // far outside
  EXPECT_TRUE(button->isDown());
  release(700, 1200, 2);
  EXPECT_EQ(triggers, 0);
  release(150, 120, 0);
  EXPECT_EQ(triggers, 1);
  EXPECT_FALSE(button->isDown());
}

// The history entries share the buttons' press: only the finger that pressed an entry chooses it.
TEST_F(TapButtonTest, AHistoryEntryFollowsOnlyTheFingerThatPressedIt) {
  auto entry = engine::make<ML_HistoryThumb>("Week", false, false);
  entry->setPosition(0, 100);
  int chosen = 0;
  entry->addEventListener(engine::events::kTriggered, [&](core::Event&) { ++chosen; });
  stage_->addChild(entry);
  // The pressing finger is number 1 and the other one number 0, so an entry that simply followed
  // the lowest number would fail here.
  press(200, 150, 1);
  ASSERT_TRUE(entry->isDown());
  press(300, 160, 0);
  release(300, 160, 0);
  EXPECT_EQ(chosen, 0);
  EXPECT_TRUE(entry->isDown());
  move(700, 1200, 1);  // the pressing finger strays: the press is over
  EXPECT_FALSE(entry->isDown());
  press(200, 150, 2);  // another finger, while the first is still down far away, chooses the entry
  release(210, 160, 2);
  EXPECT_EQ(chosen, 1);
  // The finger that strayed is lifted last. Its press was already over, so the count stays at 1.
  release(700, 1200, 1);
  EXPECT_EQ(chosen, 1);
}

TEST_F(TapButtonTest, LabelComesAndGoesWithItsText) {
  auto button = addButton();
  EXPECT_EQ(button->fontName(), "DBGillSiamX");
  EXPECT_FLOAT_EQ(button->fontSize(), 12);
  EXPECT_EQ(button->fontColor(), 0u);
  // The background is the one child at this point. The label joins as the second when it gets a
  // text and leaves when the text is emptied, but it keeps its font size of 30 all the while.
  button->setFontSize(30);  // creates the label, kept off the layer until there is text
  EXPECT_EQ(button->contents()->numChildren(), 1);
  button->setText("ok");
  EXPECT_EQ(button->contents()->numChildren(), 2);
  button->setText("");
  EXPECT_EQ(button->contents()->numChildren(), 1);
  EXPECT_EQ(button->text(), "");
  button->setText("again");
  EXPECT_EQ(button->contents()->numChildren(), 2);
  EXPECT_FLOAT_EQ(button->fontSize(), 30);
}

}  // namespace

namespace {

TEST_F(TapButtonTest, MissingPictureBecomesAPlaceholderInsteadOfAFailure) {
  useGeneratedAssets();
  SoravaHoroAM::Init();
  // The plain lookup returns null for an unknown name, and a TapButton throws on a null texture.
  // The second lookup gives a usable texture instead and leaves the missing name in the log.
  EXPECT_EQ(SoravaHoroAM::getTexture("no_such_icon"), nullptr);
  engine::TexturePtr stand = SoravaHoroAM::getTextureOrPlaceholder("no_such_icon");
  ASSERT_NE(stand, nullptr);
  EXPECT_GT(stand->width(), 0);
  EXPECT_NO_THROW(TapButton button(stand));
  EXPECT_TRUE(logged("no_such_icon"));
}

}  // namespace
