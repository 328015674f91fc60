#pragma once
// Small helpers for request bodies.

#include "manager/DataManager.h"

#include "nlohmann/json.hpp"

#include <optional>
#include <string>

namespace body {

// A text value, or null for none.
inline nlohmann::json text(const std::optional<std::string>& value) {
  return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

// The access token as it is now, for the "token" key.
inline nlohmann::json token() {
  return DataManager::TOKEN;
}

}  // namespace body
