/*
 * Keeps a member's last number, last choice of daily reading, readings and reminder time as text
 * in a key-value store, and checks each entry again when it is read back. Readings are written as
 * JSON objects, the smaller values as plain text. The keep methods ignore arguments that fail
 * their checks, so what they write passes the checks of the matching getter. The getters for
 * readings and the reminder delete an entry that fails, which is why they are not const;
 * lastNumber() and lastDaily() merely report nothing. Without a store, reads find nothing and
 * writes do nothing.
 */
#include "manager/MemberMemory.h"

#include "core/Log.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <cstdio>
#include <variant>

namespace {

using nlohmann::json;

std::string dailyKey(int fid, int sign) {
  return std::string(MemberMemory::kDailyPrefix) + std::to_string(fid) + "." + std::to_string(sign);
}

// Exactly ten digits. The cast matters because std::isdigit is undefined for negative char values,
// which bytes outside ASCII can be.
bool isNumberText(const std::string& text) {
  if (text.size() != 10) return false;
  for (const char c : text)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// The text under `name` of an object, or none when it is missing or not a text.
std::optional<std::string> field(const json& object, const char* name) {
  const auto it = object.find(name);
  // A value of another type, such as a JSON number, counts as missing, since get<std::string>()
  // would throw on it.
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::optional<json> parsedObject(const std::string& text) {
  // The false turns parse exceptions off: malformed text gives a discarded value instead. Arrays
  // and bare values parse but are refused as well.
  json value = json::parse(text, nullptr, false);
  if (value.is_discarded() || !value.is_object()) return std::nullopt;
  return value;
}

}  // namespace

MemberMemory::MemberMemory(platform::KeyValueStore* store) : store_(store) {}

MemberMemory::~MemberMemory() = default;

bool MemberMemory::isDate(const std::string& text) {
  // YYYY-MM-DD, digits where digits belong.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (i != 4 && i != 7 && !std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  // Only digits are left at these positions, so std::stoi cannot throw. The day range is the same
  // for every month.
  const int month = std::stoi(text.substr(5, 2));
  const int day = std::stoi(text.substr(8, 2));
  return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

// An entry that holds something other than a string reads as absent, so the getters return before
// they reach drop().
std::optional<std::string> MemberMemory::text(const std::string& key) const {
  if (!store_) return std::nullopt;
  const std::optional<platform::StoreValue> value = store_->get(key);
  if (!value) return std::nullopt;
  if (const std::string* s = std::get_if<std::string>(&*value)) return *s;
  return std::nullopt;
}

// A failed write is only logged; callers are not told, and whatever they do next still happens.
void MemberMemory::keep(const std::string& key, const std::string& value) {
  if (!store_) return;
  if (auto error = store_->set(key, value))
    core::debugLog("MemberMemory: cannot keep " + key + ": " + error->message);
}

void MemberMemory::drop(const std::string& key) {
  core::debugLog("MemberMemory: dropping the unreadable " + key);
  // The result is ignored on purpose: if the removal fails, the next read finds the bad entry and
  // tries again.
  if (store_) (void)store_->remove(key);
}

std::string MemberMemory::lastNumber() const {
  const std::optional<std::string> number = text(kLastNumber);
  return number && isNumberText(*number) ? *number : std::string();
}

void MemberMemory::keepLastNumber(const std::string& number) {
  if (isNumberText(number)) keep(kLastNumber, number);
}

std::optional<std::pair<int, int>> MemberMemory::lastDaily() const {
  // "F.S": fid 1 to 3, a sign of its wheel.
  const std::optional<std::string> t = text(kLastDaily);
  // Three or four characters leave one or two digits for the sign, so the sum below cannot
  // overflow.
  if (!t || t->size() < 3 || t->size() > 4 || (*t)[1] != '.') return std::nullopt;
  // A character that is not a digit lands outside 1 to 3 and is refused by the next check.
  const int fid = (*t)[0] - '0';
  if (fid < 1 || fid > 3) return std::nullopt;
  int sign = 0;
  for (std::size_t i = 2; i < t->size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>((*t)[i]))) return std::nullopt;
    sign = sign * 10 + ((*t)[i] - '0');
  }
  // Fid 1 has signs 0 to 11, the others 0 to 6: "1.11" gives {1, 11}, while "2.7" is refused.
  // keepLastDaily() and keepDaily() repeat this limit, so the three must change together.
  if (sign >= (fid == 1 ? 12 : 7)) return std::nullopt;
  return std::pair{fid, sign};
}

void MemberMemory::keepLastDaily(std::pair<int, int> fidAndSign) {
  const auto [fid, sign] = fidAndSign;
  if (fid < 1 || fid > 3 || sign < 0 || sign >= (fid == 1 ? 12 : 7)) return;
  keep(kLastDaily, std::to_string(fid) + "." + std::to_string(sign));
}

// The arguments are not range checked: keepDaily() writes no entry for a pair out of range, so
// such a pair is normally just not found.
std::optional<MemberMemory::Reading> MemberMemory::daily(int fid, int sign) {
  const std::string key = dailyKey(fid, sign);
  const std::optional<std::string> stored = text(key);
  if (!stored) return std::nullopt;
  if (const std::optional<json> object = parsedObject(*stored)) {
    const auto date = field(*object, "date");
    const auto reading = field(*object, "text");
    if (date && isDate(*date) && reading && !reading->empty()) return Reading{*date, *reading};
  }
  // Reached by every failure above: text that is not a JSON object, a missing field, a bad date or
  // an empty reading.
  drop(key);
  return std::nullopt;
}

void MemberMemory::keepDaily(int fid, int sign, const Reading& reading) {
  if (!isDate(reading.date) || reading.text.empty()) return;
  // Checked before either write, so a refused pair leaves both the reading and the last daily
  // choice as they were.
  if (fid < 1 || fid > 3 || sign < 0 || sign >= (fid == 1 ? 12 : 7)) return;
  keep(dailyKey(fid, sign), json{{"date", reading.date}, {"text", reading.text}}.dump());
  keepLastDaily({fid, sign});
}

std::optional<MemberMemory::Reading> MemberMemory::number(const std::string& number) {
  const std::optional<std::string> stored = text(kNumberReading);
  if (!stored) return std::nullopt;
  if (const std::optional<json> object = parsedObject(*stored)) {
    const auto kept = field(*object, "number");
    const auto date = field(*object, "date");
    const auto reading = field(*object, "text");
    // An empty reading text passes here and in keepNumber(), unlike in daily().
    if (kept && isNumberText(*kept) && date && isDate(*date) && reading) {
      // The entry is sound but belongs to another number, so it stays in the store instead of
      // being dropped.
      if (*kept != number) return std::nullopt;
      return Reading{*date, *reading};
    }
  }
  drop(kNumberReading);
  return std::nullopt;
}

void MemberMemory::keepNumber(const std::string& number, const Reading& reading) {
  if (!isNumberText(number) || !isDate(reading.date)) return;
  keep(kNumberReading, json{{"number", number}, {"date", reading.date}, {"text", reading.text}}.dump());
}

std::optional<MemberMemory::Couple> MemberMemory::couple(const std::string& dob1, const std::string& dob2) {
  const std::optional<std::string> stored = text(kCoupleReading);
  if (!stored) return std::nullopt;
  if (const std::optional<json> object = parsedObject(*stored)) {
    Couple c;
    bool whole = true;
    // Pairs each JSON name with the member it fills and stops at the first one missing. Writing
    // out std::pair once gives the list its element type; the later entries rely on it. A new
    // field must be added here and in keepCouple().
    for (auto [name, target] : {std::pair{"date", &c.date},
                                {"dob1", &c.dob1},
                                {"dob2", &c.dob2},
                                {"stella1", &c.stella1},
                                {"stella2", &c.stella2},
                                {"text1", &c.text1},
                                {"text2", &c.text2},
                                {"text3", &c.text3}}) {
      const auto value = field(*object, name);
      if (!value) {
        whole = false;
        break;
      }
      *target = *value;
    }
    // The stella and text fields may be empty; only the date and the two birth dates must hold
    // something.
    if (whole && isDate(c.date) && !c.dob1.empty() && !c.dob2.empty()) {
      // Compared as text and in order: a couple kept for A and B is not found for B and A. The
      // entry stays, as it is intact.
      if (c.dob1 != dob1 || c.dob2 != dob2) return std::nullopt;
      return c;
    }
  }
  drop(kCoupleReading);
  return std::nullopt;
}

void MemberMemory::keepCouple(const Couple& c) {
  if (!isDate(c.date) || c.dob1.empty() || c.dob2.empty()) return;
  keep(kCoupleReading, json{{"date", c.date},
                            {"dob1", c.dob1},
                            {"dob2", c.dob2},
                            {"stella1", c.stella1},
                            {"stella2", c.stella2},
                            {"text1", c.text1},
                            {"text2", c.text2},
                            {"text3", c.text3}}
                           .dump());
}

bool MemberMemory::hasReadings() const {
  if (!store_) return false;
  for (const std::string& key : store_->keys())
    if (key.rfind("reading.", 0) == 0) return true;
  return false;
}

std::optional<MemberMemory::ClockTime> MemberMemory::reminder() {
  const std::optional<std::string> stored = text(kReminder);
  if (!stored) return std::nullopt;
  // "HH:MM"
  const std::string& t = *stored;
  // All four digits are checked first, so std::stoi cannot throw and no part can be negative.
  // "24:00" has the right form but fails the range check and is dropped.
  if (t.size() == 5 && t[2] == ':' && std::isdigit(static_cast<unsigned char>(t[0])) &&
      std::isdigit(static_cast<unsigned char>(t[1])) && std::isdigit(static_cast<unsigned char>(t[3])) &&
      std::isdigit(static_cast<unsigned char>(t[4]))) {
    const ClockTime time{std::stoi(t.substr(0, 2)), std::stoi(t.substr(3, 2))};
    if (time.hour < 24 && time.minute < 60) return time;
  }
  drop(kReminder);
  return std::nullopt;
}

void MemberMemory::keepReminder(ClockTime time) {
  if (time.hour < 0 || time.hour > 23 || time.minute < 0 || time.minute > 59) return;
  // Five characters and the terminator. The range check above keeps both parts to two digits, and
  // the padding gives the form reminder() insists on: 9 and 5 become "09:05".
  char text[6];
  std::snprintf(text, sizeof text, "%02d:%02d", time.hour, time.minute);
  keep(kReminder, text);
}

std::optional<platform::StoreError> MemberMemory::forget() {
  if (!store_) return std::nullopt;
  for (const std::string& key : store_->keys()) {
    const bool ours =
        key == kLastNumber || key == kLastDaily || key == kReminder || key.rfind("reading.", 0) == 0;
    if (!ours) continue;
    // Stops at the first refusal; entries removed before it stay removed, so a failed call can
    // leave part of the memory behind.
    if (auto error = store_->remove(key)) return error;
  }
  return std::nullopt;
}
