#pragma once
// "api/RegisterStep1": registers the member. On success the profile takes the issued memberid, the first
// zodiac value and the given name, display date and display time, and is saved.

#include "api/BaseAPI.h"

#include <string>

class RegisterStepAPI : public BaseAPI {
 public:
  // The device the member registers from.
  struct Device {
    std::string udid;   // the IMEI
    std::string brand;  // the device model; "" until it is known
  };

  // dateTimeOfBirth: "1990-3-5T00:00:00" (Gregorian year); displayDate / displayTime: the texts kept in
  // the profile, e.g. "1 มกราคม 2533" and "00:00".
  RegisterStepAPI(std::string name, std::string dateTimeOfBirth, std::string displayDate,
                  std::string displayTime, const Device& device);

 protected:
  void successHandler(const nlohmann::json& data) override;

 private:
  std::string name_;
  std::string displayDate_;
  std::string displayTime_;
};
