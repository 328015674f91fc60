#pragma once
// "api/DesignNumber2": mobile numbers designed from a position code and an occupation code.

#include "api/BaseAPI.h"

#include <optional>
#include <string>
#include <vector>

class BRC_DesignNumber2API : public BaseAPI {
 public:
  BRC_DesignNumber2API(int category, int occupation);

  // The designed numbers, shown one per line; none until the answer has been read.
  std::optional<std::vector<std::string>> numList;

 protected:
  void successHandler(const nlohmann::json& data) override;
};
