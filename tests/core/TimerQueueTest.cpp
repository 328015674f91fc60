/*
 * Drives timers with a hand-moved clock, so due times are exact and callbacks run only inside
 * runDue().
 */
#include "core/TimerQueue.h"

#include <gtest/gtest.h>

#include <vector>

TEST(TimerQueue, FiresInDueOrderOnlyWhenPumped) {
  core::ManualClock clock;
  core::TimerQueue q(clock);
  std::vector<int> fired;
  q.setTimeout(2000, [&] { fired.push_back(2); });
  q.setTimeout(1000, [&] { fired.push_back(1); });
  core::TimerId cancelled = q.setTimeout(1500, [&] { fired.push_back(99); });
  q.clearTimeout(cancelled);

  clock.advance(1999);
  EXPECT_TRUE(fired.empty());  // nothing fires by itself
  // At 1999 the timer for 1000 is due, while the one for 2000 is still 1 short.
  q.runDue();
  EXPECT_EQ(fired, std::vector<int>{1});
  clock.advance(1);
  q.runDue();
  EXPECT_EQ(fired, (std::vector<int>{1, 2}));
  EXPECT_EQ(q.size(), 0u);
}

TEST(TimerQueue, CallbacksMayClearOrAddTimers) {
  core::ManualClock clock;
  core::TimerQueue q(clock);
  int a = 0, b = 0, c = 0;
  core::TimerId idB = 0;
  q.setTimeout(10, [&] {
    ++a;
    // Both timers are due at 10, yet clearing the second from the first's callback still stops it,
    // so runDue() returns 1.
    q.clearTimeout(idB);
    q.setTimeout(0, [&] { ++c; });
  });
  idB = q.setTimeout(10, [&] { ++b; });
  clock.advance(10);
  EXPECT_EQ(q.runDue(), 1u);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 0);
  EXPECT_EQ(c, 0);  // created during the run: next pump
  q.runDue();
  EXPECT_EQ(c, 1);
}
