#pragma once
// The desktop as a device: kind Desktop, an IMEI extension that answers with this installation's own
// identifier, and a build-properties reader that reports an empty model through the timer queue. The
// identifier is made once at random and kept in the key-value store "deviceidentity", so that each
// installation is a device of its own to the service.

#include "core/TimerQueue.h"
#include "platform/Device.h"
#include "platform/KeyValueStore.h"

#include <optional>
#include <string>

namespace platform::desktop {

class DesktopDevice final : public Device {
 public:
  static constexpr const char* kStoreName = "deviceidentity";
  static constexpr const char* kKey = "id";

  DesktopDevice(core::TimerQueue& timers, KeyValueStores& stores) : timers_(timers), stores_(stores) {}

  DeviceKind kind() const override { return DeviceKind::Desktop; }
  // Any identifier opens it; "getDeviceimei" answers {"imei": identity()}, other functions nullopt.
  std::unique_ptr<ImeiExtension> openImeiExtension(const std::string& extensionId) override;
  // Reports {"ro.product.model": ""} at the next run of due timers after start().
  std::unique_ptr<BuildPropertiesReader> buildPropertiesReader() override;

  // 32 hex digits: the stored one, else a new one, stored. One that cannot be stored still holds for
  // the rest of this run.
  const std::string& identity();

 private:
  core::TimerQueue& timers_;
  KeyValueStores& stores_;
  std::optional<std::string> identity_;
};

}  // namespace platform::desktop
