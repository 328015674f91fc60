#pragma once
// The answer both number-design requests share: "n2", the designed mobile numbers.

#include "nlohmann/json.hpp"

#include <optional>
#include <string>
#include <vector>

namespace designnumber {

// The numbers of the answer's "n2" as texts; nullopt when "n2" is missing or null. Throws when "n2" is no
// array or an element is an array or object.
std::optional<std::vector<std::string>> readList(const nlohmann::json& data);

}  // namespace designnumber
