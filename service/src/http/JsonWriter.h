#pragma once
// Writes JSON answers straight into their text, without a tree of values first and with a string
// escaper that copies valid UTF-8 as it is (the answers are long Thai texts). Bytes that are not
// UTF-8 become U+FFFD, as the answers always promised.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace service {

class JsonWriter {
 public:
  explicit JsonWriter(std::string& out) : out_(out) {}

  JsonWriter& beginObject();
  JsonWriter& endObject();
  JsonWriter& beginArray();
  JsonWriter& endArray();
  // A key of the object being written; the value follows.
  JsonWriter& key(std::string_view name);
  JsonWriter& value(std::string_view text);
  JsonWriter& value(const char* text) { return value(std::string_view(text)); }
  JsonWriter& value(const std::string& text) { return value(std::string_view(text)); }
  JsonWriter& value(std::int64_t number);
  JsonWriter& value(int number) { return value(static_cast<std::int64_t>(number)); }
  JsonWriter& value(bool flag);
  // Any value of nlohmann's, written the same way (the keys of an object in its own order).
  JsonWriter& value(const nlohmann::json& any);

 private:
  void separate();
  std::string& out_;
  bool first_ = true;  // nothing written yet at this level
  bool afterKey_ = false;
};

// Appends `text` as a JSON string, quotes included.
void appendJsonString(std::string& out, std::string_view text);

// The whole of `value` as JSON text.
std::string toJsonText(const nlohmann::json& value);

}  // namespace service
