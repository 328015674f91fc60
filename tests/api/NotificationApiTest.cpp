// The notification request (the service's list and the two daily reminders) and the banner request.

#include "ApiFixture.h"
#include "api/BannerAPI.h"
#include "api/GetNotificationAPI.h"
#include "manager/DataManager.h"

#include <gtest/gtest.h>

#include <ctime>

namespace apitest {
namespace {

using Clock = std::chrono::system_clock;
constexpr const char* kNotification = "/api/notification";
constexpr const char* kBanner = "/api/banner";
// Both reminders are compared with this text byte for byte, so the punctuation and spaces count as
// much as the words.
constexpr const char* kReminder = "เช็กดวงชะตา ด่วน!! ก่อนไปทำธุระสำคัญวันนี้ รู้เคล็ดลับเสริมดวง SoravaHoro";

// The fraction of a second is lost in the time_t. localtime_r writes into the caller's tm, so a
// second call cannot overwrite an earlier result as the shared buffer of localtime would.
std::tm localOf(Clock::time_point t) {
  const std::time_t s = Clock::to_time_t(t);
  std::tm tm{};
  localtime_r(&s, &tm);
  return tm;
}

// Builds the expected moments. tm counts years from 1900 and months from 0, so 2030 and 6 become
// 130 and 5. mktime reads the fields in the zone of the machine, which lets the expectations hold
// in whatever zone the tests run.
Clock::time_point localTime(int year, int month, int day, int hour, int minute, int second = 0) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // A negative value makes mktime work out itself whether summer time applies on that date; 0
  // would claim standard time and shift summer dates by an hour in some zones.
  tm.tm_isdst = -1;
  return Clock::from_time_t(std::mktime(&tm));
}

// The order of the list is kept, so comparing the result with a vector checks the order of
// scheduling as well as the ids.
std::vector<std::string> ids(const std::vector<platform::LocalNotification>& list) {
  std::vector<std::string> out;
  for (const auto& n : list) out.push_back(n.id);
  return out;
}

// A device without local notifications; local to these tests.
class NoNotifications final : public platform::Notifications {
 public:
  bool supported() const override { return false; }
  void cancelAll() override {}
  // Records the call although supported() is false, so a test can tell "not asked at all" from
  // "asked and ignored". scheduled() stays empty either way and could not show the difference.
  void schedule(const platform::LocalNotification& n) override { scheduledIds.push_back(n.id); }
  std::vector<platform::LocalNotification> scheduled() const override { return {}; }
  void pump() override {}
  std::vector<std::string> scheduledIds;
};

using NotificationApiTest = ApiFixture;

TEST_F(NotificationApiTest, SchedulesTheListThenTheTwoReminders) {
  DataManager::TOKEN = "tk";
  // The app's clock decides "now", not the system clock: pin it to a day far from today.
  const Clock::time_point now = localTime(2030, 6, 14, 20, 45) + std::chrono::seconds(17);
  ASSERT_NE(desktop().manualClock(), nullptr);
  // The wall start is put back by the milliseconds the clock already shows, so that start plus
  // elapsed time gives exactly the pinned 20:45:17.
  desktop().manualClock()->setWallStart(
      now - std::chrono::milliseconds(static_cast<long>(desktop().clock().nowMs())));
  GetNotificationAPI api;
  // The second date carries text after its minutes and still has to read as 18:05. It is also
  // earlier than the first, which shows that the notices keep the order of the answer and are not
  // sorted by date.
  Outcome out = answer(api, kNotification, Reply::json(R"({"notify":[
      {"message":"ดวงวันนี้","date":"2031-12-05T09:30"},
      {"message":"second","date":"2031-01-02T18:05น."}]})"));
  ASSERT_TRUE(out.completed()) << out.errorMessage;
  EXPECT_EQ(lastBody(kNotification), (nlohmann::json{{"token", "tk"}}));

