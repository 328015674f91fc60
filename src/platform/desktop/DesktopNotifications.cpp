/*
 * Shows scheduled notifications on the desktop through a notifier from a loadable module. The
 * module is loaded at the first show(), and pump() then carries clicks back to opened(). The first
 * failure turns desktop display off for the rest of the object's life.
 */
#include "platform/desktop/DesktopNotifications.h"

#include "core/Log.h"
#include "platform/desktop/Module.h"

#ifndef SH_NOTIFY_MODULE_FILE
#error "SH_NOTIFY_MODULE_FILE: the file name of the notifications module"
#endif

namespace platform::desktop {

DesktopNotifications::DesktopNotifications(KeyValueStores& stores, Now now, bool showOnDesktop,
                                           std::filesystem::path modulePath)
    : ScheduledNotifications(stores, std::move(now)),
      showOnDesktop_(showOnDesktop),
      modulePath_(modulePath.empty() ? besideExecutable() : std::move(modulePath)) {}

// The notifier goes first; its module stays loaded until the process ends.
DesktopNotifications::~DesktopNotifications() = default;

std::filesystem::path DesktopNotifications::besideExecutable() {
  return desktop::besideExecutable(SH_NOTIFY_MODULE_FILE);
}

// The base class does its own work first; clicks are then collected from the notifier, if a show()
// has made one.
void DesktopNotifications::pump() {
  ScheduledNotifications::pump();
  if (!notifier_) return;
  for (const std::string& id : notifier_->takeClicks()) opened(id);
}

void DesktopNotifications::show(const LocalNotification& n) {
  if (!showOnDesktop_ || desktopFailed_) return;

  // Setting the flag makes later show() calls return at once, so the message is logged once and
  // the module is not tried again.
  auto failOnce = [this](const std::string& why) {
    desktopFailed_ = true;
    core::debugLog("notifications: cannot show on the desktop (" + why +
                   "); they go to the debug output only");
  };
  if (!notifier_) {
    std::string why;
    auto factory =
        reinterpret_cast<NotifierModuleFactory>(loadModuleSymbol(modulePath_, kNotifierModuleFactory, &why));
    if (!factory) return failOnce(why);
    NotifierModuleArgs args;
    args.abi = kNotifierModuleAbi;
    notifier_.reset(factory(&args));
    if (!notifier_) return failOnce(modulePath_.string() + ": its factory made no notifier");
  }
  std::string why;
  // The notifier is kept even after a failure, so pump() still collects clicks on notifications
  // shown earlier.
  if (!notifier_->show(n, &why)) failOnce(why);
}

}  // namespace platform::desktop
