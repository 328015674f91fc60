#pragma once
// Time sources. The app reads time only through a Clock, so tests and the script mode can run on
// virtual time (a ManualClock advanced 1/60 s a frame) while the desktop app uses the steady clock.

#include <chrono>

namespace core {

class Clock {
 public:
  using WallTime = std::chrono::system_clock::time_point;

  virtual ~Clock() = default;
  // Milliseconds since an arbitrary fixed start; never goes backwards.
  virtual double nowMs() const = 0;

  // Calendar time: the calendar moment of the clock's start plus nowMs(), so a virtual clock moves dates
  // and years on as well. The only place the app learns the date from.
  WallTime wallNow() const {
    return wallStart_ +
           std::chrono::duration_cast<WallTime::duration>(std::chrono::duration<double, std::milli>(nowMs()));
  }
  // Sets the calendar moment that nowMs() 0 stands for (tests pin the date with it).
  void setWallStart(WallTime start) { wallStart_ = start; }

 private:
  // The system clock is read here once, when a clock is made, and nowhere else.
  WallTime wallStart_ = std::chrono::system_clock::now();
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
