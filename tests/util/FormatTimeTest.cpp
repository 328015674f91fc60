/*
 * Checks the texts FormatTime builds from a DateTime, in Thai with Buddhist Era years (Gregorian
 * plus 543) and in English with Gregorian ones. It also covers the calendar carry that the formats
 * share with normalized, including years that no longer fit an int. Expected values are written
 * out in full, so a changed default locale, padding or month name shows up as a plain text
 * difference.
 */
#include "util/FormatTime.h"

#include <gtest/gtest.h>

#include <climits>
#include <ostream>
#include <stdexcept>

// gtest finds this through argument-dependent lookup, so it has to stay in the namespace of
// DateTime, outside the anonymous one below. Fields are printed without padding.
void PrintTo(const DateTime& t, std::ostream* os) {
  *os << t.year << "-" << t.month << "-" << t.day << " " << t.hour << ":" << t.minute << ":" << t.second;
}

namespace {

// Month, day and hour have one digit each, so missing zero padding shows in the results.
const DateTime kJan5{2014, 1, 5, 8, 30, 0};

// The defaults differ: formats with a month name use Thai and give 2014 + 543 = 2557, while the
// all-digit dates keep 2014.
TEST(FormatTime, EveryOperationWithItsDefaultLocale) {
  EXPECT_EQ(FormatTime::formatYYYYMonth(kJan5), "2557 มกราคม");
  EXPECT_EQ(FormatTime::formatYYYYMonthDD(kJan5), "2557 มกราคม 05");
  EXPECT_EQ(FormatTime::formatYYYYMMDD(kJan5), "2014-01-05");
  EXPECT_EQ(FormatTime::formatDDMMYYYY(kJan5), "05/01/2014");
  EXPECT_EQ(FormatTime::formatDDMonthYYYY(kJan5), "05 มกราคม 2557");
  EXPECT_EQ(FormatTime::formatDMonthYYYY(kJan5), "5 มกราคม 2557");
  EXPECT_EQ(FormatTime::formatHHMM(kJan5), "08:30");
  EXPECT_EQ(FormatTime::formatHHMMSS(kJan5), "08:30:00");
}

TEST(FormatTime, LocaleIsThaiInAnyCaseAndEnglishOtherwise) {
  const DateTime jan1{1990, 1, 1};
  EXPECT_EQ(FormatTime::formatDMonthYYYY(jan1), "1 มกราคม 2533");
  EXPECT_EQ(FormatTime::formatDMonthYYYY(jan1, "en"), "1 January 1990");
  EXPECT_EQ(FormatTime::formatDMonthYYYY(jan1, "TH"), "1 มกราคม 2533");
  EXPECT_EQ(FormatTime::formatDMonthYYYY(jan1, "tH"), "1 มกราคม 2533");
  EXPECT_EQ(FormatTime::formatDMonthYYYY(jan1, "fr"), "1 January 1990");
  EXPECT_EQ(FormatTime::formatDMonthYYYY(jan1, ""), "1 January 1990");
  // The whole string has to match: "tha" begins with the Thai code but still gives English, as
  // does an empty locale.
  EXPECT_EQ(FormatTime::formatDMonthYYYY(jan1, "tha"), "1 January 1990");
  EXPECT_EQ(FormatTime::formatYYYYMonth(jan1, "EN"), "1990 January");
  EXPECT_EQ(FormatTime::formatYYYYMMDD({2014, 12, 31}, "th"), "2557-12-31");
  EXPECT_EQ(FormatTime::formatDDMMYYYY({2014, 12, 31}, "Th"), "31/12/2557");
  EXPECT_EQ(FormatTime::formatYYYYMonthDD({2014, 12, 31}, "en"), "2014 December 31");
}

TEST(FormatTime, MonthNames) {
  // February carries the lowered THANTHAKHAT glyph the font expects.
  EXPECT_EQ(FormatTime::formatDDMonthYYYY({2014, 2, 9}), "09 กุมภาพันธ\uF70E 2557");
  // EF 9C 8E is the UTF-8 form of U+F70E, the glyph used above. The array counts from 0, so index
  // 1 is February.
  EXPECT_EQ(FormatTime::Month_TH[1], "กุมภาพันธ\xEF\x9C\x8E");
  EXPECT_EQ(FormatTime::Month_TH[11], "ธันวาคม");
  EXPECT_EQ(FormatTime::formatYYYYMonth({2014, 9, 1}, "en"), "2014 September");
}

TEST(FormatTime, TimesInTwoDigits) {
  EXPECT_EQ(FormatTime::formatHHMMSS({2014, 1, 1, 23, 5, 7}), "23:05:07");
  EXPECT_EQ(FormatTime::formatHHMMSS({2014, 1, 1, 0, 0, 0}), "00:00:00");
  // Seconds are cut off, not rounded up to 10:00.
  EXPECT_EQ(FormatTime::formatHHMM({2014, 1, 1, 9, 59, 59}), "09:59");
}

TEST(FormatTime, NormalizedCarriesLikeACalendar) {
  struct Case {
    int y, m, d, hh, mm, ss;
    DateTime want;
  };
  // Carries run from seconds up to years. 25:61:61 becomes 26:02:01, which is 02:02:01 on the next
  // day. Month 25 of 2014 is January 2016; day 400 passes that year's 366 days, and the remaining
  // 34 end on 3 February 2017.
  const Case cases[] = {
      {1990, 2, 31, 0, 0, 0, {1990, 3, 3}},   // the date picker's 31 February 2533 BE
      {2000, 2, 29, 0, 0, 0, {2000, 2, 29}},  // leap year by 400
      {1900, 2, 29, 0, 0, 0, {1900, 3, 1}},   // no leap year by 100
      {2012, 2, 30, 0, 0, 0, {2012, 3, 1}},
      {2014, 13, 1, 0, 0, 0, {2015, 1, 1}},
      {2014, 0, 1, 0, 0, 0, {2013, 12, 1}},
      {2014, 3, 0, 0, 0, 0, {2014, 2, 28}},  // day 0 is the last day of the month before
      {2014, 1, -1, 0, 0, 0, {2013, 12, 30}},
      {2014, 12, 31, 24, 0, 0, {2015, 1, 1}},
      {2014, 1, 1, 0, 0, -1, {2013, 12, 31, 23, 59, 59}},
      {2014, 1, 1, 25, 61, 61, {2014, 1, 2, 2, 2, 1}},
      {2014, 25, 400, 0, 0, 0, {2017, 2, 3}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatTime::normalized(c.y, c.m, c.d, c.hh, c.mm, c.ss), c.want)
        << c.y << "-" << c.m << "-" << c.d << " " << c.hh << ":" << c.mm << ":" << c.ss;
  }
  // The formats take any field values through the same carry.
  EXPECT_EQ(FormatTime::formatDMonthYYYY({1990, 2, 31}), "3 มีนาคม 2533");
  EXPECT_EQ(FormatTime::formatYYYYMMDD({2014, 14, 1}), "2015-02-01");
}

TEST(FormatTime, YearOutsideIntIsAnError) {
  // The day carry alone leaves the range: 32 December is 1 January of the next year, and below,
  // day 0 of January falls in the year before INT_MIN.
  EXPECT_THROW(FormatTime::normalized(INT_MAX, 12, 32), std::out_of_range);
  EXPECT_THROW(FormatTime::normalized(INT_MIN, 1, 0), std::out_of_range);
  // The date itself fits; adding 543 for the Thai year does not, so the same date passes in
  // English.
  EXPECT_THROW(FormatTime::formatYYYYMonth({INT_MAX - 100, 1, 1}), std::out_of_range);  // BE overflow
  EXPECT_EQ(FormatTime::formatYYYYMonth({INT_MAX - 100, 1, 1}, "en"),
            std::to_string(INT_MAX - 100) + " January");
  // The resulting year fits an int, though the totals on the way to it are far beyond one.
  EXPECT_NO_THROW(FormatTime::normalized(2014, INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX));
}

TEST(FormatTime, NowIsANormalDate) {
  const DateTime t = FormatTime::now();
  // A month counted from 0 or a field out of range would come back changed; the year check catches
  // a year counted from 1900.
  EXPECT_EQ(FormatTime::normalized(t.year, t.month, t.day, t.hour, t.minute, t.second), t);
  EXPECT_GE(t.year, 2000);
}

}  // namespace
