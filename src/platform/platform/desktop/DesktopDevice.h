#pragma once
// The desktop as a device: kind Desktop, an IMEI extension with a fixed identifier, and a build-properties
// reader that reports an empty model through the timer queue.

#include "core/TimerQueue.h"
#include "platform/Device.h"

namespace platform::desktop {

class DesktopDevice final : public Device {
 public:
  static constexpr const char* kImei = "X1X2X3X4X5";

  explicit DesktopDevice(core::TimerQueue& timers) : timers_(timers) {}

  DeviceKind kind() const override { return DeviceKind::Desktop; }
  // Any identifier opens it; "getDeviceimei" answers {"imei": kImei}, other functions nullopt.
  std::unique_ptr<ImeiExtension> openImeiExtension(const std::string& extensionId) override;
  // Reports {"ro.product.model": ""} at the next run of due timers after start().
  std::unique_ptr<BuildPropertiesReader> buildPropertiesReader() override;

 private:
  core::TimerQueue& timers_;
};

}  // namespace platform::desktop
