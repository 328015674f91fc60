#pragma once
// "api/DesignNumber1": mobile numbers designed from seven weighted wishes (the designer spreads 100 points).

#include "api/BaseAPI.h"

#include <optional>
#include <string>
#include <vector>

class BRC_DesignNumber1API : public BaseAPI {
 public:
  BRC_DesignNumber1API(int love, int work, int money, int scholar, int health, int luck, int travel);

  // The designed numbers, shown one per line; none until the answer has been read.
  std::optional<std::vector<std::string>> numList;

 protected:
  void successHandler(const nlohmann::json& data) override;
};