  std::vector<platform::LocalNotification> list = desktop().notifications().scheduled();
  // Notices of the list count from 1 and the reminders have 101 and 102. This must be an ASSERT,
  // because list[0] to list[3] are read below without another size check.
  ASSERT_EQ(ids(list), (std::vector<std::string>{"SoravaHoroscopeNotice1", "SoravaHoroscopeNotice2",
                                                 "SoravaHoroscopeNotice101", "SoravaHoroscopeNotice102"}));
  for (const platform::LocalNotification& n : list) {
    SCOPED_TRACE(n.id);
    EXPECT_EQ(n.title, "SoravaHoro");
    EXPECT_EQ(n.actionLabel, "OK");
    EXPECT_EQ(n.badge, 1);
    EXPECT_EQ(n.iconKind, "message");
  }
  EXPECT_EQ(list[0].text, "ดวงวันนี้");
  EXPECT_EQ(list[0].fireTime, localTime(2031, 12, 5, 9, 30));
  EXPECT_EQ(list[1].text, "second");
  EXPECT_EQ(list[1].fireTime, localTime(2031, 1, 2, 18, 5));

  // The reminders: 09:00 today with the seconds of now, one and two days ahead.
  EXPECT_EQ(list[2].text, kReminder);
  EXPECT_EQ(list[3].text, kReminder);
  const auto day = std::chrono::milliseconds(86'400'000);
  // Compared without tolerance, so both reminders have to be counted from the same reading of now.
  EXPECT_EQ(list[3].fireTime - list[2].fireTime, day);
  // 09:00 of the pinned day with its seconds, one and two days ahead (the answer arrives at once).
  const auto read = list[2].fireTime - (localTime(2030, 6, 15, 9, 0) + std::chrono::seconds(17));
  // What is left is the time the clock moved on between pinning and scheduling. A negative value
  // would mean that the seconds of now were dropped: 09:00:00 lies 17 seconds before the expected
  // 09:00:17.
  EXPECT_GE(read, Clock::duration::zero());
  EXPECT_LT(read, std::chrono::seconds(1));
  EXPECT_EQ(localOf(list[2].fireTime).tm_min, 0);
}

// Hour and minute are replaced while seconds and milliseconds stay: 17:45:12.250 on 10 March
// becomes 09:00:12.250 that day, and then 24 or 48 hours are added. The moment is passed in, so no
// clock has to be pinned here.
TEST_F(NotificationApiTest, ReminderTimeKeepsTheSecondsOfNow) {
  const Clock::time_point now = localTime(2031, 3, 10, 17, 45, 12) + std::chrono::milliseconds(250);
  EXPECT_EQ(GetNotificationAPI::reminderTime(now, 1),
            localTime(2031, 3, 10, 9, 0, 12) + std::chrono::milliseconds(250) + std::chrono::hours(24));
  EXPECT_EQ(GetNotificationAPI::reminderTime(now, 2),
            localTime(2031, 3, 10, 9, 0, 12) + std::chrono::milliseconds(250) + std::chrono::hours(48));
}

TEST_F(NotificationApiTest, EmptyListSchedulesOnlyTheReminders) {
  GetNotificationAPI api;
  EXPECT_TRUE(answer(api, kNotification, Reply::json(R"({"notify":[]})")).completed());
  EXPECT_EQ(ids(desktop().notifications().scheduled()),
            (std::vector<std::string>{"SoravaHoroscopeNotice101", "SoravaHoroscopeNotice102"}));
}

