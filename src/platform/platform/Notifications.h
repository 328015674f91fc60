#pragma once
// Local notifications: scheduled by id, shown by the device when they fall due.

#include <chrono>
#include <functional>
#include <optional>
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

  // The user opened a shown notification: the handler gets its id. One opened before the handler is set
  // (the one that started the app) reaches it when it is set.
  void setOpenHandler(std::function<void(const std::string& id)> handler) {
    openHandler_ = std::move(handler);
    if (openHandler_ && pendingOpen_) {
      const std::string id = *pendingOpen_;
      pendingOpen_.reset();
      openHandler_(id);
    }
  }
  // What a back end calls (between frames) when the user opens one.
  void opened(const std::string& id) {
    if (openHandler_) {
      openHandler_(id);
    } else {
      pendingOpen_ = id;
    }
  }

 private:
  std::function<void(const std::string& id)> openHandler_;
  std::optional<std::string> pendingOpen_;
};

}  // namespace platform
