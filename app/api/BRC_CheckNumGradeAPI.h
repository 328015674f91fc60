#pragma once
// "api/CheckNumberGrade": the service's verdict on a mobile number.

#include "api/BaseAPI.h"

#include <string>

class BRC_CheckNumGradeAPI : public BaseAPI {
 public:
  // number: as typed, ten digits.
  explicit BRC_CheckNumGradeAPI(const std::string& number);

  std::string perdicttext;

 protected:
  void successHandler(const nlohmann::json& data) override;
};
