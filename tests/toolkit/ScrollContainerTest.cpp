// Vertical scrolling: drags, flicks independent of the frame rate, claiming touches from items,
// animated scrolls, elastic edges, hidden items and the floating scroll bar.
#include "TestSupport.h"

#include "toolkit/Button.h"
#include "toolkit/Events.h"
#include "toolkit/ScrollContainer.h"
#include "toolkit/ScrollText.h"

#include <cmath>

namespace toolkit::testing {
namespace {

// Scrolls a list of buttons by finger, wheel, animation and a drag driven from outside, and checks
// where the content rests and which events it reports. build() makes a fresh list and clears the
// counts, so one test can run the same motion twice and compare. Time moves on with the frames run
// between touches, and so the frames decide how fast a finger was going when it lifted. A finger
// moving up raises the scroll position. Button triggers are counted to tell a drag from a tap.
class ScrollTest : public StageTest {
 protected:
  // 20 buttons of 700 x 100 in a 720 x 600 viewport at y 100: content 2000, range 0..1400.
  ScrollContainerPtr build() {
    // A second build() in the same test takes the earlier container off the stage first, so the
    // two never compete for touches.
    if (scroller_) scroller_->removeFromParent(true);
    buttons_.clear();
    triggered_ = scrolls_ = starts_ = completes_ = 0;
    scroller_ = engine::make<ScrollContainer>();
    scroller_->setSize(720, 600);
    scroller_->setPosition(0, 100);
    scroller_->setLayout(VerticalLayout{});
    for (int i = 0; i < 20; ++i) {
      auto b = engine::make<Button>("item");
      b->setSize(700, 100);
      b->addEventListener(engine::events::kTriggered, [this](core::Event&) { ++triggered_; });
      scroller_->addItem(b);
      buttons_.push_back(b);
    }
    scroller_->addEventListener(events::kScroll, [this](core::Event&) { ++scrolls_; });
    scroller_->addEventListener(events::kScrollStart, [this](core::Event&) { ++starts_; });
    scroller_->addEventListener(events::kScrollComplete, [this](core::Event&) { ++completes_; });
    stage_->addChild(scroller_);
    return scroller_;
  }
  // Runs frames until the content rests (at most `limit` seconds).
  double settle(double dt, double limit = 10) {
    double t = 0;
    // Content already at rest runs no frame and gives 0. The limit keeps a scroll that never ends
    // from hanging the test, and can be overshot by at most one step.
    while (scroller_->isScrolling() && t < limit) {
      stage_->advanceTime(dt);
      t += dt;
    }
    return t;
  }

