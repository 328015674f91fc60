#include "platform/desktop/DesktopNotifications.h"

#include "core/Log.h"

#include <libnotify/notify.h>
#include <nlohmann/json.hpp>

#include <algorithm>

namespace platform::desktop {

namespace {

using nlohmann::json;

std::int64_t toEpochMs(std::chrono::system_clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

std::chrono::system_clock::time_point fromEpochMs(std::int64_t ms) {
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::milliseconds(ms)));
}

std::string toJson(const LocalNotification& n, std::uint64_t seq) {
  json j = {{"title", n.title}, {"text", n.text},         {"actionLabel", n.actionLabel},
            {"badge", n.badge}, {"iconKind", n.iconKind}, {"fireTimeMs", toEpochMs(n.fireTime)},
            {"seq", seq}};
  return j.dump();
}

}  // namespace

DesktopNotifications::DesktopNotifications(KeyValueStores& stores, Now now, bool showOnDesktop)
    : store_(stores.open(kStoreName)),
      now_(now ? std::move(now) : Now([] { return std::chrono::system_clock::now(); })),
      showOnDesktop_(showOnDesktop) {
  load();
}

DesktopNotifications::~DesktopNotifications() = default;

void DesktopNotifications::load() {
  for (const std::string& id : store_->keys()) {
    std::optional<StoreValue> value = store_->get(id);
    const std::string* text = value ? std::get_if<std::string>(&*value) : nullptr;
    try {
      if (!text) throw std::runtime_error("not a text value");
      json j = json::parse(*text);
      Entry e;
      e.notification.id = id;
      e.notification.title = j.at("title").get<std::string>();
      e.notification.text = j.at("text").get<std::string>();
      e.notification.actionLabel = j.value("actionLabel", std::string());
      e.notification.badge = j.value("badge", 0);
      e.notification.iconKind = j.value("iconKind", std::string());
      e.notification.fireTime = fromEpochMs(j.at("fireTimeMs").get<std::int64_t>());
      e.seq = j.value("seq", std::uint64_t{0});
      nextSeq_ = std::max(nextSeq_, e.seq + 1);
      byId_[id] = std::move(e);
    } catch (const std::exception& ex) {
      core::debugLog("notifications: ignoring the unreadable scheduled entry \"" + id + "\": " + ex.what());
    }
  }
}

void DesktopNotifications::cancelAll() {
  byId_.clear();
  for (const std::string& id : store_->keys())
    if (auto error = store_->remove(id))
      core::debugLog("notifications: cannot cancel \"" + id + "\": " + error->message);
}

void DesktopNotifications::schedule(const LocalNotification& notification) {
  Entry e{notification, nextSeq_++};
  if (auto error = store_->set(notification.id, toJson(notification, e.seq)))
    core::debugLog("notifications: \"" + notification.id +
                   "\" is scheduled for this run only: " + error->message);
  byId_[notification.id] = std::move(e);
}

std::vector<LocalNotification> DesktopNotifications::scheduled() const {
  std::vector<const Entry*> entries;
  for (const auto& [id, e] : byId_) entries.push_back(&e);
  std::sort(entries.begin(), entries.end(), [](const Entry* a, const Entry* b) { return a->seq < b->seq; });
  std::vector<LocalNotification> out;
  for (const Entry* e : entries) out.push_back(e->notification);
  return out;
}

void DesktopNotifications::pump() {
  if (byId_.empty()) return;
  const auto now = now_();
  std::vector<Entry> due;
  for (auto it = byId_.begin(); it != byId_.end();) {
    if (it->second.notification.fireTime <= now) {
      due.push_back(std::move(it->second));
      it = byId_.erase(it);
    } else {
      ++it;
    }
  }
  std::sort(due.begin(), due.end(), [](const Entry& a, const Entry& b) {
    return a.notification.fireTime != b.notification.fireTime
               ? a.notification.fireTime < b.notification.fireTime
               : a.seq < b.seq;
  });
  for (const Entry& e : due) {
    if (auto error = store_->remove(e.notification.id))
      core::debugLog("notifications: cannot drop \"" + e.notification.id +
                     "\" from the schedule: " + error->message);
    show(e.notification);
  }
}

void DesktopNotifications::show(const LocalNotification& n) {
  core::debugLog("notification: " + n.id + ": " + n.title + ": " + n.text);
  shown_.push_back(n);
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
