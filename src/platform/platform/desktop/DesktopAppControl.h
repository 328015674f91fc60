#pragma once
// Application control on the desktop: the main loop polls the exit flag; idle sleep is the screen saver.

#include "platform/AppControl.h"

namespace platform::desktop {

class DesktopAppControl final : public AppControl {
 public:
  void exitApp() override { exitRequested_ = true; }
  bool exitRequested() const override { return exitRequested_; }
  // Switches the screen saver off and on while SDL video runs; otherwise only remembers the wish.
  void setKeepAwake(bool keepAwake) override;
  bool keepAwake() const override { return keepAwake_; }

 private:
  bool exitRequested_ = false;
  bool keepAwake_ = false;
};

}  // namespace platform::desktop
