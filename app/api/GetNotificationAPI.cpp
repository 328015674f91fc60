/*
 * Turns the service's announcements into local notifications and adds two reminders for the coming
 * mornings. successHandler() takes the elements in order, parses each date with fireTimeOf() and
 * builds the notification with notice(), which DailyReminder uses too. Both time calculations go
 * through fromLocal(), which refuses times the clock type cannot hold. Since
 * readFailureIsDataError stays off here, a broken element is reported with its own description.
 */
#include "api/GetNotificationAPI.h"

#include "api/AnswerReading.h"
#include "api/RequestBody.h"
#include "platform/Services.h"

#include <cerrno>
#include <ctime>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr const char* kIdPrefix = "SoravaHoroscopeNotice";
constexpr const char* kTitle = "SoravaHoro";
constexpr const char* kThaiHourMark = "น.";
constexpr std::chrono::milliseconds kOneDay{86'400'000};

// Returns one piece more than there are separators, empty ones included, so the result is never
// empty: "09:30:45" gives three pieces and "" gives one. fireTimeOf() relies on this when it takes
// the first piece unasked.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (true) {
    std::size_t at = text.find(separator, start);
    if (at == std::string_view::npos) {
      pieces.push_back(text.substr(start));
      return pieces;
    }
    pieces.push_back(text.substr(start, at - start));
    start = at + 1;
  }
}

// Piece i of pieces as an integer; 0 when missing or not a number.
long long pieceAt(const std::vector<std::string_view>& pieces, std::size_t i) {
  return i < pieces.size() ? answer::toInteger(pieces[i]) : 0;
}

// system_clock counts nanoseconds in 64 bits: about 292 years either side of 1970. (A time_t of 32 bits,
// as in the browser build, cannot reach it.)
constexpr long long kMaxSeconds = 9'000'000'000;

std::chrono::system_clock::time_point fromLocal(std::tm& tm, const std::string& what) {
  tm.tm_isdst = -1;
  // mktime() returns -1 on failure but also for the valid second before 1970 began in UTC.
  // Clearing errno first lets the test below tell the two apart.
  errno = 0;
  const std::time_t t = std::mktime(&tm);
  const long long seconds = t;
  if ((t == static_cast<std::time_t>(-1) && errno != 0) || seconds > kMaxSeconds || seconds < -kMaxSeconds)
    throw std::out_of_range("notification time out of range: " + what);
  return std::chrono::system_clock::from_time_t(t);
}

}  // namespace

platform::LocalNotification GetNotificationAPI::notice(std::string id, std::string text,
                                                       std::chrono::system_clock::time_point fireTime) {
  platform::LocalNotification n;
  n.id = std::move(id);
  n.title = kTitle;
  n.text = std::move(text);
  n.actionLabel = "OK";
  n.badge = 1;
  n.iconKind = "message";
  n.fireTime = fireTime;
  return n;
}

GetNotificationAPI::GetNotificationAPI() : BaseAPI("api/notification", {{"token", body::token()}}) {}

std::chrono::system_clock::time_point GetNotificationAPI::fireTimeOf(std::string_view date) {
  const std::vector<std::string_view> dateTime = split(date, 'T');
  const std::vector<std::string_view> day = split(dateTime[0], '-');
  std::string time(dateTime.size() > 1 ? dateTime[1] : std::string_view());
  // Taken out before the split at ':', so that "09:30น." leaves a plain "30" as the minutes. The
  // length erased is in bytes, as std::string counts.
  if (std::size_t mark = time.find(kThaiHourMark); mark != std::string::npos)
    time.erase(mark, std::string_view(kThaiHourMark).size());
  const std::vector<std::string_view> clock = split(time, ':');

  long long year = pieceAt(day, 0);
  const long long month = pieceAt(day, 1);
  const long long dayOfMonth = pieceAt(day, 2);
  const long long hours = pieceAt(clock, 0);
  const long long minutes = pieceAt(clock, 1);
  // Year 14 becomes 1914. A date without a readable year counts as 0 and so becomes 1900: an empty
  // date gives month 0 and day 0 of 1900, which mktime() turns into 30 November 1899.
  if (year >= 0 && year <= 99) year += 1900;

  // tm holds ints; anything beyond a few million years is out of any representable range anyway.
  constexpr long long kLimit = 100'000'000;
  // Checked before the casts below, which would otherwise cut a large value down to some other
  // int.
  for (long long v : {year, month, dayOfMonth, hours, minutes})
    if (v > kLimit || v < -kLimit)
      throw std::out_of_range("notification time out of range: " + std::string(date));

  std::tm tm{};
  tm.tm_year = static_cast<int>(year - 1900);
  tm.tm_mon = static_cast<int>(month - 1);
  tm.tm_mday = static_cast<int>(dayOfMonth);
  tm.tm_hour = static_cast<int>(hours);
  tm.tm_min = static_cast<int>(minutes);
  tm.tm_sec = 0;
  return fromLocal(tm, std::string(date));
}

std::chrono::system_clock::time_point GetNotificationAPI::reminderTime(
    std::chrono::system_clock::time_point now, int daysAhead) {
  const std::time_t nowSeconds = std::chrono::system_clock::to_time_t(now);
  // A time_t holds whole seconds, so the fraction is set aside here and added back at the end.
  const auto subSecond = now - std::chrono::system_clock::from_time_t(nowSeconds);
  std::tm tm{};
  localtime_r(&nowSeconds, &tm);
  tm.tm_hour = 9;
  tm.tm_min = 0;
  // At 14:20:37.250, one day ahead gives tomorrow 09:00:37.250. The days are fixed spans of 24
  // hours, so across a daylight saving change the clock time shifts, unlike in
  // DailyReminder::nextAt().
  return fromLocal(tm, "reminder") + subSecond + daysAhead * kOneDay;
}

void GetNotificationAPI::successHandler(const nlohmann::json& data) {
  const nlohmann::json* notify = answer::field(data, "notify");
  if (notify == nullptr || !notify->is_array()) {
    errorHandler("No Notification.", 500);
    return;
  }
  platform::Notifications* notifications = platform::services().notifications;
  // Without local notifications the elements are not read at all, so a broken one cannot fail the
  // request there.
  if (notifications != nullptr && notifications->supported()) {
    // Scheduled one by one: what went out before a broken element stays scheduled.
    int k = 0;
    for (const nlohmann::json& element : *notify) {
      ++k;
      // at() and get() raise the reader's own errors for an element without a text "date".
      const std::string date = element.at("date").get<std::string>();
      std::string text = answer::asText(answer::field(element, "message")).value_or("");
      notifications->schedule(notice(kIdPrefix + std::to_string(k), std::move(text), fireTimeOf(date)));
    }
    const auto now = platform::wallNow();
    // These ids must stay equal to kReminderId1 and kReminderId2, by which DailyReminder
    // recognises and schedules the same two reminders. They are reached only when each element
    // before them was read.
    notifications->schedule(notice(std::string(kIdPrefix) + "101", kReminderText, reminderTime(now, 1)));
    notifications->schedule(notice(std::string(kIdPrefix) + "102", kReminderText, reminderTime(now, 2)));
  }
  BaseAPI::successHandler(data);
}
