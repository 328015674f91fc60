/*
 * Builds the offline note for a kept reading and gives the current day in ISO form.
 */
#include "mainscreen/KeptReading.h"

#include "util/FormatTime.h"

namespace kept {

std::string note(const std::string& isoDate) {
  std::string day = isoDate;
  // Ten characters are split by position, "2026-12-26" into 2026, 12 and 26; other lengths appear
  // unchanged.
  if (isoDate.size() == 10) {
    const DateTime date{std::stoi(isoDate.substr(0, 4)), std::stoi(isoDate.substr(5, 2)),
                        std::stoi(isoDate.substr(8, 2))};
    day = FormatTime::formatDMonthYYYY(date);
  }
  return "คำทำนายที่บันทึกไว้เมื่อ " + day + " (ออฟไลน์)";
}

std::string today() {
  return FormatTime::isoDate(FormatTime::now());
}

}  // namespace kept
