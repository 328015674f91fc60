#pragma once
// Control of the application itself: ending it and holding off the device's idle sleep.

namespace platform {

class AppControl {
 public:
  virtual ~AppControl() = default;
  // Ends the application after the current frame.
  virtual void exitApp() = 0;
  virtual bool exitRequested() const = 0;
  // Keeps the device from dimming and sleeping while true.
  virtual void setKeepAwake(bool keepAwake) = 0;
  virtual bool keepAwake() const = 0;
};

}  // namespace platform
