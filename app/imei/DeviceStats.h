#pragma once
// What the device-identity extension reports: the device's IMEI, fixed when the record is made.

#include <string>
#include <utility>

class DeviceStats {
 public:
  DeviceStats() = default;
  explicit DeviceStats(std::string imei) : imei_(std::move(imei)) {}

  const std::string& imei() const { return imei_; }

 private:
  std::string imei_;
};
