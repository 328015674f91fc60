#pragma once
// "api/CheckStella": the stellas (Chinese zodiac signs, "1" to "12") of two birth dates.

#include "api/BaseAPI.h"

#include <string>

class CP_CheckStellaAPI : public BaseAPI {
 public:
  // Dates as the date picker gives them: "1990-1-5".
  CP_CheckStellaAPI(const std::string& dateOfBirth1, const std::string& dateOfBirth2);

  std::string stella1;
  // "" also when the answer left it out.
  std::string stella2;

 protected:
  void successHandler(const nlohmann::json& data) override;
};
