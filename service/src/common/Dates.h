#pragma once
// Gregorian dates as the wire carries them ("1990-1-5", "1990-01-01T00:00:00"), day counts, the
// server's local calendar day, and Thai date texts with the Buddhist-era year.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace service {

struct CivilDate {
  int year = 0;
  int month = 0;  // 1..12
  int day = 0;    // 1..31
  friend bool operator==(const CivilDate&, const CivilDate&) = default;
};

struct CivilDateTime {
  CivilDate date;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

// Birth dates the readings accept; outside this range the calendars are not worth trusting.
constexpr int kMinYear = 1800;
constexpr int kMaxYear = 2200;

bool isLeapYear(int year);
int daysInMonth(int year, int month);
bool isRealDate(int year, int month, int day);

// "Y-M-D" with or without leading zeros; nullopt for anything else, an impossible day or a year
// outside [kMinYear, kMaxYear].
std::optional<CivilDate> parseDate(std::string_view text);
// A date as above, optionally followed by "T" (or a space) and "H:M" or "H:M:S".
std::optional<CivilDateTime> parseDateTime(std::string_view text);

// Days since 1970-01-01 (negative before) in the proleptic Gregorian calendar.
std::int64_t daysFromCivil(const CivilDate& date);
CivilDate civilFromDays(std::int64_t days);
// 0 = Sunday .. 6 = Saturday.
int weekdayOf(const CivilDate& date);

// The server's local calendar day and time of day at `unixSeconds`.
CivilDateTime localDateTime(std::int64_t unixSeconds);

// "2026-12-24T09:00".
std::string isoMinutes(const CivilDateTime& value);
// "1990-01-01T00:00:00".
std::string isoSeconds(const CivilDateTime& value);

// Thai month name, 1 = "มกราคม".
std::string_view thaiMonthName(int month);
// "22 ธันวาคม 2569" (Buddhist era = Gregorian + 543).
std::string thaiLongDate(const CivilDate& date);

}  // namespace service
