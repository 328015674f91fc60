#pragma once
// "api/VerifyAccount": introduces the device and obtains TOKEN and VERSION of DataManager.
// Building it moves a new profile (memberid "") to guest: memberid "0", udid = the IMEI (in memory only).

#include "api/BaseAPI.h"

class VerifyAccountAPI : public BaseAPI {
 public:
  VerifyAccountAPI();

 protected:
  void successHandler(const nlohmann::json& data) override;
};
