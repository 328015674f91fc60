#pragma once
// The device-identity native extension, one per application, reached through Deviceimei::deviceimei().

#include "imei/DeviceStats.h"
#include "platform/Device.h"

#include <memory>
#include <optional>

class Deviceimei {
 public:
  // Creates the singleton on first access.
  static Deviceimei& deviceimei();

  // Only deviceimei() may construct; anything else gets std::logic_error
  // "Error! Class can't be instantiated". Opens the extension through platform::services().device.
  Deviceimei();
  ~Deviceimei();
  Deviceimei(const Deviceimei&) = delete;
  Deviceimei& operator=(const Deviceimei&) = delete;

  // Calls the extension's "getDeviceimei"; nullopt when the extension is missing or its result is not
  // a record with an "imei".
  std::optional<DeviceStats> deviceinfo();

  // Tests only: drops the singleton so the next access opens the extension of the installed device anew.
  // The application never calls it.
  static void resetForTesting();

 private:
  static bool constructing_;
  std::unique_ptr<platform::ImeiExtension> extension_;
};
