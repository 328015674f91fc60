// The per-year cache of the Chinese New Year gives ICU's answer for every day.

#include <gtest/gtest.h>

#include "readings/ZodiacYears.h"

namespace service {
namespace {

// Compares the cached animal with the directly calculated one for years from 1800 to 2200, day by
// day where the animal changes.
TEST(ZodiacYears, AgreesWithTheCalendarOnEveryDayAroundEachNewYear) {
  for (int year : {1800, 1900, 1984, 1985, 2023, 2024, 2025, 2026, 2033, 2100, 2200}) {
    // Runs from 1 January to 4 March, well to both sides of the New Year in late January or
    // February.
    for (std::int64_t day = daysFromCivil({year, 1, 1}); day < daysFromCivil({year, 3, 5}); ++day) {
      const CivilDate date = civilFromDays(day);
      ASSERT_EQ(cachedChineseAnimal(date, ZodiacBoundary::ChineseNewYear),
                chineseAnimal(date, ZodiacBoundary::ChineseNewYear))
          << date.year << "-" << date.month << "-" << date.day;
    }
    // Two dates far past the change, also under the 1 January rule.
    for (const CivilDate date : {CivilDate{year, 6, 1}, CivilDate{year, 12, 31}}) {
      EXPECT_EQ(cachedChineseAnimal(date, ZodiacBoundary::ChineseNewYear),
                chineseAnimal(date, ZodiacBoundary::ChineseNewYear));
      EXPECT_EQ(cachedChineseAnimal(date, ZodiacBoundary::January1),
                chineseAnimal(date, ZodiacBoundary::January1));
    }
  }
}

}  // namespace
}  // namespace service
