/*
 * Feeds synthetic fingers straight into a Stage and checks which objects hear of them, in what
 * order, and when they stop hearing. Recorder listeners append "tag:phase" strings to one shared
 * log, so a single comparison covers both the phases and the bubbling order; plain counters serve
 * where a target dies or leaves the stage. A finger is known by the id given to touchBegan, and
 * later calls with that id stay with the target found then, unless the touch is claimed, cancelled
 * or loses its target.
 */
#include "engine/Image.h"
#include "engine/Stage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace engine {
namespace {

// The listener holds a pointer to this Recorder and a reference to the object, so both must still
// exist when a touch is dispatched to it. Phase names are picked by the enum's numeric value, so
// their order has to follow TouchPhase. An event with no touch for the object logs nothing.
struct Recorder {
  std::vector<std::string> log;
  void listen(DisplayObject& o, const std::string& tag) {
    o.addEventListener(events::kTouch, [this, tag, &o](core::Event& e) {
      auto& te = static_cast<TouchEvent&>(e);
      const Touch* t = te.getTouch(o);
      if (!t) return;
      const char* phase[] = {"began", "moved", "stationary", "ended", "cancelled"};
      log.push_back(tag + ":" + phase[static_cast<int>(t->phase)]);
    });
  }
};

// On the stage the button covers x 120 to 220 and y 120 to 170 (the panel's 100 plus its own 20),
// so the point (150, 130) used below hits it.
class TouchTest : public ::testing::Test {
 protected:
  Stage stage{720, 1280};
  ContainerPtr panel = make<Container>();
  QuadPtr button = make<Quad>(100, 50);
  Recorder rec;
  void SetUp() override {
    panel->setPosition(100, 100);
    button->setPosition(20, 20);
    panel->addChild(button);
    stage.addChild(panel);
  }
};

TEST_F(TouchTest, PhasesBubbleFromTheTargetThroughItsParents) {
  rec.listen(*button, "button");
  rec.listen(*panel, "panel");
  stage.touchBegan(0, 150, 130);
  stage.touchMoved(0, 400, 400);  // leaves the button: the target stays
  stage.touchEnded(0, 400, 400);
  EXPECT_EQ((std::vector<std::string>{"button:began", "panel:began", "button:moved", "panel:moved",
                                      "button:ended", "panel:ended"}),
            rec.log);
  EXPECT_EQ(stage.activeTouchCount(), 0);
}

TEST_F(TouchTest, StopPropagationKeepsTheEventFromParents) {
  button->addEventListener(events::kTouch, [](core::Event& e) { e.stopPropagation(); });
  rec.listen(*panel, "panel");
  stage.touchBegan(0, 150, 130);
  EXPECT_TRUE(rec.log.empty());
}

TEST_F(TouchTest, HitTestFrontToBackAndTouchableSubtrees) {
  auto cover = make<Quad>(720, 1280);
  cover->setAlpha(0);  // transparent, still catches touches
  stage.addChild(cover);
  EXPECT_EQ(stage.hitTestStage({150, 130}), cover.get());
  cover->setVisible(false);
  EXPECT_EQ(stage.hitTestStage({150, 130}), button.get());
  panel->setTouchable(false);  // the whole subtree ignores touches
  EXPECT_EQ(stage.hitTestStage({150, 130}), nullptr);
  panel->setTouchable(true);
  // The clip is in the panel's own space: on the stage it ends at x 160 and y 150, cutting off
  // part of the button.
  panel->setClipRect(Rect{0, 0, 60, 50});
  EXPECT_EQ(stage.hitTestStage({150, 130}), button.get());
  EXPECT_EQ(stage.hitTestStage({160, 160}), nullptr);  // inside the button, outside the clip
  // A touch on nothing goes to the stage itself.
  rec.listen(stage, "stage");
  // The cover is still hidden here, so it cannot catch this touch.
  stage.touchBegan(3, 700, 1200);
  EXPECT_EQ((std::vector<std::string>{"stage:began"}), rec.log);
}

TEST_F(TouchTest, ClaimCancelsTheOriginalTargetAndRedirects) {
  rec.listen(*button, "button");
  auto claimer = make<Quad>(1, 1);
  // One unit in size at the stage's corner, the claimer lies under none of the points used: what
  // it logs can come from the claim alone. It gets no "began", just the phases after the claim.
  stage.addChild(claimer);
  rec.listen(*claimer, "claimer");
  stage.touchBegan(0, 150, 130);
  stage.claimTouch(0, claimer.get());
  EXPECT_TRUE(stage.isTouchClaimed(0));
  stage.touchMoved(0, 150, 200);
  stage.touchEnded(0, 150, 200);
  EXPECT_EQ((std::vector<std::string>{"button:began", "button:cancelled", "claimer:moved", "claimer:ended"}),
            rec.log);
}

TEST_F(TouchTest, SeveralFingersEachKeepTheirTarget) {
  auto other = make<Quad>(100, 100);
  other->setPosition(500, 500);
  stage.addChild(other);
  rec.listen(*button, "button");
  rec.listen(*other, "other");
  std::size_t seenTouches = 0;
  other->addEventListener(
      events::kTouch, [&](core::Event& e) { seenTouches = static_cast<TouchEvent&>(e).touches().size(); });
  // Finger 1 is down before finger 2, so the event sent to the second object carries both. The
  // button logs no "stationary" for it, since that event does not go to the button.
  stage.touchBegan(1, 150, 130);
  stage.touchBegan(2, 550, 550);
  EXPECT_EQ(seenTouches, 2u);  // the other finger rides along as stationary
  stage.touchEnded(1, 150, 130);
  stage.touchEnded(2, 550, 550);
  EXPECT_EQ((std::vector<std::string>{"button:began", "other:began", "button:ended", "other:ended"}),
            rec.log);
}

TEST_F(TouchTest, TargetDestroyedMidTouchIsNotTouchedAgain) {
  int calls = 0;
  {
    auto doomed = make<Quad>(720, 1280);
    doomed->addEventListener(events::kTouch, [&](core::Event&) { ++calls; });
    stage.addChild(doomed);
    stage.touchBegan(0, 10, 10);
    // The stage is an owner too: without this removal the object would outlive the block.
    stage.removeChild(doomed.get());
  }  // destroyed here
  stage.touchMoved(0, 20, 20);
  stage.touchEnded(0, 20, 20);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(stage.activeTouchCount(), 0);

  // Disposed while still on the stage, or removed and kept alive: no more phases either.
  auto kept = make<Quad>(720, 1280);
  int keptCalls = 0;
  kept->addEventListener(events::kTouch, [&](core::Event&) { ++keptCalls; });
  stage.addChild(kept);
  stage.touchBegan(0, 10, 10);
  // The local pointer keeps the object and its listener alive, so the count staying at 1 shows
  // that leaving the stage is enough to end its touch.
  stage.removeChild(kept.get());
  stage.touchEnded(0, 10, 10);
  EXPECT_EQ(keptCalls, 1);
}

TEST_F(TouchTest, ListenerDestroyingItsTargetStopsTheDispatch) {
  int parentCalls = 0;
  panel->addEventListener(events::kTouch, [&](core::Event&) { ++parentCalls; });
  button->addEventListener(events::kTouch, [&](core::Event&) {
    // Removal comes before the reset because it needs the pointer. The panel's count of 0 covers
    // both the rest of this dispatch and the later "ended".
    panel->removeChild(button.get(), true);
    button.reset();  // the last owner: the target dies inside its own listener
  });
  stage.touchBegan(0, 150, 130);
  stage.touchEnded(0, 150, 130);
  EXPECT_EQ(parentCalls, 0);
}

TEST_F(TouchTest, CancelTouchesEndsEveryTouchInProgress) {
  rec.listen(*button, "button");
  stage.touchBegan(0, 150, 130);
  stage.cancelTouches();
  stage.touchEnded(0, 150, 130);  // the finger comes up later: nothing more
  EXPECT_EQ((std::vector<std::string>{"button:began", "button:cancelled"}), rec.log);
}

TEST(TouchEvent, LocationInAnObjectsSpace) {
  Stage stage(720, 1280);
  auto q = make<Quad>(100, 100);
  q->setPosition(200, 300);
  q->setScale(2);
  stage.addChild(q);
  Point local{};
  q->addEventListener(events::kTouch, [&](core::Event& e) {
    local = static_cast<TouchEvent&>(e).getTouch(*q, TouchPhase::Began)->locationIn(*q);
  });
  stage.touchBegan(0, 260, 340);
  // Position is taken off before the scale: (260 - 200) / 2 = 30 and (340 - 300) / 2 = 20.
  EXPECT_FLOAT_EQ(local.x, 30);
  EXPECT_FLOAT_EQ(local.y, 20);
}

}  // namespace
}  // namespace engine
