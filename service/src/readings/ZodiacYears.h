#pragma once
// chineseAnimal() with the Chinese New Year of each Gregorian year found once (per io thread)
// instead of asking ICU's calendar on every request.

#include "readings/Zodiac.h"

namespace service {

// Same answer as chineseAnimal(date, boundary).
int cachedChineseAnimal(const CivilDate& date, ZodiacBoundary boundary);

}  // namespace service
