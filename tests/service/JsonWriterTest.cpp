// The answers' JSON writer: the same text as the JSON library writes for valid values, every
// character that must be escaped escaped, and bytes that are no UTF-8 turned into U+FFFD, so that
// an answer always parses.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "http/JsonWriter.h"

namespace service {
namespace {

using nlohmann::json;

TEST(JsonWriter, WritesWhatTheJsonLibraryWritesForValidValues) {
  const json cases[] = {
      json::object(),
      json::array(),
      {{"text", "ดวงประจำวันอังคารที่ 22 ธันวาคม 2569"}},
      {{"stella1", 6}, {"stella2", 5}},
      {{"n2", {"0812345678", "0698765432"}}},
      {{"texts", {{{"id", 109852}, {"name", "ดวง"}}, {{"id", -3}, {"name", ""}}}}},
      {{"error", false}, {"Token", "0123456789abcdef0123456789abcdef"}, {"version", "110"}},
      {{"quotes", "say \"hi\" \\ back/slash"}, {"controls", std::string("\x01\b\f\n\r\t\x1f\x7f", 8)}},
      {{"big", 18446744073709551615ull}, {"small", INT64_MIN}, {"none", nullptr}, {"half", 0.5}},
      {{"emoji", "\xF0\x9F\x8C\x99 \xE2\x82\xAC \xC3\xA9 \xE0\xB8\x81 \xED\x9F\xBF \xEF\xBF\xBD"}},
      {{"nested", {{"a", {{"b", {1, 2, {{"c", true}}}}}}}}},
  };
  for (const json& value : cases) {
    const std::string ours = toJsonText(value);
    EXPECT_EQ(ours, value.dump(-1, ' ', false, json::error_handler_t::strict)) << ours;
    EXPECT_EQ(json::parse(ours), value) << ours;
  }
}

TEST(JsonWriter, BytesThatAreNoUtf8BecomeTheReplacementCharacter) {
  const std::string kReplacement = "\xEF\xBF\xBD";
  const std::pair<std::string, std::string> cases[] = {
      {"a\xFF"
       "b",
       "a" + kReplacement + "b"},
      {"\xC3", kReplacement},                                        // cut short at the end
      {"\xE0\xB8", kReplacement + kReplacement},                     // cut short, both bytes
      {"\xE0\x80\x80", kReplacement + kReplacement + kReplacement},  // overlong
      {"\xC0\xAF", kReplacement + kReplacement},                     // overlong slash
      {"\xED\xA0\x80", kReplacement + kReplacement + kReplacement},  // a surrogate
      {"\xF4\x90\x80\x80", kReplacement + kReplacement + kReplacement + kReplacement},  // past U+10FFFF
      {"\x80\xBF", kReplacement + kReplacement},  // continuation bytes alone
      {"ก\xE0\xB8ข", "ก" + kReplacement + kReplacement + "ข"},
  };
  for (const auto& [input, decoded] : cases) {
    std::string out;
    appendJsonString(out, input);
    const json parsed = json::parse(out);  // strict: throws on anything that is no UTF-8
    EXPECT_EQ(parsed.get<std::string>(), decoded) << out;
  }
}

}  // namespace
}  // namespace service
