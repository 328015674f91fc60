#pragma once
// What the app remembers of its member beyond the registration record: the last number read, the last
// reading of each kind with the day it was read (shown when the service cannot be reached), the school
// and sign of the last daily reading and the time of the daily reminder. Kept under keys of their own in the
// profile's store, beside the registration's eight keys, which it never touches. A stored entry that
// cannot be read is dropped, never trusted.

#include "platform/KeyValueStore.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>

class MemberMemory {
 public:
  // A reading as it was shown: the day it was read ("2026-12-26") and its text (presentation form for
  // the service's own text, as it came: the screens shape it for display).
  struct Reading {
    std::string date;
    std::string text;
  };
  struct Couple {
    std::string date;
    std::string dob1, dob2;  // as the date picker reports them ("1990-3-5")
    std::string stella1, stella2;
    std::string text1, text2, text3;
  };
  struct ClockTime {
    int hour = 9, minute = 0;
    friend bool operator==(const ClockTime&, const ClockTime&) = default;
  };

  static constexpr const char* kLastNumber = "lastnumber";
  static constexpr const char* kLastDaily = "lastdaily";
  static constexpr const char* kReminder = "remindertime";
  static constexpr const char* kNumberReading = "reading.number";
  static constexpr const char* kCoupleReading = "reading.couple";
  // Followed by fid "." sign index.
  static constexpr const char* kDailyPrefix = "reading.daily.";

  // Keeps its entries in the profile's store (none: nothing is kept).
  explicit MemberMemory(platform::KeyValueStore* store);
  ~MemberMemory();
  MemberMemory(const MemberMemory&) = delete;
  MemberMemory& operator=(const MemberMemory&) = delete;

  // "" when none was read yet.
  std::string lastNumber() const;
  void keepLastNumber(const std::string& number);
  // The school (fid 1, 2 or 3) and sign of the last daily reading shown; none before the first.
  std::optional<std::pair<int, int>> lastDaily() const;
  void keepLastDaily(std::pair<int, int> fidAndSign);

  std::optional<Reading> daily(int fid, int sign);
  // Also makes it the last daily reading.
  void keepDaily(int fid, int sign, const Reading& reading);
  // The verdict last read, when it was read for this number.
  std::optional<Reading> number(const std::string& number);
  void keepNumber(const std::string& number, const Reading& reading);
  // The couple last read, when it was read for these two dates.
  std::optional<Couple> couple(const std::string& dob1, const std::string& dob2);
  void keepCouple(const Couple& couple);
  // Whether any reading is kept (what the app can show without the service).
  bool hasReadings() const;

  std::optional<ClockTime> reminder();
  void keepReminder(ClockTime time);

  // Drops everything above; the registration stays. The store's error when it refused.
  std::optional<platform::StoreError> forget();

  static bool isDate(const std::string& text);

 private:
  std::optional<std::string> text(const std::string& key) const;
  void keep(const std::string& key, const std::string& value);
  void drop(const std::string& key);

  platform::KeyValueStore* store_;
};
