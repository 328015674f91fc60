#include "api/AnswerReading.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace answer {

const nlohmann::json* field(const nlohmann::json& data, const char* key) {
  if (!data.is_object()) return nullptr;
  auto it = data.find(key);
  return it == data.end() ? nullptr : &*it;
}

bool isTrueLike(const nlohmann::json* value) {
  if (value == nullptr) return false;
  switch (value->type()) {
    case nlohmann::json::value_t::null:
    case nlohmann::json::value_t::discarded:
      return false;
    case nlohmann::json::value_t::boolean:
      return value->get<bool>();
    case nlohmann::json::value_t::number_integer:
      return value->get<std::int64_t>() != 0;
    case nlohmann::json::value_t::number_unsigned:
      return value->get<std::uint64_t>() != 0;
    case nlohmann::json::value_t::number_float: {
      const double d = value->get<double>();
      return d != 0.0 && !std::isnan(d);
    }
    case nlohmann::json::value_t::string:
      return !value->get_ref<const std::string&>().empty();
    default:  // arrays, objects, binary
      return true;
  }
}

namespace {

std::string numberText(double d) {
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d > 0 ? "Infinity" : "-Infinity";
  if (d == 0.0) return "0";  // -0 too
  char buffer[64];
  // Whole numbers below 1e21 without fraction or exponent, like a script engine prints them.
  const bool whole = std::trunc(d) == d && std::fabs(d) < 1e21;
  auto result = whole ? std::to_chars(buffer, buffer + sizeof buffer, d, std::chars_format::fixed)
                      : std::to_chars(buffer, buffer + sizeof buffer, d);
  if (result.ec != std::errc()) return "0";
  return std::string(buffer, result.ptr);
}

}  // namespace

std::optional<std::string> asText(const nlohmann::json* value) {
  if (value == nullptr) return std::nullopt;
  switch (value->type()) {
    case nlohmann::json::value_t::null:
    case nlohmann::json::value_t::discarded:
      return std::nullopt;
    case nlohmann::json::value_t::string:
      return value->get<std::string>();
    case nlohmann::json::value_t::boolean:
      return value->get<bool>() ? "true" : "false";
    case nlohmann::json::value_t::number_integer:
      return std::to_string(value->get<std::int64_t>());
    case nlohmann::json::value_t::number_unsigned:
      return std::to_string(value->get<std::uint64_t>());
    case nlohmann::json::value_t::number_float:
      return numberText(value->get<double>());
    default:
      // Arrays and objects are no text: let the reader raise its own type error.
      return value->get<std::string>();
  }
}

std::int64_t toInteger(std::string_view text) {
  auto blank = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
  };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  if (text.empty()) return 0;
  if (text.front() == '+') text.remove_prefix(1);
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return 0;
  value = std::trunc(value);
  // Within the range where every whole double converts exactly.
  constexpr double kLimit = 9007199254740992.0;  // 2^53
  if (std::fabs(value) > kLimit) return 0;
  return static_cast<std::int64_t>(value);
}

}  // namespace answer
