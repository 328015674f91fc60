/*
 * Turns date and time texts into plain integer structs and back, with std::chrono doing the
 * calendar arithmetic. parseDate and parseDateTime share readDate, which moves a cursor through
 * the text with readNumber and expect and leaves it after the day, so the caller decides whether
 * further text is an error. Range and calendar checks happen while parsing; the day-count
 * conversions and the ISO formatters take their fields as given.
 */
#include "common/Dates.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace service {
namespace {

// Reads 1..maxDigits decimal digits at `pos`; nullopt when there are none or too many.
std::optional<int> readNumber(std::string_view text, std::size_t& pos, std::size_t maxDigits) {
  const std::size_t start = pos;
  int value = 0;
  while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
    // Stops on the digit after the last permitted one: with maxDigits 4, "12345" fails at the 5.
    // The cap also keeps value far below int overflow.
    if (pos - start == maxDigits) return std::nullopt;
    value = value * 10 + (text[pos] - '0');
    ++pos;
  }
  if (pos == start) return std::nullopt;
  return value;
}

// Leaves pos untouched on a mismatch, which lets parseDateTime try 'T' and then a space at the
// same place.
bool expect(std::string_view text, std::size_t& pos, char c) {
  if (pos < text.size() && text[pos] == c) {
    ++pos;
    return true;
  }
  return false;
}

std::optional<CivilDate> readDate(std::string_view text, std::size_t& pos) {
  const auto y = readNumber(text, pos, 4);
  if (!y || !expect(text, pos, '-')) return std::nullopt;
  const auto m = readNumber(text, pos, 2);
  if (!m || !expect(text, pos, '-')) return std::nullopt;
  const auto d = readNumber(text, pos, 2);
  if (!d) return std::nullopt;
  if (*y < kMinYear || *y > kMaxYear || !isRealDate(*y, *m, *d)) return std::nullopt;
  return CivilDate{*y, *m, *d};
}

constexpr std::array<std::string_view, 12> kThaiMonths = {"มกราคม",  "กุมภาพันธ์", "มีนาคม",    "เมษายน",
                                                          "พฤษภาคม", "มิถุนายน",  "กรกฎาคม",  "สิงหาคม",
                                                          "กันยายน",  "ตุลาคม",   "พฤศจิกายน", "ธันวาคม"};

}  // namespace

bool isLeapYear(int year) {
  return std::chrono::year(year).is_leap();
}

int daysInMonth(int year, int month) {
  if (month < 1 || month > 12) return 0;
  // Combining the year with last applies the leap rule: February gives 28 in 1900 and 29 in 2000.
  const std::chrono::year_month_day_last last{std::chrono::year(year) / std::chrono::month(month) /
                                              std::chrono::last};
  return static_cast<int>(static_cast<unsigned>(last.day()));
}

bool isRealDate(int year, int month, int day) {
  return month >= 1 && month <= 12 && day >= 1 && day <= daysInMonth(year, month);
}

std::optional<CivilDate> parseDate(std::string_view text) {
  std::size_t pos = 0;
  auto date = readDate(text, pos);
  // Text after a valid date is refused, so "1990-1-5T08:00" fails here while parseDateTime accepts
  // it.
  if (!date || pos != text.size()) return std::nullopt;
  return date;
}

std::optional<CivilDateTime> parseDateTime(std::string_view text) {
  std::size_t pos = 0;
  const auto date = readDate(text, pos);
  if (!date) return std::nullopt;
  CivilDateTime out{*date, 0, 0, 0};
  if (pos == text.size()) return out;
  if (!expect(text, pos, 'T') && !expect(text, pos, ' ')) return std::nullopt;
  const auto h = readNumber(text, pos, 2);
  if (!h || !expect(text, pos, ':')) return std::nullopt;
  const auto m = readNumber(text, pos, 2);
  if (!m) return std::nullopt;
  // Starting from 0 makes the seconds optional: "09:30" keeps 0, while "09:30:" makes readNumber
  // return nullopt and the whole text fails.
  std::optional<int> s = 0;
  if (expect(text, pos, ':')) s = readNumber(text, pos, 2);
  if (!s || pos != text.size() || *h > 23 || *m > 59 || *s > 59) return std::nullopt;
  out.hour = *h;
  out.minute = *m;
  out.second = *s;
  return out;
}

std::int64_t daysFromCivil(const CivilDate& date) {
  // The month must be 1..12. A day beyond the month's end carries over, so 31 April counts as 1
  // May.
  const std::chrono::sys_days d{std::chrono::year(date.year) / date.month / date.day};
  return d.time_since_epoch().count();
}

CivilDate civilFromDays(std::int64_t days) {
  const std::chrono::year_month_day ymd{std::chrono::sys_days{std::chrono::days{days}}};
  return CivilDate{static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
                   static_cast<int>(static_cast<unsigned>(ymd.day()))};
}

int weekdayOf(const CivilDate& date) {
  const std::chrono::weekday w{std::chrono::sys_days{std::chrono::year(date.year) / date.month / date.day}};
  return static_cast<int>(w.c_encoding());
}

CivilDateTime localDateTime(std::int64_t unixSeconds) {
  const std::time_t t = static_cast<std::time_t>(unixSeconds);
  std::tm tm{};
  // Writes into the local tm, so threads do not share a result buffer. Its year counts from 1900
  // and its month from 0, hence 126 and 11 become 2026 and 12.
  localtime_r(&t, &tm);
  return CivilDateTime{{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday}, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

std::string isoMinutes(const CivilDateTime& v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d", v.date.year, v.date.month, v.date.day, v.hour,
                v.minute);
  return buf;
}

std::string isoSeconds(const CivilDateTime& v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", v.date.year, v.date.month, v.date.day,
                v.hour, v.minute, v.second);
  return buf;
}

std::string_view thaiMonthName(int month) {
  // The check keeps the table index in bounds; with the empty name thaiLongDate leaves two spaces
  // between day and year.
  if (month < 1 || month > 12) return {};
  return kThaiMonths[static_cast<std::size_t>(month - 1)];
}

std::string thaiLongDate(const CivilDate& date) {
  std::string out = std::to_string(date.day);
  out += ' ';
  out += thaiMonthName(date.month);
  out += ' ';
  out += std::to_string(date.year + 543);
  return out;
}

}  // namespace service