  ScrollContainerPtr scroller_;
  std::vector<ButtonPtr> buttons_;
  int triggered_ = 0, scrolls_ = 0, starts_ = 0, completes_ = 0;
};

TEST_F(ScrollTest, LaysOutAndMeasuresTheRange) {
  build();
  EXPECT_FLOAT_EQ(scroller_->maxVerticalScrollPosition(), 1400);
  EXPECT_FLOAT_EQ(scroller_->contentHeight(), 2000);
  EXPECT_FLOAT_EQ(buttons_[3]->y(), 300);
}

TEST_F(ScrollTest, DragFollowsTheFingerAndCompletesWithoutAFlick) {
  build();
  // The last argument leaves the finger down, so the test itself decides when it lifts.
  drag(360, 500, 300, 1.0, 60, 0, false);
  EXPECT_TRUE(scroller_->isDragging());
  // The whole 500 - 300 counts, including the points travelled before the movement was recognised
  // as a drag.
  EXPECT_FLOAT_EQ(scroller_->verticalScrollPosition(), 200);
  EXPECT_EQ(completes_, 0);
  frames(12);  // the finger rests before it lifts: no flick
  stage_->touchEnded(0, 360, 300);
  EXPECT_EQ(completes_, 1);
  EXPECT_EQ(starts_, 1);
  EXPECT_GT(scrolls_, 10);
  EXPECT_FLOAT_EQ(scroller_->verticalScrollPosition(), 200);
  frames(60);
  EXPECT_FLOAT_EQ(scroller_->verticalScrollPosition(), 200);
  EXPECT_EQ(completes_, 1);
  EXPECT_EQ(triggered_, 0);
}

TEST_F(ScrollTest, TheSameFlickEndsOnTheSameWholePixelAt30And60Fps) {
  float endAt[2] = {}, halfway[2] = {};
  const int rates[2] = {30, 60};
  for (int k = 0; k < 2; ++k) {
    build();
    const double dt = 1.0 / rates[k];
    // The drag takes 3 frames at 30 per second and 6 at 60, but covers the same distance in the
    // same time.
    drag(360, 600, 300, 0.1, rates[k]);  // 3000 points per second, lifted while moving
    ASSERT_TRUE(scroller_->isScrolling());
    EXPECT_EQ(completes_, 0);
    seconds(0.5, dt);
    halfway[k] = scroller_->verticalScrollPosition();
    settle(dt);
    EXPECT_EQ(completes_, 1);
    endAt[k] = scroller_->verticalScrollPosition();
  }
  EXPECT_GT(endAt[0], 300 + 500);  // it travelled well beyond the drag
  EXPECT_LE(endAt[0], 1400);
  EXPECT_EQ(endAt[0], std::round(endAt[0]));
  // Compared exactly on purpose: the resting place must not depend on how time is cut into frames.
  // Halfway there, a difference of one point is allowed.
  EXPECT_EQ(endAt[0], endAt[1]);
  EXPECT_NEAR(halfway[0], halfway[1], 1.0);
}

TEST_F(ScrollTest, AFlickPastTheEndStopsAtTheEdge) {
  build();
  drag(360, 690, 110, 0.05, 60);  // very fast
  settle(1.0 / 60);
  // 580 points in 0.05 seconds is 11600 points per second, enough to reach the end of the range at
  // 2000 - 600 = 1400, where the content has to stay.
  EXPECT_FLOAT_EQ(scroller_->verticalScrollPosition(), 1400);
  EXPECT_EQ(completes_, 1);
}

TEST_F(ScrollTest, ADragBeyondTheThresholdCancelsTheItemsPress) {
  build();
  // Button 2 lies at 300..400 on the stage.
  stage_->touchBegan(0, 360, 350);
  ASSERT_TRUE(buttons_[2]->isPressed());
  stage_->advanceTime(1.0 / 60);
  stage_->touchMoved(0, 360, 345);  // within the threshold: still a press
  EXPECT_TRUE(buttons_[2]->isPressed());
  EXPECT_FALSE(scroller_->isDragging());
  stage_->advanceTime(1.0 / 60);
  // Now 20 points from the start and past the threshold: the container claims the touch, and the
  // claim ends the button's press.
  stage_->touchMoved(0, 360, 330);
  EXPECT_TRUE(scroller_->isDragging());
  EXPECT_TRUE(stage_->isTouchClaimed(0));
  EXPECT_FALSE(buttons_[2]->isPressed());
  frames(12);
  stage_->touchEnded(0, 360, 330);
  EXPECT_EQ(triggered_, 0);

  // A small wobble is still a tap.
  stage_->touchBegan(1, 360, 350);
  stage_->advanceTime(1.0 / 60);
  // 2 points across and 6 up stay within the threshold, so the button keeps its press and triggers
  // on release.
  stage_->touchMoved(1, 362, 344);
  stage_->touchEnded(1, 362, 344);
  EXPECT_EQ(triggered_, 1);
}

TEST_F(ScrollTest, ATouchOnMovingContentStopsItWithoutTappingAnItem) {
  build();
  drag(360, 600, 300, 0.1, 60);
  frames(10);
  ASSERT_TRUE(scroller_->isScrolling());
  const float caught = scroller_->verticalScrollPosition();
  // The touch lands on a button but is spent on stopping the motion, so the release triggers
  // nothing.
  stage_->touchBegan(0, 360, 400);
  frames(30);
  // Catching the content also puts it on a whole pixel, and 30 frames under the finger show that
  // it does not creep on.
  EXPECT_FLOAT_EQ(scroller_->verticalScrollPosition(), std::round(caught));
  stage_->touchEnded(0, 360, 400);
  EXPECT_EQ(triggered_, 0);
  EXPECT_FALSE(scroller_->isScrolling());
  EXPECT_EQ(completes_, 1);
}

TEST_F(ScrollTest, AnimatedScrollCompletesAtTheEnd) {
  build();
  scroller_->scrollToPosition(550, 1.0);
  seconds(0.5);
  EXPECT_GT(scroller_->verticalScrollPosition(), 0);
  EXPECT_LT(scroller_->verticalScrollPosition(), 550);
  EXPECT_EQ(completes_, 0);
  // 0.5 + 0.55 goes a little beyond the animation's one second, so its last frame is surely
  // included.
  seconds(0.55);
  EXPECT_FLOAT_EQ(scroller_->verticalScrollPosition(), 550);
  EXPECT_EQ(completes_, 1);

  // Scrolling to where it stands changes nothing and says nothing.
  const int scrolls = scrolls_;
  scroller_->scrollToPosition(550, 0.5);
  seconds(1);
  EXPECT_EQ(completes_, 1);
  EXPECT_EQ(scrolls_, scrolls);

  // Out of range is clamped; a new animation replaces a running one.
  scroller_->scrollToPosition(5000, 0.5);
  seconds(0.2);
  // The animation replaced here reports no completion; only this one does, which takes the count
  // from 1 to 2.
  scroller_->scrollToPosition(100, 0.5);
  seconds(0.6);
  EXPECT_FLOAT_EQ(scroller_->verticalScrollPosition(), 100);
  EXPECT_EQ(completes_, 2);
}

TEST_F(ScrollTest, StopScrollingIsQuietAndLeavesAWholePixel) {
  build();
  scroller_->scrollToPosition(333, 1.0);
  seconds(0.3);
  scroller_->stopScrolling();
  const float stopped = scroller_->verticalScrollPosition();
  EXPECT_EQ(stopped, std::round(stopped));
  seconds(1);
  EXPECT_EQ(scroller_->verticalScrollPosition(), stopped);
  // A stop by call raises no completion, unlike an animation that reaches its end or a touch that
  // catches moving content.
  EXPECT_EQ(completes_, 0);
  EXPECT_FALSE(scroller_->isScrolling());
}

TEST_F(ScrollTest, PulledPastTheTopItSettlesBack) {
  build();
  drag(360, 300, 500, 0.5, 60, 0, false);
  EXPECT_LT(scroller_->verticalScrollPosition(), 0);
  EXPECT_GT(scroller_->verticalScrollPosition(), -200);  // resisted
  stage_->touchEnded(0, 360, 500);
  // Lifting the finger does not complete the scroll while the content is outside its range.
  // Completion waits until it has settled back at 0.
  EXPECT_EQ(completes_, 0);
  seconds(scroller_->settleDuration() + 0.05);
  EXPECT_FLOAT_EQ(scroller_->verticalScrollPosition(), 0);
  EXPECT_EQ(completes_, 1);

  scroller_->setElasticEdges(false);
  drag(360, 300, 500, 0.5, 60, 0, false);
  // Without elastic edges the same pull of 200 points is held at the top.
  EXPECT_FLOAT_EQ(scroller_->verticalScrollPosition(), 0);
  stage_->touchEnded(0, 360, 500);
}

TEST_F(ScrollTest, ItemsOutOfViewAreHidden) {
  build();
  render();
  EXPECT_TRUE(buttons_[0]->visible());
  // The view shows 0..600 of the content. Button 5 covers 500..600 and is seen; button 6 starts at
  // 600, only touches the edge and counts as out of view.
  EXPECT_TRUE(buttons_[5]->visible());
  EXPECT_FALSE(buttons_[6]->visible());
  EXPECT_FALSE(buttons_[19]->visible());
  scroller_->setVerticalScrollPosition(1400);
  // A change of position updates visibility at once, with no drawing in between.
  EXPECT_FALSE(buttons_[0]->visible());
  EXPECT_TRUE(buttons_[19]->visible());
  // An item the container hid is shown again when it leaves.
  auto leaving = scroller_->removeItem(buttons_[0].get());
  EXPECT_TRUE(leaving->visible());
}

TEST_F(ScrollTest, NothingToScrollLeavesTouchesToTheItems) {
  build();
  while (scroller_->numItems() > 3) scroller_->removeItem(scroller_->getItemAt(3), true);
  // Three items make 300, less than the view's 600, and the range is then 0, not negative.
  EXPECT_FLOAT_EQ(scroller_->maxVerticalScrollPosition(), 0);
  stage_->touchBegan(0, 360, 150);
  stage_->advanceTime(1.0 / 60);
  // 30 points would start a drag if there were anything to scroll. Here the touch stays with the
  // first button, which covers 100..200 on the stage, so the release at 180 still triggers it.
  stage_->touchMoved(0, 360, 180);
  EXPECT_FALSE(stage_->isTouchClaimed(0));
  stage_->touchEnded(0, 360, 180);
  EXPECT_EQ(triggered_, 1);
}

TEST_F(ScrollTest, ScrollBarShowsWhileScrollingAndFadesAfter) {
  build();
  ScrollBar* bar = scroller_->verticalScrollBar();
  bar->setThumbSkin(Skin::fromTexture(makeTexture(10, 30)));
  frames(1);
  EXPECT_FALSE(bar->visible());
  drag(360, 500, 300, 0.5, 60, 0, false);
  EXPECT_TRUE(bar->visible());
  EXPECT_FLOAT_EQ(bar->alpha(), 1);
  EXPECT_GT(bar->thumbRect().y, 0);
  stage_->touchEnded(0, 360, 300);  // lifted while moving: a short flick
  settle(1.0 / 60);
  // The bar outlasts the movement: it is still there when the content comes to rest, and gone
  // within the next 0.6 seconds.
  EXPECT_TRUE(bar->visible());
  seconds(0.6);
  EXPECT_FALSE(bar->visible());

  scroller_->setScrollBarMode(ScrollContainer::ScrollBarMode::None);
  drag(360, 500, 300, 0.5, 60, 0, false);
  // With the mode set to None even a drag in progress does not bring the bar up.
  EXPECT_FALSE(bar->visible());
  stage_->touchEnded(0, 360, 300);
}

TEST_F(ScrollTest, AWheelRunMovesAndFlicksAsTheSameDragWould) {
  // The finger: 300 points up over 10 frames, lifted while moving.
  build();
  drag(360, 600, 300, 10.0 / 60, 60);
  settle(1.0 / 60);
  // The finger's resting place is measured, not written down as a number, so the test holds the
  // two kinds of input to each other whatever the flick's exact length.
  const float byFinger = scroller_->verticalScrollPosition();
  ASSERT_GT(byFinger, 300);
  // A trackpad: the same 300 points in 10 events, one a frame, over an item.
  build();
  // A positive delta moves the content as a finger going up does, and it takes effect at once,
  // without waiting for a frame.
  stage_->wheel(360, 600, 0, 30);
  EXPECT_FLOAT_EQ(scroller_->verticalScrollPosition(), 30);
  EXPECT_EQ(starts_, 1);
  for (int i = 1; i < 10; ++i) {
    stage_->advanceTime(1.0 / 60);
    stage_->wheel(360, 600, 0, 30);
  }
  EXPECT_FLOAT_EQ(scroller_->verticalScrollPosition(), 300);
  // A wheel has no release to mark its end, so completion comes only once the run has settled.
  EXPECT_EQ(completes_, 0);
  settle(1.0 / 60);
  EXPECT_EQ(completes_, 1);
  EXPECT_EQ(starts_, 1);
  EXPECT_NEAR(scroller_->verticalScrollPosition(), byFinger, 1);
  EXPECT_EQ(triggered_, 0);
}

// A drag its owner drives from a touch beside the container (times and y of that finger): the same
// motion as the finger on the container, flick included; a cancelled one rests where it is.
TEST_F(ScrollTest, ADragDrivenByItsOwnerMovesAndFlicksAsTheSameDragWould) {
  build();
  drag(360, 600, 300, 10.0 / 60, 60);
  settle(1.0 / 60);
  const float byFinger = scroller_->verticalScrollPosition();
  ASSERT_GT(byFinger, 300);

  for (const bool cancelled : {false, true}) {
    build();
    double t = 0;
    // The owner's clock starts at 0 and its finger at 900, below the container's 100..700. Only
    // the differences matter: the result matches that of a finger on the container itself.
    scroller_->dragBegan(t, 900);
    EXPECT_EQ(starts_, 1);
    for (int i = 1; i <= 10; ++i) {
      // The stage's clock and t advance by the same step, so the speed worked out from the owner's
      // times is that of the finger drag above: 30 points a frame.
      stage_->advanceTime(1.0 / 60);
      t += 1.0 / 60;
      scroller_->dragMoved(t, 900 - 30.0f * i);
    }
    EXPECT_FLOAT_EQ(scroller_->verticalScrollPosition(), 300);
    // Its own touches wait until the owner's drag ends.
    stage_->touchBegan(1, 360, 400);
    // 300 points of travel is far beyond the drag threshold, yet the position must not change
    // while the owner's drag is on.
    stage_->touchMoved(1, 360, 100);
    stage_->touchEnded(1, 360, 100);
    EXPECT_FLOAT_EQ(scroller_->verticalScrollPosition(), 300);
    // The finger is reported at 900 - 300 = 600, where the last move left it. The flag alone
    // decides whether a flick follows.
    scroller_->dragEnded(t, 600, cancelled);
    settle(1.0 / 60);
    EXPECT_EQ(completes_, 1);
    EXPECT_EQ(starts_, 1);
    if (cancelled) {
      EXPECT_FLOAT_EQ(scroller_->verticalScrollPosition(), 300);
    } else {
      EXPECT_NEAR(scroller_->verticalScrollPosition(), byFinger, 1);
    }
    EXPECT_EQ(triggered_, 0);
  }
}

TEST_F(ScrollTest, AWheelPastTheTopIsResistedAndSettlesBack) {
  build();
  // A negative delta pulls the content down past its top, where it moves by less than the full
  // 100.
  stage_->wheel(360, 400, 0, -100);
  EXPECT_LT(scroller_->verticalScrollPosition(), 0);
  EXPECT_GT(scroller_->verticalScrollPosition(), -100);
  settle(1.0 / 60);
  EXPECT_FLOAT_EQ(scroller_->verticalScrollPosition(), 0);
  EXPECT_EQ(completes_, 1);
  // One notch at rest moves by its delta and stays.
  stage_->wheel(360, 400, 0, 80);
  seconds(1);
  EXPECT_FLOAT_EQ(scroller_->verticalScrollPosition(), 80);
  // The single notch is a scroll of its own and reports its completion, after the one for the
  // settling.
  EXPECT_EQ(completes_, 2);
}

TEST_F(ScrollTest, ScrollTextGrowsWithItsText) {
  auto text = engine::make<ScrollText>();
  text->setSize(600, 400);
  text->setPaddings(32, 36, 32, 32);
  engine::TextFormat f;
  f.size = 38;
  text->setTextFormat(f);
  stage_->addChild(text);
  std::string lines;
  for (int i = 0; i < 40; ++i) lines += "line\n";
  text->setText(lines);
  // Lays the text out now, as no frame is drawn before the sizes are read.
  text->readjustLayout();
  EXPECT_GT(text->contentHeight(), 40 * 38);
  // 40 lines at size 38 come to more than 1520, well over the view's 400, and the range is
  // whatever does not fit.
  EXPECT_FLOAT_EQ(text->maxVerticalScrollPosition(), text->contentHeight() - 400);
  EXPECT_FLOAT_EQ(text->textField()->x(), 32);
  // The field gets what the left padding of 32 and the right padding of 36 leave of the 600.
  EXPECT_FLOAT_EQ(text->textField()->width(), 600 - 32 - 36);
  text->setText("short");
  text->readjustLayout();
  // The short text fits into the view, so the range falls back to 0 and does not go negative.
  EXPECT_FLOAT_EQ(text->maxVerticalScrollPosition(), 0);
}

}  // namespace
}  // namespace toolkit::testing
