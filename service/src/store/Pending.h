#pragma once
// One answer to one store call, and the watch that ends calls past their deadline. A call is
// answered exactly once: by the back end with its result or error, or by the watch with `busy` when
// its deadline passes first (the back end's late result is then dropped), or with `unavailable`
// when the store shuts down. So a caller hears back by its deadline whatever the database does.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <queue>
#include <thread>
#include <vector>

namespace service {

using Deadline = std::chrono::steady_clock::time_point;

// What a store call hands its result to: a value, or an error (a StoreError for a store failure).
template <class T>
using Done = std::function<void(T value, std::exception_ptr error)>;

class PendingCall {
 public:
  virtual ~PendingCall() = default;
  bool answered() const { return answered_.load(std::memory_order_acquire); }
  // False if it had been answered already.
  virtual bool fail(std::exception_ptr error) = 0;

 protected:
  bool claim() { return !answered_.exchange(true, std::memory_order_acq_rel); }

 private:
  std::atomic<bool> answered_{false};
};

template <class T>
class Pending final : public PendingCall {
 public:
  explicit Pending(Done<T> done) : done_(std::move(done)) {}

  bool succeed(T value) {
    if (!claim()) return false;
    call(std::move(value), nullptr);
    return true;
  }
  bool fail(std::exception_ptr error) override {
    if (!claim()) return false;
    call(T{}, error);
    return true;
  }

 private:
  void call(T value, std::exception_ptr error) {
    // Only the thread that claimed the answer gets here; the callback and what it holds go with it.
    auto done = std::move(done_);
    try {
      done(std::move(value), error);
    } catch (...) {
      // The caller's own fault; the store goes on.
    }
  }

  Done<T> done_;
};

// Ends watched calls at their deadline, on a thread of its own. It holds calls weakly: a call whose
// back end has answered and let go costs nothing more.
class DeadlineWatch {
 public:
  DeadlineWatch();
  ~DeadlineWatch();
  DeadlineWatch(const DeadlineWatch&) = delete;
  DeadlineWatch& operator=(const DeadlineWatch&) = delete;

  // After stop(), the call fails at once with the stop error.
  void watch(Deadline deadline, const std::shared_ptr<PendingCall>& call);
  // Fails every call still pending with `error`, and each one watched from now on.
  void stop(std::exception_ptr error);

 private:
  struct Entry {
    Deadline deadline;
    std::weak_ptr<PendingCall> call;
    bool operator>(const Entry& other) const { return deadline > other.deadline; }
  };
  void loop();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> entries_;
  std::exception_ptr stopped_;
  bool quit_ = false;
  std::thread thread_;
};

}  // namespace service
