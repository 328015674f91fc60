#pragma once
// Local notifications through the browser's Notifications API. The schedule is kept in the store as on
// every device (ScheduledNotifications); a notification shows when due while the page is open, and one
// that fell due while the page was closed shows at the next visit. The browser's permission is asked
// when the app first schedules one.

#include "platform/ScheduledNotifications.h"

namespace platform::web {

class WebNotifications final : public ScheduledNotifications {
 public:
  WebNotifications(KeyValueStores& stores, Now now);
  ~WebNotifications() override;
  // The one the page's taps go to.
  static WebNotifications*& live();

  // The browser has the Notifications API (the page may still be refused its permission).
  bool supported() const override { return supported_; }
  void schedule(const LocalNotification& notification) override;

 protected:
  void show(const LocalNotification& notification) override;

 private:
  bool supported_;
  bool asked_ = false;
};

}  // namespace platform::web
