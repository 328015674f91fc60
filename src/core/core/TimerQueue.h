#pragma once
// One-shot timers on the app's one thread. Nothing fires by itself: the main loop calls runDue()
// once per frame, so a timer callback never runs inside another object's call.

#include "core/Clock.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>

namespace core {

using TimerId = std::uint64_t;  // 0 is never a valid id

class TimerQueue {
 public:
  explicit TimerQueue(const Clock& clock) : clock_(clock) {}
  TimerQueue(const TimerQueue&) = delete;
  TimerQueue& operator=(const TimerQueue&) = delete;

  TimerId setTimeout(double delayMs, std::function<void()> fn);
  // Unknown or fired ids are ignored; safe from inside a timer callback.
  void clearTimeout(TimerId id);
  bool pending(TimerId id) const { return timers_.count(id) != 0; }
  std::size_t size() const { return timers_.size(); }

  // Runs, in order of due time (then of creation), every timer due now. Timers created by a
  // callback run on a later call, even with a delay of 0. Returns how many ran.
  std::size_t runDue();
  std::optional<double> nextDueMs() const;
  const Clock& clock() const { return clock_; }

 private:
  struct Timer {
    double due;
    std::function<void()> fn;
  };
  const Clock& clock_;
  std::map<TimerId, Timer> timers_;
  TimerId nextId_ = 1;
};

}  // namespace core
