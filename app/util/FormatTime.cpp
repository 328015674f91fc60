/*
 * Turns date and time fields into display texts, and Thai date texts back into fields. The format
 * methods first send their input through normalized; those that show a date do so by way of parts,
 * which also picks the era and the month name. parseThaiDate uses normalized as its check,
 * accepting a date only if it comes back unchanged. isoDate alone prints the fields as they are
 * given. No state is kept between calls.
 */
#include "util/FormatTime.h"

#include "platform/Services.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <limits>
#include <stdexcept>

namespace {

using i64 = std::int64_t;

// C++ division truncates towards zero, so one is taken off when there is a remainder and the signs
// differ: -1 / 86400 is 0, but the floor is -1.
i64 floorDiv(i64 a, i64 b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}
// For a positive b the result lies in 0 to b - 1, even for a negative a: -1 modulo 12 gives 11.
i64 floorMod(i64 a, i64 b) {
  return a - floorDiv(a, b) * b;
}

// Expects a value from 0 to 99, which normalised fields meet.
void twoDigits(std::string& out, int v) {
  if (v < 10) out.push_back('0');
  out += std::to_string(v);
}

// t keeps the Gregorian year, while year is the one to print. monthName points into the constant
// month tables, so it stays valid however long the struct is kept.
struct Parts {
  DateTime t;
  int year;                    // in the locale's era
  std::string_view monthName;  // in the locale's language
};

Parts parts(const DateTime& in, std::string_view local) {
  Parts p;
  p.t = FormatTime::normalized(in.year, in.month, in.day, in.hour, in.minute, in.second);
  const bool th = FormatTime::isThai(local);
  // Checked before the addition, because signed overflow is undefined. For Thai, 2024 becomes
  // 2567.
  if (th && p.t.year > std::numeric_limits<int>::max() - FormatTime::BUDDHIST_ERA_OFFSET) {
    throw std::out_of_range("FormatTime: year out of range");
  }
  p.year = p.t.year + (th ? FormatTime::BUDDHIST_ERA_OFFSET : 0);
  // The index is in range only because normalized has already brought the month into 1 to 12.
  p.monthName = (th ? FormatTime::Month_TH : FormatTime::Month_EN)[p.t.month - 1];
  return p;
}

}  // namespace

// Works in 64 bits so that extreme int fields cannot overflow on the way. Example: year 2023,
// month 14, day 0, 25:00:00. The 90000 seconds give one day and 3600 seconds; month 14 becomes
// February 2024; the day offset is 0 - 1 + 1 = 0, so the result is 1 February 2024, 01:00:00.
DateTime FormatTime::normalized(int y, int m, int d, int hh, int mm, int ss) {
  // Fold the time into whole days first, then months into years, then the days onto the month.
  const i64 secs = i64{hh} * 3600 + i64{mm} * 60 + ss;
  const i64 dayCarry = floorDiv(secs, 86400);
  const i64 secOfDay = floorMod(secs, 86400);
  const i64 months = i64{m} - 1;
  const i64 year = i64{y} + floorDiv(months, 12);
  const i64 month = floorMod(months, 12) + 1;
  // The Gregorian calendar repeats every 400 years (146097 days): fold the year and the day count into
  // one cycle that <chrono>'s calendar covers, and add the cycles back to the year.
  constexpr i64 kCycleDays = 146097;
  // 1990 gives cycle -1, so the sum is done in 2390, which has the same calendar, and the 400
  // years come off again below.
  const i64 yearCycles = floorDiv(year - 2000, 400);
  const i64 dayOffset = i64{d} - 1 + dayCarry;
  const i64 dayCycles = floorDiv(dayOffset, kCycleDays);
  // Starts from the first of the month, which exists in each month, and adds the rest as days. For
  // 31 February 1990 the offset is 30, which lands on 3 March.
  const std::chrono::sys_days first{std::chrono::year(static_cast<int>(year - yearCycles * 400)) /
                                    static_cast<unsigned>(month) / 1};
  const std::chrono::year_month_day ymd{first + std::chrono::days{dayOffset - dayCycles * kCycleDays}};
  const i64 ry = static_cast<int>(ymd.year()) + (yearCycles + dayCycles) * 400;
  if (ry < std::numeric_limits<int>::min() || ry > std::numeric_limits<int>::max()) {
    throw std::out_of_range("FormatTime: year out of range");
  }
  return DateTime{static_cast<int>(ry),
                  static_cast<int>(static_cast<unsigned>(ymd.month())),
                  static_cast<int>(static_cast<unsigned>(ymd.day())),
                  static_cast<int>(secOfDay / 3600),
                  static_cast<int>(secOfDay / 60 % 60),
                  static_cast<int>(secOfDay % 60)};
}

DateTime FormatTime::now() {
  return localTime(platform::wallNow());
}

