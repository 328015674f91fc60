#pragma once
// Date and time display texts: Thai month names with Buddhist-era years, or English month names with
// Gregorian years. The locale "th" (any case) picks Thai; every other locale picks English.

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

// A plain local date and time of day; the year is Gregorian and months run from 1 to 12.
struct DateTime {
  int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;

  friend bool operator==(const DateTime&, const DateTime&) = default;
};

class FormatTime {
 public:
  // January to December. February ends in the presentation form U+F70E that the display font expects.
  static constexpr std::array<std::string_view, 12> Month_TH = {
      "มกราคม",  "กุมภาพันธ\uF70E", "มีนาคม",  "เมษายน", "พฤษภาคม",  "มิถุนายน",
      "กรกฎาคม", "สิงหาคม",        "กันยายน", "ตุลาคม",  "พฤศจิกายน", "ธันวาคม"};
  static constexpr std::array<std::string_view, 12> Month_EN = {
      "January", "February", "March",     "April",   "May",      "June",
      "July",    "August",   "September", "October", "November", "December"};
  static constexpr int BUDDHIST_ERA_OFFSET = 543;

  FormatTime() = delete;

  // Carries overflowing (or negative) fields into the next larger ones the way a calendar does:
  // 31 February 1990 is 3 March 1990, month 13 is January of the next year, day 0 the last of the
  // month before. Throws std::out_of_range when the year leaves the range of int.
  static DateTime normalized(int y, int m, int d, int hh = 0, int mm = 0, int ss = 0);
  // The device's local time, to the second, from the app's clock (platform::services().clock), so the
  // script mode and tests control the date.
  static DateTime now();
  // A calendar moment in local time, to the second.
  static DateTime localTime(std::chrono::system_clock::time_point t);

  // The formats normalise their input first, so any field values give a real date.
  static std::string formatYYYYMonth(const DateTime& t, std::string_view local = "th");
  static std::string formatYYYYMonthDD(const DateTime& t, std::string_view local = "th");
  static std::string formatYYYYMMDD(const DateTime& t, std::string_view local = "en");
  static std::string formatDDMMYYYY(const DateTime& t, std::string_view local = "en");
  static std::string formatDDMonthYYYY(const DateTime& t, std::string_view local = "th");
  static std::string formatDMonthYYYY(const DateTime& t, std::string_view local = "th");
  static std::string formatHHMM(const DateTime& t);
  static std::string formatHHMMSS(const DateTime& t);

  static bool isThai(std::string_view local);

  // Reads a Thai date text back ("1 มกราคม 2533": day, Thai month name in presentation or plain form,
  // Buddhist-era year) as a Gregorian date; none when it is not one (a day the month lacks included).
  static std::optional<DateTime> parseThaiDate(std::string_view text);
  // "2026-12-26" for a date: the form the app keeps dates in.
  static std::string isoDate(const DateTime& t);
};
