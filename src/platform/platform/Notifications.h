#pragma once
// Local notifications: scheduled by id, shown by the device when they fall due.

#include <chrono>
#include <string>
#include <vector>

namespace platform {

struct LocalNotification {
  std::string id;
  std::string title;
  std::string text;
  std::string actionLabel;
  int badge = 0;
  std::string iconKind;
  std::chrono::system_clock::time_point fireTime;
};

class Notifications {
 public:
  virtual ~Notifications() = default;
  virtual bool supported() const = 0;
  // Cancels every notification of this application that is still scheduled.
  virtual void cancelAll() = 0;
  // A notification with the id of a scheduled one replaces it.
  virtual void schedule(const LocalNotification& notification) = 0;
  virtual std::vector<LocalNotification> scheduled() const = 0;
  // Shows what has fallen due; called by the main loop.
  virtual void pump() = 0;
};

}  // namespace platform