DateTime FormatTime::localTime(std::chrono::system_clock::time_point when) {
  const std::time_t t = std::chrono::system_clock::to_time_t(when);
  std::tm tm{};
  localtime_r(&t, &tm);
  // tm counts years from 1900 and months from 0.
  return DateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

// Matches exactly two letters: a longer tag such as "th-TH" counts as not Thai and gets English
// names and Gregorian years.
bool FormatTime::isThai(std::string_view local) {
  return local.size() == 2 && (local[0] == 't' || local[0] == 'T') && (local[1] == 'h' || local[1] == 'H');
}

std::string FormatTime::formatYYYYMonth(const DateTime& t, std::string_view local) {
  const Parts p = parts(t, local);
  std::string out = std::to_string(p.year);
  out.push_back(' ');
  out += p.monthName;
  return out;
}

std::string FormatTime::formatYYYYMonthDD(const DateTime& t, std::string_view local) {
  const Parts p = parts(t, local);
  std::string out = std::to_string(p.year);
  out.push_back(' ');
  out += p.monthName;
  out.push_back(' ');
  twoDigits(out, p.t.day);
  return out;
}

// 5 March 2024 gives "2024-03-05", or "2567-03-05" for Thai. Unlike isoDate, this normalises its
// input and does not pad the year.
std::string FormatTime::formatYYYYMMDD(const DateTime& t, std::string_view local) {
  const Parts p = parts(t, local);
  std::string out = std::to_string(p.year);
  out.push_back('-');
  twoDigits(out, p.t.month);
  out.push_back('-');
  twoDigits(out, p.t.day);
  return out;
}

std::string FormatTime::formatDDMMYYYY(const DateTime& t, std::string_view local) {
  const Parts p = parts(t, local);
  std::string out;
  twoDigits(out, p.t.day);
  out.push_back('/');
  twoDigits(out, p.t.month);
  out.push_back('/');
  out += std::to_string(p.year);
  return out;
}

std::string FormatTime::formatDDMonthYYYY(const DateTime& t, std::string_view local) {
  const Parts p = parts(t, local);
  std::string out;
  twoDigits(out, p.t.day);
  out.push_back(' ');
  out += p.monthName;
  out.push_back(' ');
  out += std::to_string(p.year);
  return out;
}

// The day is not padded: "5 March 2024" in English, where formatDDMonthYYYY gives "05 March 2024".
std::string FormatTime::formatDMonthYYYY(const DateTime& t, std::string_view local) {
  const Parts p = parts(t, local);
  std::string out = std::to_string(p.t.day);
  out.push_back(' ');
  out += p.monthName;
  out.push_back(' ');
  out += std::to_string(p.year);
  return out;
}

// Seconds are carried but never rounded: 10:59:60 gives "11:00", 10:59:59 gives "10:59".
std::string FormatTime::formatHHMM(const DateTime& t) {
  const DateTime n = normalized(t.year, t.month, t.day, t.hour, t.minute, t.second);
  std::string out;
  twoDigits(out, n.hour);
  out.push_back(':');
  twoDigits(out, n.minute);
  return out;
}

// A carry past midnight wraps the time and the day is dropped: 23:59:60 gives "00:00:00".
std::string FormatTime::formatHHMMSS(const DateTime& t) {
  const DateTime n = normalized(t.year, t.month, t.day, t.hour, t.minute, t.second);
  std::string out;
  twoDigits(out, n.hour);
  out.push_back(':');
  twoDigits(out, n.minute);
  out.push_back(':');
  twoDigits(out, n.second);
  return out;
}

std::optional<DateTime> FormatTime::parseThaiDate(std::string_view text) {
  // Each call consumes a word from the local view, so the order of the calls below is the order of
  // the text. At the end of the text it returns an empty word.
  auto word = [&text]() -> std::string_view {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    const std::size_t end = std::min(text.find(' '), text.size());
    const std::string_view w = text.substr(0, end);
    text.remove_prefix(end);
    return w;
  };
  auto number = [](std::string_view w) -> std::optional<int> {
    // Four digits at most keeps n within 9999, so it cannot overflow; signs are refused as
    // non-digits.
    if (w.empty() || w.size() > 4) return std::nullopt;
    int n = 0;
    for (const char c : w) {
      if (c < '0' || c > '9') return std::nullopt;
      n = n * 10 + (c - '0');
    }
    return n;
  };
  const std::optional<int> day = number(word());
  const std::string_view monthName = word();
  const std::optional<int> year = number(word());
  // The fourth word must be empty, which refuses trailing text but allows trailing spaces.
  if (!day || !year || !word().empty()) return std::nullopt;
  // February's plain form ends in THANTHAKHAT where the display form has U+F70E.
  constexpr std::string_view kFebruaryPlain = "กุมภาพันธ์";
  int month = 0;
  for (std::size_t i = 0; i < Month_TH.size(); ++i)
    if (monthName == Month_TH[i] || (i == 1 && monthName == kFebruaryPlain)) month = static_cast<int>(i) + 1;
  if (month == 0) return std::nullopt;
  const int gregorian = *year - BUDDHIST_ERA_OFFSET;
  // The earliest year accepted is 544 of the Buddhist era, which is year 1.
  if (gregorian < 1) return std::nullopt;
  const DateTime date = normalized(gregorian, month, *day);
  // 31 February comes back as 3 March and is refused. The year needs no comparison: a normalised
  // day is at most 31, so a larger one can never match.
  if (date.month != month || date.day != *day) return std::nullopt;
  return date;
}

// The fields are not normalised here, so a caller with overflowing values has to call normalized
// first.
std::string FormatTime::isoDate(const DateTime& t) {
  char out[16];
  std::snprintf(out, sizeof out, "%04d-%02d-%02d", t.year, t.month, t.day);
  return out;
}
