#pragma once
// "api/VerifyAccount": introduces the device and obtains TOKEN and VERSION of DataManager.
// Building it moves a new profile (memberid "") to guest: memberid "0", udid = the IMEI (in memory only).

#include "api/BaseAPI.h"
#include "enum/CMemberData.h"

#include <string>

class VerifyAccountAPI : public BaseAPI {
 public:
  // profile: the member profile it introduces (and moves to guest when new); imei: the device's.
  VerifyAccountAPI(CMemberData& profile, const std::string& imei);

 protected:
  void successHandler(const nlohmann::json& data) override;
};
