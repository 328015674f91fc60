#pragma once
// Local notifications whose schedule lives in the key-value store "localnotifications" (one key per id,
// the notification as JSON text), so it survives a restart; pump() shows what has fallen due while the
// app runs (and, at the first pump of a run, what fell due while it was closed) and drops it from the
// schedule. How a notification is shown is the device's: show() of a subclass. Every shown one is also
// recorded, for tests.

#include "platform/KeyValueStore.h"
#include "platform/Notifications.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class ScheduledNotifications : public Notifications {
 public:
  static constexpr const char* kStoreName = "localnotifications";
  using Now = std::function<std::chrono::system_clock::time_point()>;

  // now: the wall clock (tests pass their own).
  ScheduledNotifications(KeyValueStores& stores, Now now);
  ~ScheduledNotifications() override;

  bool supported() const override { return true; }
  void cancelAll() override;
  void schedule(const LocalNotification& notification) override;
  // In the order they were scheduled (a replaced one counts as scheduled anew).
  std::vector<LocalNotification> scheduled() const override;
  void pump() override;

  // Every notification shown so far, in order.
  const std::vector<LocalNotification>& shown() const { return shown_; }

 protected:
  // Shows one notification on the device (after it is recorded and logged).
  virtual void show(const LocalNotification& notification) = 0;

 private:
  struct Entry {
    LocalNotification notification;
    std::uint64_t seq = 0;
  };
  void load();

  std::unique_ptr<KeyValueStore> store_;
  Now now_;
  std::map<std::string, Entry> byId_;
  std::uint64_t nextSeq_ = 1;
  std::vector<LocalNotification> shown_;
};

}  // namespace platform
