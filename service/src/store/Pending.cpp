/*
 * Fails store calls whose deadline passes, using one background thread over a queue ordered by
 * earliest deadline. watch() adds an entry and wakes the thread if needed; the thread sleeps until
 * the first deadline, then fails that call unless it was answered. The queue, stop error and quit
 * flag are shared under mutex_, but calls are failed outside it, so that their callbacks may call
 * watch() without deadlock.
 */
#include "store/Pending.h"

#include "store/Store.h"

namespace service {

DeadlineWatch::DeadlineWatch() : thread_([this] { loop(); }) {}

DeadlineWatch::~DeadlineWatch() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void DeadlineWatch::watch(Deadline deadline, const std::shared_ptr<PendingCall>& call) {
  std::exception_ptr stopped;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopped = stopped_;
    if (!stopped) {
      // Only a new earliest deadline shortens the sleep: with the thread waiting for 100 ms, an
      // entry for 250 ms needs no wake-up.
      const bool earliest = entries_.empty() || deadline < entries_.top().deadline;
      entries_.push({deadline, call});
      if (!earliest) return;
    }
  }
  if (stopped) {
    call->fail(stopped);
    return;
  }
  changed_.notify_all();
}

void DeadlineWatch::stop(std::exception_ptr error) {
  std::vector<std::shared_ptr<PendingCall>> pending;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!stopped_) stopped_ = error;
    for (; !entries_.empty(); entries_.pop()) {
      if (auto call = entries_.top().call.lock()) pending.push_back(std::move(call));
    }
  }
  for (auto& call : pending) call->fail(error);
}

void DeadlineWatch::loop() {
  const auto busy = std::make_exception_ptr(
      StoreError(StoreError::Kind::Busy, "the store did not answer within the request's deadline"));
  std::unique_lock<std::mutex> lock(mutex_);
  while (!quit_) {
    if (entries_.empty()) {
      changed_.wait(lock);
      continue;
    }
    const Deadline next = entries_.top().deadline;
    if (std::chrono::steady_clock::now() < next) {
      changed_.wait_until(lock, next);
      continue;
    }
    auto call = entries_.top().call.lock();
    entries_.pop();
    if (!call || call->answered()) continue;
    lock.unlock();
    call->fail(busy);
    lock.lock();
  }
}

}  // namespace service
