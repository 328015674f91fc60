/*
 * Keeps local notifications until their time comes, in a map for this run and in a key-value store
 * that outlives it. The constructor loads the store into the map, schedule() writes both, and
 * pump() takes out what is due and shows it. Every entry carries a rising sequence number, which
 * keeps the order of scheduling across restarts. A failing store is logged and does not stop the
 * work in memory.
 */
#include "platform/ScheduledNotifications.h"

#include "core/Log.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace platform {

namespace {

using nlohmann::json;

// Whole milliseconds: the fraction is cut off, so a time read back from the store can be slightly
// earlier than the one scheduled.
std::int64_t toEpochMs(std::chrono::system_clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

std::chrono::system_clock::time_point fromEpochMs(std::int64_t ms) {
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::milliseconds(ms)));
}

// The id is left out because it is the key the text is stored under; load() takes it from there.
std::string toJson(const LocalNotification& n, std::uint64_t seq) {
  json j = {{"title", n.title}, {"text", n.text},         {"actionLabel", n.actionLabel},
            {"badge", n.badge}, {"iconKind", n.iconKind}, {"fireTimeMs", toEpochMs(n.fireTime)},
            {"seq", seq}};
  return j.dump();
}

}  // namespace

ScheduledNotifications::ScheduledNotifications(KeyValueStores& stores, Now now)
    : store_(stores.open(kStoreName)),
      now_(now ? std::move(now) : Now([] { return std::chrono::system_clock::now(); })) {
  load();
}

ScheduledNotifications::~ScheduledNotifications() = default;

void ScheduledNotifications::load() {
  for (const std::string& id : store_->keys()) {
    std::optional<StoreValue> value = store_->get(id);
    const std::string* text = value ? std::get_if<std::string>(&*value) : nullptr;
    try {
      // Thrown inside the try so that a missing or non-text value takes the same path as broken
      // JSON or a missing required field: it is logged and skipped, and the other entries still
      // load.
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
      // New entries must sort after all loaded ones: with 3 and 7 in the store, the next number is
      // 8.
      nextSeq_ = std::max(nextSeq_, e.seq + 1);
      byId_[id] = std::move(e);
    } catch (const std::exception& ex) {
      core::debugLog("notifications: ignoring the unreadable scheduled entry \"" + id + "\": " + ex.what());
    }
  }
}

void ScheduledNotifications::cancelAll() {
  byId_.clear();
  // Goes by the store's keys, not the map's, so entries that load() could not read are removed
  // too.
  for (const std::string& id : store_->keys())
    if (auto error = store_->remove(id))
      core::debugLog("notifications: cannot cancel \"" + id + "\": " + error->message);
}

void ScheduledNotifications::schedule(const LocalNotification& notification) {
  // Scheduling an id again replaces its entry and gives it a new number, which moves it to the end
  // of scheduled().
  Entry e{notification, nextSeq_++};
  if (auto error = store_->set(notification.id, toJson(notification, e.seq)))
    core::debugLog("notifications: \"" + notification.id +
                   "\" is scheduled for this run only: " + error->message);
  byId_[notification.id] = std::move(e);
}

std::vector<LocalNotification> ScheduledNotifications::scheduled() const {
  std::vector<const Entry*> entries;
  for (const auto& [id, e] : byId_) entries.push_back(&e);
  std::sort(entries.begin(), entries.end(), [](const Entry* a, const Entry* b) { return a->seq < b->seq; });
  std::vector<LocalNotification> out;
  for (const Entry* e : entries) out.push_back(e->notification);
  return out;
}

// Shows everything due by one reading of the clock, including what fell due while the program was
// not running.
void ScheduledNotifications::pump() {
  if (byId_.empty()) return;
  const auto now = now_();
  std::vector<Entry> due;
  for (auto it = byId_.begin(); it != byId_.end();) {
    if (it->second.notification.fireTime <= now) {
      // Taken out of the map before anything is shown, so the loop is finished with byId_ when
      // show() runs.
      due.push_back(std::move(it->second));
      it = byId_.erase(it);
    } else {
      ++it;
    }
  }
  // Earliest first, ties in order of scheduling: fire times 5, 3, 5 with numbers 1, 2, 3 are shown
  // as 2, 1, 3.
  std::sort(due.begin(), due.end(), [](const Entry& a, const Entry& b) {
    return a.notification.fireTime != b.notification.fireTime
               ? a.notification.fireTime < b.notification.fireTime
               : a.seq < b.seq;
  });
  for (const Entry& e : due) {
    // Dropped from the store before it is shown. If the removal fails, it is still shown now, and
    // the stored entry can be loaded again at the next start.
    if (auto error = store_->remove(e.notification.id))
      core::debugLog("notifications: cannot drop \"" + e.notification.id +
                     "\" from the schedule: " + error->message);
    core::debugLog("notification: " + e.notification.id + ": " + e.notification.title + ": " +
                   e.notification.text);
    shown_.push_back(e.notification);
    show(e.notification);
  }
}

}  // namespace platform
