#pragma once
// The announcements the app schedules as local notifications, dated in the next days.

#include <string>
#include <vector>

#include "common/Dates.h"

namespace service {

struct Announcement {
  std::string message;
  std::string date;  // local time, "2026-12-24T09:00"
};

std::vector<Announcement> upcomingAnnouncements(const CivilDate& today);

}  // namespace service
