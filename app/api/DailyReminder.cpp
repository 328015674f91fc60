/*
 * Picks a reading for the member, fetches today's text of it when none is kept, and plans the two
 * reminders that quote it. prefetch() runs one request after the other, the clip list and then the
 * text of its first clip, with reading_ holding the choice between them. Each path through it ends
 * in finish(), which schedules and then emits "complete". The static functions work from
 * DataManager's memory alone, so schedule() can also be called without a prefetch.
 */
#include "api/DailyReminder.h"
#include "SoravaHoroEvents.h"

#include "api/AvailableClipListAPI.h"
#include "api/GetNotificationAPI.h"
#include "api/ML_PredictTextAPI.h"
#include "core/Log.h"
#include "manager/DataManager.h"
#include "platform/Services.h"
#include "util/FormatTime.h"

#include <ctime>

namespace {

// The first line of a reading with text on it, cut to at most max code points (and "…").
std::string firstLine(const std::string& text, std::size_t max) {
  std::size_t start = 0;
  std::string line;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    line = text.substr(start, end - start);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r' || line.back() == '\t'))
      line.pop_back();
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.erase(line.begin());
    // Blank lines are passed over: "\n  Good day \r\nMore" gives "Good day". A text of blank lines
    // only ends at its last line with "".
    if (!line.empty() || end == text.size()) break;
    start = end + 1;
  }
  std::size_t points = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted, so the cut falls
    // before a character's first byte and never splits one. With max 120, a line of 120 code
    // points stays whole and one of 121 is cut.
    if ((static_cast<unsigned char>(line[i]) & 0xC0) == 0x80) continue;
    if (points++ == max) return line.substr(0, i) + "…";
  }
  return line;
}

}  // namespace

std::optional<std::pair<int, int>> DailyReminder::reading() {
  DataManager& core = DataManager::core();
  const std::optional<std::pair<int, int>> last = core.Memory.lastDaily();
  // With a last reading {3, 5} and a member sign of 7 in school 3, the result is {3, 7}; without a
  // member sign it is {3, 5}. Before any reading, school 1 is asked.
  const int fid = last ? last->first : 1;
  if (const std::optional<int> sign = core.memberSign(fid)) return std::pair{fid, *sign};
  return last;
}

std::string DailyReminder::textFor(const std::string& day) {
  if (const auto which = reading()) {
    const auto kept = DataManager::core().Memory.daily(which->first, which->second);
    // The kept text counts only for its own date. With today's reading kept, tomorrow's reminder
    // still gets the general text until a new reading is kept and schedule() runs again.
    if (kept && kept->date == day) {
      std::string line = firstLine(kept->text, kMaxText);
      if (!line.empty()) return line;
    }
  }
  return GetNotificationAPI::kReminderText;
}

std::chrono::system_clock::time_point DailyReminder::nextAt(std::chrono::system_clock::time_point now,
                                                            int hour, int minute) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&seconds, &tm);
  // Tries today, then the following days; mktime() carries a day past the month's end into the
  // next month. At exactly 09:00:00 a reminder set for 9:00 goes to tomorrow, since the result
  // must be later than now.
  for (int day = 0; day < 3; ++day) {
    std::tm at = tm;
    at.tm_mday += day;
    at.tm_hour = hour;
    at.tm_min = minute;
    at.tm_sec = 0;
    // Lets mktime() work out daylight saving for the day tried, instead of taking over the state
    // at now.
    at.tm_isdst = -1;
    const auto t = std::chrono::system_clock::from_time_t(std::mktime(&at));
    if (t > now) return t;
  }
  return now + std::chrono::hours(24);
}

bool DailyReminder::isReminder(const std::string& id) {
  return id == GetNotificationAPI::kReminderId1 || id == GetNotificationAPI::kReminderId2;
}

