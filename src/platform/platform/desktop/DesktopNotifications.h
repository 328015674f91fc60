#pragma once
// Local notifications on the desktop: the schedule of ScheduledNotifications, shown through libnotify when
// showOnDesktop is set (a failure there is logged once). Clicking one shown reports it opened, at the next
// pump. libnotify lives in a module of its own (soravahoro-notify.so), loaded with the first notification
// shown: most runs show none, and its GLib, GIO and D-Bus then cost nothing.

#include "platform/ScheduledNotifications.h"
#include "platform/desktop/DesktopNotifier.h"

#include <filesystem>
#include <memory>
#include <string>

namespace platform::desktop {

class DesktopNotifications final : public ScheduledNotifications {
 public:
  // modulePath: the notifications module; empty: the one beside the running executable.
  DesktopNotifications(KeyValueStores& stores, Now now, bool showOnDesktop,
                       std::filesystem::path modulePath = {});
  ~DesktopNotifications() override;

  // Shows what fell due, then reports the clicks the notification server sent.
  void pump() override;

  // Whether the module is in use (after the first notification shown on the desktop).
  bool moduleLoaded() const { return notifier_ != nullptr; }
  static std::filesystem::path besideExecutable();

 protected:
  void show(const LocalNotification& notification) override;

 private:
  bool showOnDesktop_;
  std::filesystem::path modulePath_;
  bool desktopFailed_ = false;
  std::unique_ptr<DesktopNotifier> notifier_;
};

}  // namespace platform::desktop
