#include "util/FormatTime.h"

#include <cstdint>
#include <ctime>
#include <limits>
#include <stdexcept>

namespace {

using i64 = std::int64_t;

i64 floorDiv(i64 a, i64 b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}
i64 floorMod(i64 a, i64 b) {
  return a - floorDiv(a, b) * b;
}

// Days since 1970-01-01 of a proleptic Gregorian date (month 1..12), and back.
i64 daysFromCivil(i64 y, i64 m, i64 d) {
  y -= m <= 2;
  const i64 era = floorDiv(y, 400);
  const i64 yoe = y - era * 400;
  const i64 doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const i64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void civilFromDays(i64 z, i64& y, i64& m, i64& d) {
  z += 719468;
  const i64 era = floorDiv(z, 146097);
  const i64 doe = z - era * 146097;
  const i64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const i64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const i64 mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = yoe + era * 400 + (m <= 2);
}

void twoDigits(std::string& out, int v) {
  if (v < 10) out.push_back('0');
  out += std::to_string(v);
}

struct Parts {
  DateTime t;
  int year;                    // in the locale's era
  std::string_view monthName;  // in the locale's language
};

Parts parts(const DateTime& in, std::string_view local) {
  Parts p;
  p.t = FormatTime::normalized(in.year, in.month, in.day, in.hour, in.minute, in.second);
  const bool th = FormatTime::isThai(local);
  if (th && p.t.year > std::numeric_limits<int>::max() - FormatTime::BUDDHIST_ERA_OFFSET) {
    throw std::out_of_range("FormatTime: year out of range");
  }
  p.year = p.t.year + (th ? FormatTime::BUDDHIST_ERA_OFFSET : 0);
  p.monthName = (th ? FormatTime::Month_TH : FormatTime::Month_EN)[p.t.month - 1];
  return p;
}

}  // namespace

DateTime FormatTime::normalized(int y, int m, int d, int hh, int mm, int ss) {
  // Fold the time into whole days first, then months into years, then the days onto the month.
  const i64 secs = i64{hh} * 3600 + i64{mm} * 60 + ss;
  const i64 dayCarry = floorDiv(secs, 86400);
  const i64 secOfDay = floorMod(secs, 86400);
  const i64 months = i64{m} - 1;
  const i64 year = i64{y} + floorDiv(months, 12);
  const i64 month = floorMod(months, 12) + 1;
  const i64 days = daysFromCivil(year, month, 1) + (i64{d} - 1) + dayCarry;
  i64 ry, rm, rd;
  civilFromDays(days, ry, rm, rd);
  if (ry < std::numeric_limits<int>::min() || ry > std::numeric_limits<int>::max()) {
    throw std::out_of_range("FormatTime: year out of range");
  }
  return DateTime{static_cast<int>(ry),
                  static_cast<int>(rm),
                  static_cast<int>(rd),
                  static_cast<int>(secOfDay / 3600),
                  static_cast<int>(secOfDay / 60 % 60),
                  static_cast<int>(secOfDay % 60)};
}

namespace {
std::function<DateTime()>& nowSource() {
  static std::function<DateTime()> source;
  return source;
}
}  // namespace

DateTime FormatTime::localTime(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  return DateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

DateTime FormatTime::now() {
  if (const auto& source = nowSource()) return source();
  return localTime(std::time(nullptr));
}

void FormatTime::setNowSource(std::function<DateTime()> source) { nowSource() = std::move(source); }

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

std::string FormatTime::formatDMonthYYYY(const DateTime& t, std::string_view local) {
  const Parts p = parts(t, local);
  std::string out = std::to_string(p.t.day);
  out.push_back(' ');
  out += p.monthName;
  out.push_back(' ');
  out += std::to_string(p.year);
  return out;
}

std::string FormatTime::formatHHMM(const DateTime& t) {
  const DateTime n = normalized(t.year, t.month, t.day, t.hour, t.minute, t.second);
  std::string out;
  twoDigits(out, n.hour);
  out.push_back(':');
  twoDigits(out, n.minute);
  return out;
}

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
