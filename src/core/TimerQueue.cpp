/*
 * Timers sit in a map by id, and runDue() works from a snapshot of the due ones, looking each up
 * again before it runs because callbacks may change the map.
 */
#include "core/TimerQueue.h"

#include <algorithm>
#include <vector>

namespace core {

TimerId TimerQueue::setTimeout(double delayMs, std::function<void()> fn) {
  TimerId id = nextId_++;
  timers_.emplace(id, Timer{clock_.nowMs() + std::max(0.0, delayMs), std::move(fn)});
  return id;
}

void TimerQueue::clearTimeout(TimerId id) {
  timers_.erase(id);
}

std::size_t TimerQueue::runDue() {
  const double now = clock_.nowMs();
  std::vector<std::pair<double, TimerId>> due;
  for (const auto& [id, t] : timers_)
    if (t.due <= now) due.emplace_back(t.due, id);
  std::sort(due.begin(), due.end());

  std::size_t ran = 0;
  for (const auto& entry : due) {
    auto it = timers_.find(entry.second);
    if (it == timers_.end()) continue;  // cleared by an earlier callback
    // Taken out and erased before the call, so the callback sees its own timer as no longer
    // pending and can't invalidate an iterator in use.
    std::function<void()> fn = std::move(it->second.fn);
    timers_.erase(it);
    ++ran;
    if (fn) fn();
  }
  return ran;
}

std::optional<double> TimerQueue::nextDueMs() const {
  std::optional<double> best;
  for (const auto& [id, t] : timers_)
    if (!best || t.due < *best) best = t.due;
  return best;
}

}  // namespace core
