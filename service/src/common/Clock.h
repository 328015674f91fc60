#pragma once
// Wall-clock time for token expiry, the day's clips and announcement dates. Tests hold a
// ManualClock so they can cross midnight or expire a token without waiting.

#include <atomic>
#include <chrono>
#include <cstdint>

namespace service {

class Clock {
 public:
  virtual ~Clock() = default;
  // Seconds since the Unix epoch.
  virtual std::int64_t nowSeconds() const = 0;
};

class SystemClock final : public Clock {
 public:
  std::int64_t nowSeconds() const override {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
  }
};

class ManualClock final : public Clock {
 public:
  explicit ManualClock(std::int64_t start) : now_(start) {}
  std::int64_t nowSeconds() const override { return now_.load(); }
  void set(std::int64_t seconds) { now_.store(seconds); }
  void advance(std::int64_t seconds) { now_.fetch_add(seconds); }

 private:
  std::atomic<std::int64_t> now_;
};

}  // namespace service
