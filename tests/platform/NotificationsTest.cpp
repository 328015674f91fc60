/*
 * Drives the desktop notification service with a clock that is a plain variable and SQLite stores
 * in a temporary folder. A test schedules notes, moves the clock, calls pump, then compares the
 * ids of what was shown with what is still scheduled. A second service built over the same stores
 * plays the part of a restart, because the schedule is read back from the store at construction.
 * Where a failure has to be reported without stopping the run, the log is captured and searched.
 */
#include "TestSupport.h"
#include "platform/desktop/DesktopNotifications.h"
#include "platform/desktop/SqliteKeyValueStores.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace platform {
namespace {

using desktop::DesktopNotifications;
using desktop::SqliteKeyValueStores;
using std::chrono::hours;
using std::chrono::milliseconds;
using Time = std::chrono::system_clock::time_point;

// 5 December 2014, 09:30 UTC, plus some milliseconds that must survive the store.
const Time kStart = Time(std::chrono::duration_cast<Time::duration>(milliseconds(1417771800123LL)));

// The label, badge and icon kind are fixed here, and the restart test compares them with the
// literals "OK", 1 and "message", so a change here needs one there.
LocalNotification note(const std::string& id, Time fire, const std::string& text = "เช็คดวงชะตา ด่วน!!") {
  return LocalNotification{id, "SoravaHoroscope", text, "OK", 1, "message", fire};
}

std::vector<std::string> idsOf(const std::vector<LocalNotification>& list) {
  std::vector<std::string> ids;
  for (const auto& n : list) ids.push_back(n.id);
  return ids;
}

class NotificationsTest : public ::testing::Test {
 protected:
  // The clock lambda reads now_ at the moment of each call, so assigning now_ moves time for a
  // service that is already built. The false keeps notifications off the desktop, so pump records
  // them without loading a module.
  std::unique_ptr<DesktopNotifications> make() {
    return std::make_unique<DesktopNotifications>(
        stores_, [this] { return now_; }, false);
  }
  // Declaration order matters: stores_ is built from dir_.path(), and members are destroyed in
  // reverse, so the stores go before the folder object.
  test::TempDir dir_;
  SqliteKeyValueStores stores_{dir_.path()};
  Time now_ = kStart;
};

TEST_F(NotificationsTest, ScheduleReplaceAndCancelAll) {
  auto n = make();
  EXPECT_TRUE(n->supported());
  n->schedule(note("SoravaHoroscopeNotice1", kStart + hours(1)));
  n->schedule(note("SoravaHoroscopeNotice2", kStart + hours(2)));
  n->schedule(note("SoravaHoroscopeNotice101", kStart + hours(24)));
  // Scheduling a known id replaces the entry and moves it to the end. The list is not sorted by
  // fire time: the expected order below fires at +2 h, +24 h and +3 h.
  n->schedule(note("SoravaHoroscopeNotice1", kStart + hours(3), "replaced"));
  auto list = n->scheduled();
  EXPECT_EQ(idsOf(list), (std::vector<std::string>{"SoravaHoroscopeNotice2", "SoravaHoroscopeNotice101",
                                                   "SoravaHoroscopeNotice1"}));
  EXPECT_EQ(list.back().text, "replaced");
  EXPECT_EQ(list.back().fireTime, kStart + hours(3));

  n->cancelAll();
  EXPECT_TRUE(n->scheduled().empty());
  EXPECT_TRUE(stores_.open(DesktopNotifications::kStoreName)->keys().empty());
  // A newly built service finds an empty schedule too, so the cancel reached the store and not
  // just the list in memory.
  EXPECT_TRUE(make()->scheduled().empty());
}

TEST_F(NotificationsTest, ScheduleSurvivesARestartAndUnreadableEntriesAreSkipped) {
  // 604800000 ms is 7 days, later than the second note's 24 hours, so the order expected after the
  // restart is not the fire order.
  const auto first =
      note("SoravaHoroscopeNotice100", kStart + milliseconds(604800000), "Sorava Dedudeded แอพพลิเคชั่นดูดวง");
  const auto second = note("SoravaHoroscopeNotice101", kStart + hours(24));
  // The temporary service is gone at the end of this statement. The next one adds its note beside
  // the stored entry and must not overwrite it.
  make()->schedule(first);
  {
    auto n = make();
    n->schedule(second);
  }
  // A false result means the entry was written; the rest of the test depends on it being there.
  ASSERT_FALSE(stores_.open(DesktopNotifications::kStoreName)->set("broken", std::string("{not json")));

  // The capture has to exist before the service is built, since the unreadable entry is logged
  // while the constructor loads the schedule.
  test::LogCapture log;
  auto restarted = make();
  EXPECT_TRUE(log.contains("broken"));
  auto list = restarted->scheduled();
  // This one is an ASSERT because the loop below indexes list[0] and list[1].
  ASSERT_EQ(idsOf(list), (std::vector<std::string>{"SoravaHoroscopeNotice100", "SoravaHoroscopeNotice101"}));
  for (std::size_t i = 0; i < 2; ++i) {
    const auto& expected = i == 0 ? first : second;
    EXPECT_EQ(list[i].title, expected.title);
    EXPECT_EQ(list[i].text, expected.text);
    EXPECT_EQ(list[i].actionLabel, "OK");
    EXPECT_EQ(list[i].badge, 1);
    EXPECT_EQ(list[i].iconKind, "message");
    EXPECT_EQ(list[i].fireTime, expected.fireTime);
  }
  // cancelAll clears the unreadable entry too.
  restarted->cancelAll();
  EXPECT_TRUE(stores_.open(DesktopNotifications::kStoreName)->keys().empty());
}

TEST_F(NotificationsTest, DueOnesAreShownOnceInFireOrderAndLeaveTheSchedule) {
  auto n = make();
  n->schedule(note("late", kStart + milliseconds(1000)));
  n->schedule(note("early", kStart + milliseconds(10)));
  n->schedule(note("tomorrow", kStart + hours(24)));
  n->pump();
  EXPECT_TRUE(n->shown().empty());

  // One millisecond short of "late": 10 is due at 999, 1000 is not.
  now_ = kStart + milliseconds(999);
  n->pump();
  EXPECT_EQ(idsOf(n->shown()), std::vector<std::string>{"early"});

  // A fire time equal to the current time counts as due. The second pump at the same time must not
  // show "late" again.
  now_ = kStart + milliseconds(1000);
  n->pump();
  n->pump();
  EXPECT_EQ(idsOf(n->shown()), (std::vector<std::string>{"early", "late"}));
  EXPECT_EQ(idsOf(n->scheduled()), std::vector<std::string>{"tomorrow"});
  EXPECT_EQ(idsOf(make()->scheduled()), std::vector<std::string>{"tomorrow"});
}

TEST_F(NotificationsTest, ScheduleStillFiresInThisRunWhenTheStoreRefusesTheWrite) {
  test::TempDir other;
  SqliteKeyValueStores::Options readOnly;
  readOnly.readOnly = true;
  // The folder "missing" does not exist and read-only stores cannot create it, so the write behind
  // schedule is refused.
  SqliteKeyValueStores broken(other.path() / "missing", readOnly);
  DesktopNotifications n(
      broken, [this] { return now_; }, false);
  test::LogCapture log;
  n.schedule(note("SoravaHoroscopeNotice1", kStart));
  EXPECT_TRUE(log.contains("this run only"));
  // The fire time equals now_, so the note is due at once and comes from the service's memory
  // alone.
  n.pump();
  EXPECT_EQ(idsOf(n.shown()), std::vector<std::string>{"SoravaHoroscopeNotice1"});
}

TEST_F(NotificationsTest, NoDesktopSessionIsLoggedOnceAndNeverFatal) {
  // A session bus that is not there, as in CI.
  const char* oldBus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  // The value is copied because setenv may invalidate the pointer from getenv. The optional keeps
  // "not set" apart from "set but empty", so the end of the test can restore either.
  const std::optional<std::string> savedBus = oldBus ? std::optional<std::string>(oldBus) : std::nullopt;
  setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (dir_.path() / "no-bus").string()).c_str(), 1);
  DesktopNotifications n(
      stores_, [this] { return now_; }, true, SH_NOTIFY_MODULE);
  n.schedule(note("SoravaHoroscopeNotice1", kStart));
  n.schedule(note("SoravaHoroscopeNotice2", kStart));
  test::LogCapture log;
  // Building the service and scheduling load no module; the first pump with something due does.
  EXPECT_FALSE(n.moduleLoaded());
  n.pump();
  EXPECT_TRUE(n.moduleLoaded());
  // Both notes count as shown although the desktop could not take them, so a missing session does
  // not leave them in the schedule to be tried again.
  EXPECT_EQ(idsOf(n.shown()), (std::vector<std::string>{"SoravaHoroscopeNotice1", "SoravaHoroscopeNotice2"}));
  // Two notifications fail but one line is logged: the failure is reported once per service, not
  // once per note.
  EXPECT_EQ(std::count_if(log.lines().begin(), log.lines().end(),
                          [](const std::string& l) {
                            return l.find("cannot show on the desktop") != std::string::npos;
                          }),
            1);
  EXPECT_TRUE(n.scheduled().empty());
  if (savedBus)
    setenv("DBUS_SESSION_BUS_ADDRESS", savedBus->c_str(), 1);
  else
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

