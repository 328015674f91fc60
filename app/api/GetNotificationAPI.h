#pragma once
// "api/notification": fetches the service's announcements and schedules them as local notifications
// ("SoravaHoroscopeNotice1", 2, ...), followed by the two daily reminders at 09:00 one and two days ahead
// ("SoravaHoroscopeNotice101", "SoravaHoroscopeNotice102"). Nothing is scheduled on a device without
// local notifications; the request still completes.

#include "api/BaseAPI.h"
#include "platform/Notifications.h"

#include <chrono>
#include <string>
#include <string_view>

class GetNotificationAPI : public BaseAPI {
 public:
  GetNotificationAPI();

  // The daily reminders' own text, and the ids of the two.
  static constexpr const char* kReminderText = "เช็กดวงชะตา ด่วน!! ก่อนไปทำธุระสำคัญวันนี้ รู้เคล็ดลับเสริมดวง SoravaHoro";
  static constexpr const char* kReminderId1 = "SoravaHoroscopeNotice101";
  static constexpr const char* kReminderId2 = "SoravaHoroscopeNotice102";
  // A notification of the app's kind (title, "OK", badge 1, icon "message").
  static platform::LocalNotification notice(std::string id, std::string text,
                                            std::chrono::system_clock::time_point fireTime);

  // An element's "date" as a local fire time: "2014-12-05T09:30", "2014-12-05T09:30น." and
  // "2014-12-05T09:30:45" all give 5 December 2014 09:30:00; a missing or non-numeric piece counts 0 and
  // the calendar normalises what is out of range (month 13 is January of the next year). Years 0 to 99
  // count from 1900, as a script's Date does. Throws std::out_of_range when the time cannot be represented.
  static std::chrono::system_clock::time_point fireTimeOf(std::string_view date);

  // The daily reminder's fire time: today at 09:00 local time with the seconds (and milliseconds) of now,
  // plus daysAhead times 86,400,000 ms.
  static std::chrono::system_clock::time_point reminderTime(std::chrono::system_clock::time_point now,
                                                            int daysAhead);

 protected:
  void successHandler(const nlohmann::json& data) override;
};
