/*
 * Turns an untrusted request body into checked C++ values. parseBody comes first and gives a JSON
 * object; the require functions then pull single keys out of it. They build on each other:
 * requireIntegerIn calls requireInteger, which, like requireText, starts from requireKey. Whatever
 * does not fit is thrown as an ApiError with status 400, so a caller that gets a value back needs
 * no further check of its type.
 */
#include "http/JsonInput.h"

#include <charconv>
#include <cmath>

namespace service {

using nlohmann::json;

json errorBody(std::string_view error, std::string_view detail) {
  return json{{"error", std::string(error)}, {"detail", std::string(detail)}};
}

json parseBody(std::string_view body) {
  // The JSON reader stops at a NUL as at the end of its input, which would let anything after one
  // through unread; JSON has no place for a raw NUL anyway.
  if (body.find('\0') != std::string_view::npos)
    throw ApiError(400, "malformed json", "The request body is not valid JSON.");
  // The false turns off the parser's exceptions: bad syntax comes back as a discarded value,
  // tested next.
  json value = json::parse(body, nullptr, false);
  if (value.is_discarded()) throw ApiError(400, "malformed json", "The request body is not valid JSON.");
  if (!value.is_object()) throw ApiError(400, "malformed json", "The request body must be a JSON object.");
  return value;
}

const json& requireKey(const json& body, const char* key) {
  const auto it = body.find(key);
  // An explicit null counts as a missing key.
  if (it == body.end() || it->is_null()) {
    throw ApiError(400, "missing key", std::string("The body needs \"") + key + "\".");
  }
  // The reference points into body, which must outlive it.
  return *it;
}

std::string requireText(const json& body, const char* key, std::size_t maxBytes) {
  const json& value = requireKey(body, key);
  if (!value.is_string()) throw ApiError(400, "wrong type", std::string("\"") + key + "\" must be text.");
  const auto& text = value.get_ref<const std::string&>();
  if (text.size() > maxBytes) {
    throw ApiError(400, "too long",
                   std::string("\"") + key + "\" is longer than " + std::to_string(maxBytes) + " bytes.");
  }
  return text;
}

std::int64_t requireInteger(const json& body, const char* key) {
  const json& value = requireKey(body, key);
  const auto wrong = [key] {
    return ApiError(400, "wrong type", std::string("\"") + key + "\" must be a whole number.");
  };
  // nlohmann's is_number_integer is true for unsigned numbers too, so those are kept out here and
  // get their own range check below.
  if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
  if (value.is_number_unsigned()) {
    const auto u = value.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(INT64_MAX)) throw wrong();
    return static_cast<std::int64_t>(u);
  }
  if (value.is_number_float()) {
    const double d = value.get<double>();
    // 9.0e15 lies just below 2^53, where doubles still hold whole numbers exactly, and well inside
    // int64. So 7.0 gives 7, while 7.5, 1e16 and infinity are refused.
    if (!std::isfinite(d) || d != std::trunc(d) || std::fabs(d) > 9.0e15) throw wrong();
    return static_cast<std::int64_t>(d);
  }
  if (value.is_string()) {
    const auto& text = value.get_ref<const std::string&>();
    const char* begin = text.data();
    const char* end = begin + text.size();
    // from_chars reads a minus sign but no plus, so a leading plus is skipped by hand.
    if (begin != end && *begin == '+') ++begin;
    std::int64_t out = 0;
    const auto [ptr, ec] = std::from_chars(begin, end, out);
    // The whole text must be used up: "7 " stops before the space and is refused, as are "" and a
    // number too large for int64.
    if (begin == end || ec != std::errc() || ptr != end) throw wrong();
    return out;
  }
  throw wrong();
}

std::int64_t requireIntegerIn(const json& body, const char* key, std::int64_t lo, std::int64_t hi) {
  const std::int64_t v = requireInteger(body, key);
  if (v < lo || v > hi) {
    throw ApiError(400, "out of range",
                   std::string("\"") + key + "\" must be from " + std::to_string(lo) + " to " +
                       std::to_string(hi) + ".");
  }
  return v;
}

}  // namespace service
