#include "platform/desktop/DesktopNotifications.h"

#include "core/Log.h"

#include <libnotify/notify.h>

namespace platform::desktop {

DesktopNotifications::DesktopNotifications(KeyValueStores& stores, Now now, bool showOnDesktop)
    : ScheduledNotifications(stores, std::move(now)), showOnDesktop_(showOnDesktop) {}

DesktopNotifications::~DesktopNotifications() = default;

void DesktopNotifications::show(const LocalNotification& n) {
  if (!showOnDesktop_ || desktopFailed_) return;

  auto failOnce = [this](const std::string& why) {
    desktopFailed_ = true;
    core::debugLog("notifications: cannot show on the desktop (" + why +
                   "); they go to the debug output only");
  };
  if (!desktopReady_) {
    if (!notify_is_initted() && !notify_init("SoravaHoro")) return failOnce("notify_init failed");
    desktopReady_ = true;
  }
  // Notification servers read the body as markup; texts from the reading service are plain text.
  gchar* body = g_markup_escape_text(n.text.c_str(), -1);
  NotifyNotification* shownNote = notify_notification_new(n.title.c_str(), body, "dialog-information");
  g_free(body);
  if (!shownNote) return failOnce("cannot create a notification");
  GError* error = nullptr;
  if (!notify_notification_show(shownNote, &error)) {
    failOnce(error && error->message ? error->message : "unknown error");
    if (error) g_error_free(error);
  }
  g_object_unref(G_OBJECT(shownNote));
}

}  // namespace platform::desktop
