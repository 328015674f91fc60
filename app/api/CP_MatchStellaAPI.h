#pragma once
// "api/MatchStella": the couple's three match texts for two stellas. The answer's content is not checked.

#include "api/BaseAPI.h"

#include <optional>
#include <string>

class CP_MatchStellaAPI : public BaseAPI {
 public:
  // The stellas as CP_CheckStellaAPI gave them.
  CP_MatchStellaAPI(const std::string& stella1, const std::string& stella2);

  // Each none when the answer left it out.
  std::optional<std::string> text1;
  std::optional<std::string> text2;
  std::optional<std::string> text3;

 protected:
  void successHandler(const nlohmann::json& data) override;
};