// A missing key, a number, a text, an object, null and an answer that is itself a list all end in
// the same error. An empty list, in contrast, is valid. The check comes before the reminders, so
// none of these answers schedules anything.
TEST_F(NotificationApiTest, NotifyMustBeAList) {
  for (const char* a : {R"({})", R"({"notify":5})", R"({"notify":"a"})", R"({"notify":{"0":{}}})",
                        R"({"notify":null})", R"([])"}) {
    SCOPED_TRACE(a);
    GetNotificationAPI api;
    Outcome out = answer(api, kNotification, Reply::json(a));
    EXPECT_TRUE(out.failed());
    EXPECT_EQ(out.errorMessage, "No Notification.");
    EXPECT_EQ(out.code, 500);
  }
  EXPECT_TRUE(desktop().notifications().scheduled().empty());
}

TEST_F(NotificationApiTest, BrokenElementEndsInItsOwnErrorAndKeepsWhatWasScheduled) {
  struct Case {
    const char* answer;
    int code;
  };
  // The first element is good each time and the second one breaks. The codes are the exception ids
  // of the JSON library: 403 for a key that is not there, 302 for a value of the wrong type, 304
  // for looking up a key in something that is not an object, here the number 7.
  const Case cases[] = {
      {R"({"notify":[{"message":"a","date":"2031-01-01T10:00"},{"message":"b"}]})", 403},
      {R"({"notify":[{"message":"a","date":"2031-01-01T10:00"},{"message":"b","date":20310101}]})", 302},
      {R"({"notify":[{"message":"a","date":"2031-01-01T10:00"},{"message":"b","date":null}]})", 302},
      {R"({"notify":[{"message":"a","date":"2031-01-01T10:00"},7]})", 304},
      {R"({"notify":[{"message":"a","date":"2031-01-01T10:00"},{"message":["b"],"date":"2031-01-01"}]})",
       302},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    // The notifications outlive one round of the loop, so what an earlier case left behind has to
    // go before the next one is judged.
    desktop().notifications().cancelAll();
    GetNotificationAPI api;
    Outcome out = answer(api, kNotification, Reply::json(c.answer));
    EXPECT_TRUE(out.failed());
    EXPECT_EQ(out.code, c.code);
    EXPECT_NE(out.errorMessage.find("json.exception"), std::string::npos) << out.errorMessage;
    // The first element was scheduled before the second was read and is not taken back. The
    // reminders follow the list, so 101 and 102 are not reached.
    EXPECT_EQ(ids(desktop().notifications().scheduled()),
              (std::vector<std::string>{"SoravaHoroscopeNotice1"}));
  }
}

TEST_F(NotificationApiTest, WithoutLocalNotificationsNothingIsScheduledAndItStillCompletes) {
  NoNotifications none;
  // Starts from a copy of the installed services, so only the notifications are exchanged and the
  // request still finds the rest.
  platform::Services set = platform::services();
  set.notifications = &none;
  platform::installServices(set);
  GetNotificationAPI api;
  EXPECT_TRUE(answer(api, kNotification, Reply::json(R"({"notify":[{"message":"a","date":"2031-01-01"}]})"))
                  .completed());
  EXPECT_TRUE(none.scheduledIds.empty());
  // The installed set points at the local object above, so the fixture's own services must be back
  // before this function returns. The checks in between are EXPECTs, which do not leave early.
  platform::installServices(desktop().services());
}

