#include "platform/web/WebNotifications.h"

#include "web/Js.h"

namespace platform::web {

WebNotifications::WebNotifications(KeyValueStores& stores, Now now)
    : ScheduledNotifications(stores, std::move(now)), supported_(sh_notify_supported() != 0) {}

void WebNotifications::schedule(const LocalNotification& notification) {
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
