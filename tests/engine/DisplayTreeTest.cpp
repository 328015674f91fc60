/*
 * Checks the display tree's geometry, its stage events and its clean-up, without a window or a
 * GPU. Objects get their place from position, scale and pivot through their chain of parents, and
 * they hear of joining or leaving the stage through events. Time moves only when a test calls
 * advanceTime, which feeds both the tweens and the enter-frame listeners.
 */
#include "engine/DisplayObject.h"
#include "engine/Image.h"
#include "engine/Stage.h"
#include "engine/Tween.h"

#include <gtest/gtest.h>

#include <numbers>
#include <string>
#include <vector>

namespace engine {
namespace {

TEST(DisplayTree, BoundsInAnySpace) {
  Stage stage(720, 1280);
  auto outer = make<Container>();
  outer->setPosition(100, 50);
  outer->setScale(2);
  auto q = make<Quad>(10, 20);
  q->setPosition(5, 5);
  q->setPivot(5, 10);
  outer->addChild(q);
  stage.addChild(outer);

  const Rect own = q->bounds(q.get());
  EXPECT_FLOAT_EQ(own.width, 10);
  const Rect inParent = q->bounds(outer.get());
  // The pivot is taken off the position: 5 - 5 = 0 and 5 - 10 = -5.
  EXPECT_FLOAT_EQ(inParent.x, 0);
  EXPECT_FLOAT_EQ(inParent.y, -5);
  const Rect onStage = q->bounds(nullptr);
  // The parent's scale comes before its position: 0 * 2 + 100 = 100 and -5 * 2 + 50 = 40.
  EXPECT_FLOAT_EQ(onStage.x, 100);
  EXPECT_FLOAT_EQ(onStage.y, 40);
  EXPECT_FLOAT_EQ(onStage.width, 20);
  EXPECT_FLOAT_EQ(onStage.height, 40);
  // Into a sibling's space.
  auto other = make<Container>();
  // Placed exactly at the quad's corner on the stage, so the result has to be the origin.
  other->setPosition(100, 40);
  stage.addChild(other);
  const Rect inSibling = q->bounds(other.get());
  EXPECT_NEAR(inSibling.x, 0, 1e-4);
  EXPECT_NEAR(inSibling.y, 0, 1e-4);
  // The container's bounds hold its children.
  EXPECT_FLOAT_EQ(outer->width(), 20);
  // Pivot and position turn (10, 20) into (10, 15), the scale doubles that to (20, 30), and the
  // parent's position gives (120, 80).
  const Point g = q->localToGlobal({10, 20});
  EXPECT_FLOAT_EQ(g.x, 120);
  EXPECT_FLOAT_EQ(g.y, 80);
  const Point l = q->globalToLocal(g);
  EXPECT_NEAR(l.x, 10, 1e-4);
}

TEST(DisplayTree, SizeSettersChangeScaleAndRotationIsNormalised) {
  auto q = make<Quad>(50, 10);
  q->setWidth(100);
  EXPECT_FLOAT_EQ(q->scaleX(), 2);
  // Three half turns are one full turn plus pi, so pi remains.
  q->setRotation(3 * std::numbers::pi_v<float>);
  EXPECT_NEAR(q->rotation(), std::numbers::pi_v<float>, 1e-5);
  q->setAlpha(3);
  EXPECT_FLOAT_EQ(q->alpha(), 1);
  q->setX(std::numeric_limits<float>::quiet_NaN());
  // NaN must not get into the position, where it would spread to all bounds computed from it.
  EXPECT_FLOAT_EQ(q->x(), 0);
}

TEST(DisplayTree, StageEventsAndReparenting) {
  Stage stage(720, 1280);
  auto a = make<Container>();
  auto b = make<Container>();
  auto leaf = make<Quad>(1, 1);
  std::vector<std::string> seen;
  leaf->addEventListener(events::kAddedToStage, [&](core::Event&) { seen.push_back("on"); });
  leaf->addEventListener(events::kRemovedFromStage, [&](core::Event&) { seen.push_back("off"); });
  a->addChild(leaf);
  // The parent is not on the stage yet, so being added to it raises no event.
  EXPECT_TRUE(seen.empty());
  stage.addChild(a);
  stage.addChild(b);
  b->addChild(leaf);  // moves: off the stage and on again
  EXPECT_EQ(leaf->parent(), b.get());
  EXPECT_EQ(a->numChildren(), 0);
  // The leaf leaves with its parent: it hears the event but stays the parent's child.
  stage.removeChild(b.get());
  EXPECT_EQ((std::vector<std::string>{"on", "off", "on", "off"}), seen);
  EXPECT_FALSE(leaf->isOnStage());
  // No cycles.
  EXPECT_EQ(leaf->parent(), b.get());
  EXPECT_EQ(b->addChild(a), a.get());
  // b already holds a, so adding b to a would close a loop. The call is refused with null.
  EXPECT_EQ(a->addChild(b), nullptr);
}

TEST(DisplayTree, RemovalListenerMayChangeTheTree) {
  Stage stage(720, 1280);
  auto a = make<Quad>(1, 1), b = make<Quad>(1, 1);
  stage.addChild(a);
  stage.addChild(b);
  // The listener takes out a sibling while removeChildren is still at work, so that loop cannot
  // trust a count or index from before the event.
  a->addEventListener(events::kRemovedFromStage, [&](core::Event&) { stage.removeChild(b.get()); });
  stage.removeChildren();
  EXPECT_EQ(stage.numChildren(), 0);
}

TEST(DisplayTree, DisposeDropsListenersChildrenAndTweens) {
  Stage stage(720, 1280);
  auto box = make<Container>();
  auto child = make<Quad>(1, 1);
  box->addChild(child);
  stage.addChild(box);
  int calls = 0;
  child->addEventListener("poke", [&](core::Event&) { ++calls; });
  bool completed = false;
  stage.juggler().tween(child, 1).fadeTo(0).onComplete([&] { completed = true; });
  stage.juggler().tween(box, 1).moveTo(50, 50);
  ASSERT_TRUE(stage.juggler().containsTweens(child.get()));

  // The second argument asks for disposal, which goes down to the child as well.
  stage.removeChild(box.get(), true);
  EXPECT_TRUE(box->isDisposed());
  EXPECT_TRUE(child->isDisposed());
  EXPECT_EQ(box->numChildren(), 0);
  EXPECT_FALSE(stage.juggler().containsTweens(child.get()));
  EXPECT_FALSE(stage.juggler().containsTweens(box.get()));
  child->dispatchEventWith("poke");
  // Two seconds would have finished both one-second tweens, so the unchanged alpha shows that they
  // were dropped and not completed.
  stage.advanceTime(2);
  EXPECT_EQ(calls, 0);
  EXPECT_FALSE(completed);
  EXPECT_FLOAT_EQ(child->alpha(), 1);
  box->dispose();  // idempotent
}

TEST(DisplayTree, EnterFrameReachesListenersOnTheStageOnly) {
  Stage stage(720, 1280);
  auto on = make<Quad>(1, 1), off = make<Quad>(1, 1);
  stage.addChild(on);
  double passed = 0;
  int offCalls = 0;
  on->addEventListener(events::kEnterFrame,
                       [&](core::Event& e) { passed += static_cast<EnterFrameEvent&>(e).passedTime(); });
  off->addEventListener(events::kEnterFrame, [&](core::Event&) { ++offCalls; });
  // A listener that removes another listening object this frame: that one is not called.
  auto victim = make<Quad>(1, 1);
  int victimCalls = 0;
  // The victim sits on the stage when the frame starts and is removed by the stage's own listener
  // before its turn.
  stage.addChildAt(victim, 0);
  stage.addEventListener(events::kEnterFrame, [&](core::Event&) { stage.removeChild(victim.get()); });
  victim->addEventListener(events::kEnterFrame, [&](core::Event&) { ++victimCalls; });
  stage.advanceTime(0.5);
  stage.advanceTime(0.25);
  EXPECT_DOUBLE_EQ(passed, 0.75);
  EXPECT_EQ(offCalls, 0);
  EXPECT_EQ(victimCalls, 0);
  EXPECT_DOUBLE_EQ(stage.time(), 0.75);
}

}  // namespace
}  // namespace engine
