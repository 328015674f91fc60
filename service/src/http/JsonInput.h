#pragma once
// Reading request bodies: required keys, text fields, and whole numbers that may also arrive as
// decimal text. Every failure is an ApiError carrying the HTTP status and a JSON error answer.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>

namespace service {

class ApiError : public std::runtime_error {
 public:
  ApiError(int status, std::string error, std::string detail)
      : std::runtime_error(error), status_(status), error_(std::move(error)), detail_(std::move(detail)) {}
  int status() const { return status_; }
  const std::string& error() const { return error_; }
  const std::string& detail() const { return detail_; }

 private:
  int status_;
  std::string error_;
  std::string detail_;
};

// {"error": error, "detail": detail}. The human text is not under "message": that key is a
// reading field of CheckNumberGrade, and an error must never be mistaken for a verdict.
nlohmann::json errorBody(std::string_view error, std::string_view detail);

// Parses a body that must be one JSON object.
nlohmann::json parseBody(std::string_view body);

const nlohmann::json& requireKey(const nlohmann::json& body, const char* key);
// A JSON text of at most maxBytes bytes.
std::string requireText(const nlohmann::json& body, const char* key, std::size_t maxBytes = 256);
// A JSON whole number (7, 7.0) or decimal text ("7", " 7 " is refused).
std::int64_t requireInteger(const nlohmann::json& body, const char* key);
// As requireInteger, within [lo, hi].
std::int64_t requireIntegerIn(const nlohmann::json& body, const char* key, std::int64_t lo, std::int64_t hi);

}  // namespace service
