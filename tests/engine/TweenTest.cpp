/*
 * Moves tweens forward by hand-picked numbers of seconds and compares the target's properties with
 * values worked out beforehand, so no real clock is involved. A Juggler owns the running tweens
 * and delayed calls, and its advanceTime applies values and runs callbacks; a Stage has one of its
 * own that its frames advance. Besides the arithmetic, the tests pin down when a tween leaves its
 * juggler: on completion, on removal by target, on a purge, or when its target is gone.
 */
#include "engine/Image.h"
#include "engine/Stage.h"
#include "engine/Tween.h"

#include <gtest/gtest.h>

#include <vector>

namespace engine {
namespace {

TEST(Ease, CurvesAtChosenRatios) {
  struct Case {
    Ease ease;
    float ratio, value;
  };
  // The ease-in value is the cube of the ratio (0.5 gives 0.125) and ease-out its mirror (1 -
  // 0.125). The two-part curves join half-size copies: EaseInOut at 0.75 is 0.5 + 0.875 / 2 =
  // 0.9375, EaseOutIn at 0.25 is 0.875 / 2 = 0.4375. For the bounce, elastic and back curves just
  // an end point is fixed here.
  const Case cases[] = {
      {Ease::Linear, 0.25f, 0.25f},      {Ease::EaseIn, 0.5f, 0.125f},  {Ease::EaseOut, 0.5f, 0.875f},
      {Ease::EaseInOut, 0.25f, 0.0625f}, {Ease::EaseInOut, 0.5f, 0.5f}, {Ease::EaseInOut, 0.75f, 0.9375f},
      {Ease::EaseOutIn, 0.25f, 0.4375f}, {Ease::EaseOutBounce, 1, 1},   {Ease::EaseOutElastic, 1, 1},
      {Ease::EaseInBack, 0, 0},          {Ease::EaseOutBack, 1, 1},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(applyEase(c.ease, c.ratio), c.value, 1e-5) << int(c.ease) << " " << c.ratio;
  EXPECT_LT(applyEase(Ease::EaseInBack, 0.2f), 0);  // overshoots backwards first
}

TEST(Tween, ValuesOverTimeWithDelayAndCallbacks) {
  auto q = make<Quad>(10, 10);
  q->setX(100);
  Juggler j;
  std::vector<std::string> calls;
  j.tween(q, 2, Ease::Linear)
      .animate(TweenProperty::X, 300)
      .setDelay(1)
      .onStart([&] { calls.push_back("start"); })
      .onComplete([&] { calls.push_back("complete"); });
  q->setX(150);  // before the start: the start value is read when the delay is over
  j.advanceTime(0.5);
  EXPECT_FLOAT_EQ(q->x(), 150);
  EXPECT_TRUE(calls.empty());
  // 1.5 s in all, less the 1 s delay, is a quarter of the 2 s tween: 150 + 150 * 0.25 = 187.5.
  j.advanceTime(1.0);  // 0.5 s into the tween
  EXPECT_FLOAT_EQ(q->x(), 150 + 150 * 0.25f);
  EXPECT_EQ((std::vector<std::string>{"start"}), calls);
  // Far past the end: the value stops at the goal instead of running beyond it.
  j.advanceTime(5);
  EXPECT_FLOAT_EQ(q->x(), 300);
  EXPECT_EQ((std::vector<std::string>{"start", "complete"}), calls);
  EXPECT_FALSE(j.containsTweens(q.get()));
}

TEST(Tween, EndlessBackAndForth) {
  auto q = make<Quad>(10, 10);
  Juggler j;
  j.tween(q, 2, Ease::Linear).fadeTo(0.2f).setRepeatCount(0).setReverse(true);
  struct Step {
    double dt;
    float alpha;
  };
  // One way takes 2 s and a round trip 4 s. The 9.5 s step goes from 4.5 s to 14 s, three round
  // trips plus one way, so alpha is at the far end, 0.2: a long step must fold over several
  // repeats.
  const Step steps[] = {{1, 0.6f}, {1, 0.2f}, {1, 0.6f}, {1, 1.0f}, {0.5, 0.8f}, {9.5, 0.2f}, {1, 0.6f}};
  for (const Step& s : steps) {
    j.advanceTime(s.dt);
    EXPECT_NEAR(q->alpha(), s.alpha, 1e-4) << j.elapsedTime();
  }
  EXPECT_TRUE(j.containsTweens(q.get()));
  // Advanced ahead by one full way at creation (an independent clock): it starts at the far end.
  auto r = make<Quad>(10, 10);
  Juggler own;
  own.tween(r, 3, Ease::EaseInOut).fadeTo(0.2f).setRepeatCount(0).setReverse(true);
  own.advanceTime(3);
  EXPECT_NEAR(r->alpha(), 0.2f, 1e-5);
  own.advanceTime(1.5);
  EXPECT_NEAR(r->alpha(), 0.6f, 1e-5);
}

TEST(Tween, RepeatCountWithoutReverseRestartsFromTheStart) {
  auto q = make<Quad>(10, 10);
  Juggler j;
  int completed = 0;
  // A count of 3 means three runs in all, 3 s together. At 1.5 s the second run is halfway; at 3 s
  // the value stays at 10 rather than jumping back, and completion is reported once, not per run.
  j.tween(q, 1).animate(TweenProperty::Y, 10).setRepeatCount(3).onComplete([&] { ++completed; });
  j.advanceTime(1.5);
  EXPECT_NEAR(q->y(), 5, 1e-4);
  j.advanceTime(1.5);
  EXPECT_NEAR(q->y(), 10, 1e-4);
  EXPECT_EQ(completed, 1);
  j.advanceTime(1);
  EXPECT_EQ(completed, 1);
}

TEST(Tween, CancellationByTargetRunsNoCompletion) {
  auto a = make<Quad>(1, 1), b = make<Quad>(1, 1);
  Juggler j;
  bool aDone = false;
  j.tween(a, 1).moveTo(10, 10).onComplete([&] { aDone = true; });
  j.tween(a, 1).scaleTo(2);
  j.tween(b, 1).moveTo(10, 10);
  j.advanceTime(0.5);
  // Drops both of a's tweens but not b's; a stays where the half second left it, at 5, with no
  // jump to the goal.
  j.removeTweens(a.get());
  j.advanceTime(1);
  EXPECT_FALSE(aDone);
  EXPECT_NEAR(a->x(), 5, 1e-4);
  EXPECT_NEAR(b->x(), 10, 1e-4);
}

TEST(Tween, CallbacksMayAddAndRemoveTweens) {
  auto a = make<Quad>(1, 1), b = make<Quad>(1, 1);
  Juggler j;
  // a's completion cancels b's tween and starts a new one on a; b's update cancels its own tween.
  j.tween(a, 1).moveTo(10, 0).onComplete([&] {
    j.removeTweens(b.get());
    j.tween(a, 1).moveTo(0, 0);
  });
  int bUpdates = 0;
  j.tween(b, 4).moveTo(40, 0).onUpdate([&] {
    if (++bUpdates == 3) j.removeTweens(b.get());
  });
  // b moves 10 a second, so its third update falls at 0.75 s with x at 7.5. a completes one step
  // later, when b has no tween left, so removing by target must accept finding none. The remaining
  // four steps give a's second tween its full second.
  for (int i = 0; i < 8; ++i) j.advanceTime(0.25);
  EXPECT_EQ(bUpdates, 3);
  EXPECT_NEAR(b->x(), 7.5f, 1e-4);
  EXPECT_NEAR(a->x(), 0, 1e-4);  // the second tween ran its second
  // A tween that cancels itself from its start, and a purge from inside an update.
  auto c = make<Quad>(1, 1), d = make<Quad>(1, 1);
  Juggler k;
  // The start callback runs before a value is written, so x is still 0 at the end.
  k.tween(c, 1).moveTo(5, 5).onStart([&] { k.removeTweens(c.get()); });
  int dUpdates = 0;
  k.tween(d, 1).fadeTo(0).onUpdate([&] {
    ++dUpdates;
    k.purge();
  });
  k.advanceTime(0.5);
  k.advanceTime(0.5);
  EXPECT_EQ(k.size(), 0u);
  EXPECT_FLOAT_EQ(c->x(), 0);
  EXPECT_EQ(dUpdates, 1);
}

TEST(Tween, TargetThatGoesEndsSilently) {
  Juggler j;
  bool done = false;
  {
    auto q = make<Quad>(1, 1);
    // The juggler does not keep the target alive: q dies at the end of the block, and the next
    // advance drops the tween without completing it.
    j.tween(q, 1).fadeTo(0).onComplete([&] { done = true; });
  }
  j.advanceTime(2);
  EXPECT_FALSE(done);
  EXPECT_EQ(j.size(), 0u);
}

TEST(Juggler, DelayedCallsAndNestedJugglers) {
  Juggler outer;
  auto inner = std::make_shared<Juggler>();
  outer.add(inner);
  int fired = 0;
  inner->delayCall(1, [&] { ++fired; });
  const auto id = inner->delayCall(1, [&] { fired += 10; });
  inner->removeDelayedCall(id);
  // Time reaches the inner juggler through the outer one alone. The call fires once exactly 1 s
  // has passed; had the removed one run too, the count would be 11.
  outer.advanceTime(0.5);
  EXPECT_EQ(fired, 0);
  outer.advanceTime(0.5);
  EXPECT_EQ(fired, 1);
  EXPECT_DOUBLE_EQ(inner->elapsedTime(), 1);
}

TEST(StageJuggler, AdvancedByEachFrame) {
  Stage stage(720, 1280);
  auto q = make<Quad>(1, 1);
  stage.addChild(q);
  stage.juggler().tween(q, 1, Ease::EaseOut).animate(TweenProperty::X, 100);
  // No juggler is advanced directly: the frame does it. Half the time on the ease-out curve gives
  // 0.875 of 100.
  stage.advanceTime(0.5);
  EXPECT_NEAR(q->x(), 87.5f, 1e-3);
}

}  // namespace
}  // namespace engine
