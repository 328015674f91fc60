#include "readings/Zodiac.h"

#include <unicode/calendar.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <array>
#include <memory>
#include <stdexcept>

namespace service {
namespace {

constexpr std::array<std::string_view, 12> kAnimals = {"ชวด",   "ฉลู",   "ขาล", "เถาะ", "มะโรง", "มะเส็ง",
                                                       "มะเมีย", "มะแม", "วอก", "ระกา", "จอ",    "กุน"};
constexpr std::array<std::string_view, 12> kSunSigns = {"ราศีเมษ", "ราศีพฤษภ", "ราศีเมถุน", "ราศีกรกฎ",
                                                        "ราศีสิงห์", "ราศีกันย์",  "ราศีตุลย์",  "ราศีพิจิก",
                                                        "ราศีธนู",  "ราศีมังกร", "ราศีกุมภ์",  "ราศีมีน"};

// A Calendar object is not safe to share between threads; each worker keeps its own.
icu::Calendar& chineseCalendar() {
  thread_local std::unique_ptr<icu::Calendar> calendar;
  if (!calendar) {
    UErrorCode status = U_ZERO_ERROR;
    calendar.reset(icu::Calendar::createInstance(icu::TimeZone::createTimeZone("UTC"),
                                                 icu::Locale("th_TH@calendar=chinese"), status));
    if (U_FAILURE(status) || !calendar) {
      calendar.reset();
      throw std::runtime_error(std::string("ICU Chinese calendar unavailable: ") + u_errorName(status));
    }
  }
  return *calendar;
}

}  // namespace

std::optional<ZodiacBoundary> parseZodiacBoundary(std::string_view text) {
  if (text == "chinese-new-year") return ZodiacBoundary::ChineseNewYear;
  if (text == "january-1") return ZodiacBoundary::January1;
  return std::nullopt;
}

std::string_view zodiacBoundaryName(ZodiacBoundary boundary) {
  return boundary == ZodiacBoundary::January1 ? "january-1" : "chinese-new-year";
}

int chineseAnimal(const CivilDate& date, ZodiacBoundary boundary) {
  if (boundary == ZodiacBoundary::January1) {
    // 1984 was a Rat year.
    return static_cast<int>(((date.year - 1984) % 12 + 12) % 12);
  }
  // Noon UTC of the Gregorian day: far from any day edge in the calendar's own arithmetic.
  const double noonMs = (static_cast<double>(daysFromCivil(date)) * 86400.0 + 12 * 3600.0) * 1000.0;
  icu::Calendar& calendar = chineseCalendar();
  UErrorCode status = U_ZERO_ERROR;
  calendar.setTime(noonMs, status);
  const int cycleYear = calendar.get(UCAL_YEAR, status);  // 1..60 within the sexagenary cycle
  if (U_FAILURE(status)) throw std::runtime_error(std::string("ICU calendar: ") + u_errorName(status));
  // Year 1 of every cycle is a Rat year.
  return ((cycleYear - 1) % 12 + 12) % 12;
}

std::string_view animalThaiName(int animal) {
  return animal >= 0 && animal < 12 ? kAnimals[static_cast<std::size_t>(animal)] : std::string_view{};
}

int sunSign(int month, int day) {
  // First day of each sign, by month of its start: Capricorn starts 22 December, and so on.
  static constexpr int kStartDay[12] = {20, 19, 21, 20, 21, 21, 23, 23, 23, 23, 22, 22};
  // Sign that a month begins in (before its start day): January is still Capricorn (9).
  static constexpr int kSignBefore[12] = {9, 10, 11, 0, 1, 2, 3, 4, 5, 6, 7, 8};
  const int m = month - 1;
  return day >= kStartDay[m] ? (kSignBefore[m] + 1) % 12 : kSignBefore[m];
}

std::string_view sunSignThaiName(int sign) {
  return sign >= 0 && sign < 12 ? kSunSigns[static_cast<std::size_t>(sign)] : std::string_view{};
}

}  // namespace service
