#include "readings/ZodiacYears.h"

#include <unordered_map>

namespace service {
namespace {

struct Year {
  std::int64_t newYearDay;  // days since 1970-01-01 of the first day of the new animal
  int animalBefore;         // the animal of 1 January
};

// Chinese New Year falls between 21 January and 20 February: the animal of 1 January is the old
// one, and by 1 March it has changed. Binary search for the first day of the new one.
Year findYear(int year) {
  const std::int64_t first = daysFromCivil(CivilDate{year, 1, 1});
  const int before = chineseAnimal(CivilDate{year, 1, 1}, ZodiacBoundary::ChineseNewYear);
  std::int64_t lo = first + 1;                             // might be the new year
  std::int64_t hi = daysFromCivil(CivilDate{year, 3, 1});  // is the new year
  while (lo < hi) {
    const std::int64_t mid = lo + (hi - lo) / 2;
    if (chineseAnimal(civilFromDays(mid), ZodiacBoundary::ChineseNewYear) != before) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  return Year{lo, before};
}

}  // namespace

int cachedChineseAnimal(const CivilDate& date, ZodiacBoundary boundary) {
  if (boundary != ZodiacBoundary::ChineseNewYear) return chineseAnimal(date, boundary);
  // One table per io thread: no lock on the request path, at most a few hundred years each.
  thread_local std::unordered_map<int, Year> years;
  auto it = years.find(date.year);
  if (it == years.end()) it = years.emplace(date.year, findYear(date.year)).first;
  const Year& y = it->second;
  return daysFromCivil(date) < y.newYearDay ? y.animalBefore : (y.animalBefore + 1) % 12;
}

}  // namespace service
