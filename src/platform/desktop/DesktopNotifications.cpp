#include "platform/desktop/DesktopNotifications.h"

#include "core/Log.h"

#include <libnotify/notify.h>

namespace platform::desktop {

DesktopNotifications::DesktopNotifications(KeyValueStores& stores, Now now, bool showOnDesktop)
    : ScheduledNotifications(stores, std::move(now)), showOnDesktop_(showOnDesktop) {}

DesktopNotifications::~DesktopNotifications() {
  for (auto& [id, note] : shownNotes_) g_object_unref(G_OBJECT(note));
}

void DesktopNotifications::pump() {
  ScheduledNotifications::pump();
  if (!desktopReady_) return;
  // The server's answers (clicks) arrive on the default main context.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  std::vector<std::string> clicked;
  clicked.swap(clicked_);
  for (const std::string& id : clicked) opened(id);
}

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
  // A click ("default") is kept for the next pump, which reports it between frames.
  struct Click {
    DesktopNotifications* self;
    std::string id;
  };
  notify_notification_add_action(
      shownNote, "default", "OK",
      [](NotifyNotification*, char*, gpointer data) {
        auto* click = static_cast<Click*>(data);
        click->self->clicked_.push_back(click->id);
      },
      new Click{this, n.id}, [](gpointer data) { delete static_cast<Click*>(data); });
  GError* error = nullptr;
  if (!notify_notification_show(shownNote, &error)) {
    failOnce(error && error->message ? error->message : "unknown error");
    if (error) g_error_free(error);
    g_object_unref(G_OBJECT(shownNote));
    return;
  }
  if (auto it = shownNotes_.find(n.id); it != shownNotes_.end()) {
    g_object_unref(G_OBJECT(it->second));
    shownNotes_.erase(it);
  }
  shownNotes_.emplace(n.id, shownNote);
}

}  // namespace platform::desktop
