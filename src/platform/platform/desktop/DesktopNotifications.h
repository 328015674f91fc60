#pragma once
// Local notifications on the desktop: the schedule of ScheduledNotifications, shown through libnotify when
// showOnDesktop is set (a failure there is logged once).

#include "platform/ScheduledNotifications.h"

namespace platform::desktop {

class DesktopNotifications final : public ScheduledNotifications {
 public:
  DesktopNotifications(KeyValueStores& stores, Now now, bool showOnDesktop);
  ~DesktopNotifications() override;

 protected:
  void show(const LocalNotification& notification) override;

 private:
  bool showOnDesktop_;
  bool desktopReady_ = false;
  bool desktopFailed_ = false;
};

}  // namespace platform::desktop
