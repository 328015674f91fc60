#pragma once
// "api/VerifyAccount": introduces the device and obtains TOKEN and VERSION of DataManager.
// Building it moves a new profile (memberid "") to guest: memberid "0", udid = the IMEI (in memory only).
// The device's secret, which the service gives a device that has none, is sent with it and kept in a
// store of its own ("membersecret"), beside the profile's.

#include "api/BaseAPI.h"
#include "enum/CMemberData.h"

#include <string>

class VerifyAccountAPI : public BaseAPI {
 public:
  static constexpr const char* kSecretStore = "membersecret";
  static constexpr const char* kSecretKey = "secret";

  // profile: the member profile it introduces (and moves to guest when new); imei: the device's.
  VerifyAccountAPI(CMemberData& profile, const std::string& imei);

 protected:
  void successHandler(const nlohmann::json& data) override;
};
