#pragma once
// The browser as a device. Its kind is iOS on an iPhone or iPad and Android on any other browser: every
// browser is a phone to the app, with an identity of its own (never the desktop's fixed one). The IMEI
// extension answers with a device id made once at random and kept in the store "webdevice"; the build
// properties report the phone's model as the browser tells it (its client hints, else its user agent).

#include "core/TimerQueue.h"
#include "platform/Device.h"
#include "platform/KeyValueStore.h"

#include <memory>
#include <string>

namespace platform::web {

class WebDevice final : public Device {
 public:
  static constexpr const char* kStoreName = "webdevice";
  static constexpr const char* kIdKey = "id";

  WebDevice(KeyValueStores& stores, core::TimerQueue& timers);
  ~WebDevice() override;

  DeviceKind kind() const override { return kind_; }
  // "getDeviceimei" answers {"imei": the device id}, other functions nullopt.
  std::unique_ptr<ImeiExtension> openImeiExtension(const std::string& extensionId) override;
  // Reports {"ro.product.model": the model} between frames, once the browser has told it.
  std::unique_ptr<BuildPropertiesReader> buildPropertiesReader() override;

  // The id, made and stored on first use (when it cannot be kept, it holds for this visit only).
  const std::string& deviceId();

 private:
  std::unique_ptr<KeyValueStore> store_;
  core::TimerQueue& timers_;
  DeviceKind kind_ = DeviceKind::Android;
  std::string model_;
  std::string id_;
  bool idRead_ = false;
};

}  // namespace platform::web