TEST(NotificationDateTest, ReadsTheDateAsLocalTime) {
  struct Case {
    const char* date;
    Clock::time_point expected;
  };
  // Text behind the digits, seconds and a fourth date part are ignored, and missing time parts
  // count as 0. Overflow carries on: 30 February 2015 is 2 March, and 25:61 is 02:01 of the day
  // after, which gives 3 March 02:01.
  const Case cases[] = {
      {"2014-12-05T09:30", localTime(2014, 12, 5, 9, 30)},
      {"2014-12-05T09:30น.", localTime(2014, 12, 5, 9, 30)},
      {"2014-12-05T09:30:45", localTime(2014, 12, 5, 9, 30)},
      {"2014-12-05T9น.:7", localTime(2014, 12, 5, 9, 7)},
      {"2014-12-05", localTime(2014, 12, 5, 0, 0)},
      {"2014-12-05T", localTime(2014, 12, 5, 0, 0)},
      {"2014-13-01T00:00", localTime(2015, 1, 1, 0, 0)},   // month 13 rolls over
      {"2015-02-30T25:61", localTime(2015, 3, 3, 2, 1)},   // as a Date constructor normalises
      {"2014-xx-05T09:aa", localTime(2013, 12, 5, 9, 0)},  // non-numbers count 0: month 0 is December before
      {"2014-12-05-99T09:30", localTime(2014, 12, 5, 9, 30)},
      {" 2014 -12-05T09:30", localTime(2014, 12, 5, 9, 30)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.date);
    EXPECT_EQ(GetNotificationAPI::fireTimeOf(c.date), c.expected);
  }
  // Nothing at all is year 0 (1900), month 0, day 0: 30 November 1899.
  EXPECT_EQ(GetNotificationAPI::fireTimeOf(""), localTime(1899, 11, 30, 0, 0));
  // This year does not fit a 32-bit int. The one on the next line does, but lies beyond the
  // roughly 292,000 years that 64 bits of microseconds can span, so it has to be refused instead
  // of wrapping round to some other date.
  EXPECT_THROW(GetNotificationAPI::fireTimeOf("99999999999-1-1"), std::out_of_range);
  EXPECT_THROW(GetNotificationAPI::fireTimeOf("9999999-1-1"), std::out_of_range);
}

TEST_F(NotificationApiTest, DateOutOfRangeEndsInOneError) {
  GetNotificationAPI api;
  Outcome out =
      answer(api, kNotification, Reply::json(R"({"notify":[{"message":"a","date":"5000000-1-1"}]})"));
  EXPECT_TRUE(out.failed());
  // The failure comes from the date and not from the JSON library, so it has no exception id and
  // the code is 0. The error also ends the request before the reminders.
  EXPECT_EQ(out.code, 0);
  EXPECT_TRUE(desktop().notifications().scheduled().empty());
}

using BannerApiTest = ApiFixture;

TEST_F(BannerApiTest, ReadsTheAddressesAndTurnsBackslashesOfThePictureIntoSlashes) {
  DataManager::TOKEN = "tk";
  BannerAPI api;
  // The raw string leaves the escapes to JSON, where two backslashes stand for one; the picture
  // therefore arrives as host\img\banner.png.
  Outcome out = answer(api, kBanner,
                       Reply::json(R"({"image_url":"host\\img\\banner.png","link_url":"host\\promo\\x"})"));
  ASSERT_TRUE(out.completed());
  EXPECT_EQ(lastBody(kBanner), (nlohmann::json{{"token", "tk"}}));
  EXPECT_EQ(api.image_url, "host/img/banner.png");
  EXPECT_EQ(api.link_url, "host\\promo\\x");
}

TEST_F(BannerApiTest, MissingPictureOrEmptyLinkIsErrorInDataAlone) {
  // Some of these answers have one good address, and one good address is not enough: a missing,
  // null, empty or non-text value on either side fails the whole answer.
  for (const char* a :
       {R"({"link_url":"a"})", R"({"image_url":null,"link_url":"a"})", R"({"image_url":"i","link_url":""})",
        R"({"image_url":["i"],"link_url":"a"})", R"({"image_url":"i","link_url":{}})"}) {
    SCOPED_TRACE(a);
    BannerAPI api;
    Outcome out = answer(api, kBanner, Reply::json(a));
    EXPECT_TRUE(out.failed());
    EXPECT_EQ(out.errorMessage, "Error in data.");
    EXPECT_EQ(out.code, 500);
    // Both fields are empty even where one address was fine, such as the picture "i" beside an
    // empty link, so a failed request leaves no half-filled banner.
    EXPECT_EQ(api.image_url, "");
    EXPECT_EQ(api.link_url, "");
  }
}

}  // namespace
}  // namespace apitest