void DailyReminder::schedule() {
  platform::Notifications* notifications = platform::services().notifications;
  if (!notifications || !notifications->supported()) return;
  const std::optional<MemberMemory::ClockTime> time = DataManager::core().Memory.reminder();
  if (!time) return;
  const auto first = nextAt(platform::wallNow(), time->hour, time->minute);
  // Counting from the first moment gives the same clock time on the next day, even when the days
  // between differ in length.
  const auto second = nextAt(first, time->hour, time->minute);
  for (const auto& [id, at] :
       {std::pair{GetNotificationAPI::kReminderId1, first}, {GetNotificationAPI::kReminderId2, second}}) {
    // Each text is chosen by the local day its reminder fires on, not by the day of scheduling.
    const std::string day = FormatTime::isoDate(FormatTime::localTime(at));
    notifications->schedule(GetNotificationAPI::notice(id, textFor(day), at));
  }
}

DailyReminder::DailyReminder() = default;

DailyReminder::~DailyReminder() {
  release();
}

void DailyReminder::release() {
  // Listeners go first, so that nothing reaches this object while a request is being cancelled.
  for (std::unique_ptr<AvailableClipListAPI>* api : {&clips_}) {
    if (*api) {
      (*api)->removeAllEventListeners();
      (*api)->destroy();
      api->reset();
    }
  }
  if (text_) {
    text_->removeAllEventListeners();
    text_->destroy();
    text_.reset();
  }
}

void DailyReminder::prefetch() {
  release();
  DataManager& core = DataManager::core();
  const std::optional<std::pair<int, int>> which = reading();
  const std::string today = FormatTime::isoDate(FormatTime::now());
  // A request is made only with a picked time, a known reading and no text of it dated today.
  // Otherwise finish() still renews the schedule, and "complete" is emitted before prefetch()
  // returns.
  const bool needed = core.Memory.reminder() && which &&
                      !(core.Memory.daily(which->first, which->second) &&
                        core.Memory.daily(which->first, which->second)->date == today);
  if (!needed) {
    finish();
    return;
  }
  reading_ = *which;
  clips_ = std::make_unique<AvailableClipListAPI>(reading_.first);
  clips_->addEventListener(appevents::kComplete, [this](core::Event&) { onClips(true); });
  clips_->addEventListener(appevents::kError, [this](core::Event&) { onClips(false); });
  clips_->load();
}

void DailyReminder::onClips(bool ok) {
  // The request is deleted inside its own listener, which BaseAPI allows. The clips are read from
  // DataManager, so they do not depend on it.
  clips_->removeAllEventListeners();
  clips_->destroy();
  clips_.reset();
  const std::vector<CAvailableClip>& list = DataManager::core().AvailableClips;
  if (!ok || list.empty()) {
    finish();
    return;
  }
  // The newest clip is the day's reading.
  text_ = std::make_unique<ML_PredictTextAPI>(reading_.first, list.front().id, reading_.second + 1);
  text_->addEventListener(appevents::kComplete, [this](core::Event&) { onText(true); });
  text_->addEventListener(appevents::kError, [this](core::Event&) { onText(false); });
  text_->load();
}

void DailyReminder::onText(bool ok) {
  // Copied before the request that owns the text is deleted.
  const std::string text = ok ? text_->perdicttext : std::string();
  text_->removeAllEventListeners();
  text_->destroy();
  text_.reset();
  // The placeholder for a missing prediction is not kept, so the next prefetch() asks the service
  // again.
  if (!text.empty() && text != ML_PredictTextAPI::kNoPrediction) {
    DataManager& core = DataManager::core();
    // Kept as this reading's, without making it the last one the member read.
    const std::optional<std::pair<int, int>> last = core.Memory.lastDaily();
    core.Memory.keepDaily(reading_.first, reading_.second, {FormatTime::isoDate(FormatTime::now()), text});
    if (last) core.Memory.keepLastDaily(*last);
  }
  finish();
}

void DailyReminder::finish() {
  // Scheduling comes first, so listeners find the reminders planned; the event is the last thing
  // done with this object.
  schedule();
  dispatchEventWith(appevents::kComplete);
}
