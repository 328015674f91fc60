#pragma once
// Reading fields of a service answer the way every request does.

#include "nlohmann/json.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace answer {

// The value under key, or nullptr when the answer is not an object or has no such key.
const nlohmann::json* field(const nlohmann::json& data, const char* key);

// Anything but missing (nullptr), null, false, 0 (0.0 too) and "".
bool isTrueLike(const nlohmann::json* value);

// A string as is, a number as its shortest decimal text (7 -> "7", 7.5 -> "7.5", 1e3 -> "1000"),
// a bool as "true"/"false"; null or missing gives none. An array or object throws
// nlohmann::json::type_error, as a failed reading of the answer.
std::optional<std::string> asText(const nlohmann::json* value);

// A text read as a number and cut to an integer: surrounding blanks are allowed, anything else that
// is not a whole decimal number (fraction and exponent allowed) gives 0, as do values out of range.
std::int64_t toInteger(std::string_view text);

}  // namespace answer
