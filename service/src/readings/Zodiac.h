#pragma once
// The twelve animals of the Chinese zodiac (Rat = 0 .. Pig = 11) and the Western sun signs, with
// their Thai names.

#include <optional>
#include <string_view>

#include "common/Dates.h"

namespace service {

// Where the animal of a year changes.
enum class ZodiacBoundary {
  ChineseNewYear,  // first day of the first lunar month, from ICU's Chinese calendar
  January1,        // Gregorian new year, as some Thai calendars print it
};

std::optional<ZodiacBoundary> parseZodiacBoundary(std::string_view text);
std::string_view zodiacBoundaryName(ZodiacBoundary boundary);

// Animal of the year the date falls in, 0 = Rat. Throws std::runtime_error if ICU fails.
int chineseAnimal(const CivilDate& date, ZodiacBoundary boundary);

// "ชวด", "ฉลู", ...; `animal` 0..11.
std::string_view animalThaiName(int animal);

// Tropical sun sign of a birthday, 0 = Aries .. 11 = Pisces.
int sunSign(int month, int day);
// "ราศีเมษ", ...
std::string_view sunSignThaiName(int sign);

}  // namespace service
