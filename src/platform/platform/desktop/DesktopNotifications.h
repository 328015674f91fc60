#pragma once
// Local notifications on the desktop. The schedule lives in the key-value store "localnotifications"
// (one key per id, the notification as JSON text), so it survives a restart; pump() shows what has fallen
// due while the app runs and drops it from the schedule. Shown notifications go to libnotify when
// showOnDesktop is set (a failure there is logged once) and are always recorded for tests.

#include "platform/KeyValueStore.h"
#include "platform/Notifications.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform::desktop {

class DesktopNotifications final : public Notifications {
 public:
  static constexpr const char* kStoreName = "localnotifications";
  using Now = std::function<std::chrono::system_clock::time_point()>;

  // now: the wall clock (tests pass their own).
  DesktopNotifications(KeyValueStores& stores, Now now, bool showOnDesktop);
  ~DesktopNotifications() override;

  bool supported() const override { return true; }
  void cancelAll() override;
  void schedule(const LocalNotification& notification) override;
  // In the order they were scheduled (a replaced one counts as scheduled anew).
  std::vector<LocalNotification> scheduled() const override;
  void pump() override;

  // Every notification shown so far, in order.
  const std::vector<LocalNotification>& shown() const { return shown_; }

 private:
  struct Entry {
    LocalNotification notification;
    std::uint64_t seq = 0;
  };
  void load();
  void show(const LocalNotification& notification);

  std::unique_ptr<KeyValueStore> store_;
  Now now_;
  bool showOnDesktop_;
  std::map<std::string, Entry> byId_;
  std::uint64_t nextSeq_ = 1;
  std::vector<LocalNotification> shown_;
  bool desktopReady_ = false;
  bool desktopFailed_ = false;
};

}  // namespace platform::desktop
