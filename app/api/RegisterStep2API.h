#pragma once
// "api/RegisterStep2": sends the birthplace; on success the profile takes the second zodiac value and is
// saved. The birthplace itself is not kept.

#include "api/BaseAPI.h"

#include <string>

class RegisterStep2API : public BaseAPI {
 public:
  explicit RegisterStep2API(const std::string& placeOfBirth);

 protected:
  void successHandler(const nlohmann::json& data) override;
};
