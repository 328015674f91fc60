#include "api/AnswerReading.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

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

// The shortest digits that read back as d, as printf's %e gives them ("1.2345e+02"). (Written out by hand:
// the browser build's C++ library has no floating-point to_chars.)
std::string shortestScientific(double d) {
  char buffer[64];
  for (int precision = 0; precision <= 17; ++precision) {
    std::snprintf(buffer, sizeof buffer, "%.*e", precision, d);
    if (std::strtod(buffer, nullptr) == d) break;
  }
  return buffer;
}

// As std::to_chars(d) prints: the shortest digits that read back as d, in fixed or scientific notation,
// whichever is shorter (fixed on a tie).
std::string shortestText(double d) {
  const std::string sci = shortestScientific(d);
  const std::size_t e = sci.find('e');
  const bool negative = sci[0] == '-';
  std::string digits;
  for (std::size_t i = negative ? 1 : 0; i < e; ++i)
    if (sci[i] != '.') digits.push_back(sci[i]);
  const int exponent = std::atoi(sci.c_str() + e + 1);
  std::string fixed = negative ? "-" : "";
  if (exponent < 0) {
    fixed += "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
  } else if (static_cast<std::size_t>(exponent) + 1 >= digits.size()) {
    // A whole number: its exact digits, the nearest of the fixed texts that read back as d.
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.0f", d);
    fixed = buffer;
  } else {
    fixed += digits.substr(0, static_cast<std::size_t>(exponent) + 1) + "." +
             digits.substr(static_cast<std::size_t>(exponent) + 1);
  }
  return fixed.size() <= sci.size() ? fixed : sci;
}

std::string numberText(double d) {
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d > 0 ? "Infinity" : "-Infinity";
  if (d == 0.0) return "0";  // -0 too
  // Whole numbers below 1e21 without fraction or exponent, like a script engine prints them.
  if (std::trunc(d) == d && std::fabs(d) < 1e21) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.0f", d);
    return buffer;
  }
  return shortestText(d);
}

// A decimal number as std::from_chars reads it (general format): an optional minus, digits with an
// optional point (or a point and digits), an optional exponent; nothing else, no spaces.
bool decimalNumber(std::string_view text, double& value) {
  std::size_t i = 0;
  auto digits = [&] {
    const std::size_t from = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    return i - from;
  };
  if (i < text.size() && text[i] == '-') ++i;
  std::size_t mantissa = digits();
  if (i < text.size() && text[i] == '.') {
    ++i;
    mantissa += digits();
  }
  if (mantissa == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (digits() == 0) return false;
  }
  if (i != text.size()) return false;
  const std::string copy(text);
  value = std::strtod(copy.c_str(), nullptr);
  return true;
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
  if (!decimalNumber(text, value) || !std::isfinite(value)) return 0;
  value = std::trunc(value);
  // Within the range where every whole double converts exactly.
  constexpr double kLimit = 9007199254740992.0;  // 2^53
  if (std::fabs(value) > kLimit) return 0;
  return static_cast<std::int64_t>(value);
}

}  // namespace answer
