#pragma once
// What the notifications module (soravahoro-notify.so, libnotify) gives DesktopNotifications. Both sides
// are built together by the same compiler, so C++ types may cross; `abi` turns away a module left over
// from another build.

#include "platform/Notifications.h"

#include <string>
#include <vector>

namespace platform::desktop {

class DesktopNotifier {
 public:
  virtual ~DesktopNotifier() = default;
  // Shows the notification on the desktop; false with the reason in *why.
  virtual bool show(const LocalNotification& notification, std::string* why) = 0;
  // Runs what the notification server sent; the ids of the ones clicked since the last call.
  virtual std::vector<std::string> takeClicks() = 0;
};

struct NotifierModuleArgs {
  int abi = 0;
};
inline constexpr int kNotifierModuleAbi = 1;
// extern "C" DesktopNotifier* soravahoro_make_notifier(const NotifierModuleArgs*): a new one, or nullptr.
inline constexpr const char* kNotifierModuleFactory = "soravahoro_make_notifier";
using NotifierModuleFactory = DesktopNotifier* (*)(const NotifierModuleArgs*) noexcept;

}  // namespace platform::desktop
