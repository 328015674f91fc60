#pragma once
// The daily reminder at the member's own time: the two reminders of the notification list moved to the
// time picked, each saying the first line of its day's reading for the member's sign when that reading
// is kept (the app's own text otherwise). Opening one opens that reading. Without a picked time the
// list's morning reminders stand as they are.

#include "core/EventDispatcher.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>

class AvailableClipListAPI;
class ML_PredictTextAPI;

class DailyReminder : public core::EventDispatcher {
 public:
  // The longest reminder text, in code points; a longer first line ends in "…".
  static constexpr std::size_t kMaxText = 120;

  // The school (fid) and sign the reminder reads: the member's own sign, in the school of the last daily
  // reading (the zodiac year before any), else the last daily reading's; none before either.
  static std::optional<std::pair<int, int>> reading();
  // The text of the reminder that falls on day ("2026-12-26").
  static std::string textFor(const std::string& day);
  // Schedules both reminders at the picked time from what is kept; does nothing without a picked time.
  static void schedule();
  // The next moment at hour:minute after now, local time.
  static std::chrono::system_clock::time_point nextAt(std::chrono::system_clock::time_point now, int hour,
                                                      int minute);
  // Whether a notification id is one of the reminders, so opening it opens the reading.
  static bool isReminder(const std::string& id);

  DailyReminder();
  ~DailyReminder() override;

  // Fetches today's reading for reading() when none is kept yet (the day's newest clip), keeps it, and
  // schedules: "complete" when done, whatever the service answered (also at once when nothing is needed).
  void prefetch();
  // Drops the requests under way; nothing is emitted afterwards.
  void release();

 private:
  void onClips(bool ok);
  void onText(bool ok);
  void finish();

  std::unique_ptr<AvailableClipListAPI> clips_;
  std::unique_ptr<ML_PredictTextAPI> text_;
  std::pair<int, int> reading_{1, 0};
};
