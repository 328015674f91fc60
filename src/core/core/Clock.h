#pragma once
// Time sources. The app reads time only through a Clock, so tests and the script mode can run on
// virtual time (a ManualClock advanced 1/60 s a frame) while the desktop app uses the steady clock.

#include <chrono>

namespace core {

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds since an arbitrary fixed start; never goes backwards.
  virtual double nowMs() const = 0;
};

class SteadyClock final : public Clock {
 public:
  SteadyClock() : start_(std::chrono::steady_clock::now()) {}
  double nowMs() const override {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_).count();
  }

 private:
  std::chrono::steady_clock::time_point start_;
};

class ManualClock final : public Clock {
 public:
  double nowMs() const override { return now_; }
  void advance(double ms) {
    if (ms > 0) now_ += ms;
  }

 private:
  double now_ = 0;
};

}  // namespace core
