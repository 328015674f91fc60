/*
 * Turns a fixed table of day offsets, times and Thai messages into dated announcements, counted
 * from the day the caller passes in.
 */
#include "readings/Announcements.h"

namespace service {

std::vector<Announcement> upcomingAnnouncements(const CivilDate& today) {
  struct Plan {
    int daysAhead;
    int hour;
    int minute;
    const char* message;
  };
  static constexpr Plan kPlans[] = {
      {1, 9, 0, "ดวงประจำวันใหม่มาแล้ว! เปิดดูคำทำนายของคุณก่อนออกไปลุยงานวันนี้"},
      {3, 19, 30, "เบอร์มือถือของคุณเสริมดวงหรือไม่? ลองเช็กความหมายของคู่เลขได้เลย"},
      {7, 9, 0, "ชวนคนรู้ใจมาตรวจดวงคู่รัก ดูว่าปีนักษัตรของคุณทั้งสองเข้ากันแค่ไหน"},
  };
  std::vector<Announcement> out;
  // Adding offsets to a day number carries over month and year ends: 30 December plus 3 gives 2
  // January.
  const std::int64_t base = daysFromCivil(today);
  for (const Plan& p : kPlans) {
    const CivilDateTime at{civilFromDays(base + p.daysAhead), p.hour, p.minute, 0};
    out.push_back(Announcement{p.message, isoMinutes(at)});
  }
  return out;
}

}  // namespace service
