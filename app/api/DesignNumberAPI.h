#pragma once
// What both number-design requests share: the answer's "n2", the designed mobile numbers.

#include "api/BaseAPI.h"

#include <optional>
#include <string>
#include <vector>

class DesignNumberAPI : public BaseAPI {
 public:
  // The designed numbers, shown one per line; none until the answer has been read.
  std::optional<std::vector<std::string>> numList;

 protected:
  DesignNumberAPI(const std::string& url, const nlohmann::json& dataObject) : BaseAPI(url, dataObject) {
    readFailureIsDataError = true;
  }
  // "n2" missing or null, or not readable: "Error in data." (500).
  void successHandler(const nlohmann::json& data) override;
};
