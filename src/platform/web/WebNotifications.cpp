/*
 * Shows scheduled notifications through the browser and passes taps on them back to the object in
 * live(), which is the one constructed last.
 */
#include "platform/web/WebNotifications.h"

#include "web/Js.h"

#include <emscripten/emscripten.h>

namespace platform::web {

WebNotifications::WebNotifications(KeyValueStores& stores, Now now)
    : ScheduledNotifications(stores, std::move(now)), supported_(sh_notify_supported() != 0) {
  // Set before listening starts, so that a tap reported during the call finds its receiver.
  live() = this;
  if (supported_) sh_notify_listen();
}

WebNotifications::~WebNotifications() {
  // A newer object may have taken the slot, and it must stay there.
  if (live() == this) live() = nullptr;
}

WebNotifications*& WebNotifications::live() {
  static WebNotifications* notifications = nullptr;
  return notifications;
}

void WebNotifications::schedule(const LocalNotification& notification) {
  // Permission is requested at the first schedule, once per object; scheduling does not wait for
  // the answer.
  if (supported_ && !asked_) {
    asked_ = true;
    sh_notify_request_permission();
  }
  ScheduledNotifications::schedule(notification);
}

void WebNotifications::show(const LocalNotification& n) {
  if (supported_) sh_notify_show(n.id.c_str(), n.title.c_str(), n.text.c_str());
}

}  // namespace platform::web

extern "C" EMSCRIPTEN_KEEPALIVE void sh_notification_opened(const char* id) {
  if (platform::web::WebNotifications* n = platform::web::WebNotifications::live(); n && id) n->opened(id);
}