TEST_F(NotificationsTest, AModuleThatCannotBeLoadedIsLoggedOnceAndNeverFatal) {
  // Loaded only for a notification shown on the desktop; without one, none is tried.
  DesktopNotifications quiet(
      stores_, [this] { return now_; }, false, "/nonexistent/soravahoro-notify.so");
  quiet.schedule(note("SoravaHoroscopeNotice1", kStart));
  // Showing the note also removes it from stores_, which the services in the loop share, so they
  // start with an empty schedule.
  quiet.pump();
  EXPECT_FALSE(quiet.moduleLoaded());

  for (const char* module : {"/nonexistent/soravahoro-notify.so", "soravahoro-notify.so", SH_VIDEO_MODULE}) {
    SCOPED_TRACE(module);
    // A new service and a new capture for each module keep the counts apart: two due notes, one
    // logged line.
    DesktopNotifications n(
        stores_, [this] { return now_; }, true, module);
    n.schedule(note("SoravaHoroscopeNotice1", kStart));
    n.schedule(note("SoravaHoroscopeNotice2", kStart));
    test::LogCapture log;
    n.pump();
    EXPECT_EQ(idsOf(n.shown()),
              (std::vector<std::string>{"SoravaHoroscopeNotice1", "SoravaHoroscopeNotice2"}));
    EXPECT_FALSE(n.moduleLoaded());
    EXPECT_EQ(std::count_if(log.lines().begin(), log.lines().end(),
                            [](const std::string& l) {
                              return l.find("cannot show on the desktop") != std::string::npos;
                            }),
              1);
  }
}

}  // namespace
}  // namespace platform
