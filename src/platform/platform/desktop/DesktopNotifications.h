#pragma once
// Local notifications on the desktop: the schedule of ScheduledNotifications, shown through libnotify when
// showOnDesktop is set (a failure there is logged once). Clicking one shown reports it opened, at the next
// pump.

#include "platform/ScheduledNotifications.h"

#include <map>
#include <string>
#include <vector>

typedef struct _NotifyNotification NotifyNotification;

namespace platform::desktop {

class DesktopNotifications final : public ScheduledNotifications {
 public:
  DesktopNotifications(KeyValueStores& stores, Now now, bool showOnDesktop);
  ~DesktopNotifications() override;

  // Shows what fell due, then reports the clicks the notification server sent.
  void pump() override;

 protected:
  void show(const LocalNotification& notification) override;

 private:
  bool showOnDesktop_;
  bool desktopReady_ = false;
  bool desktopFailed_ = false;
  // Shown and still able to report a click, by id.
  std::map<std::string, NotifyNotification*> shownNotes_;
  std::vector<std::string> clicked_;
};

}  // namespace platform::desktop
