/*
 * Trackers handed out log each screen name and append it to one list, shared with the object that
 * made them, so a tracker can outlive that object and still write to a live list.
 */
#include "platform/desktop/DesktopAnalytics.h"

#include "core/Log.h"

namespace platform::desktop {

namespace {

class DesktopTracker final : public Tracker {
 public:
  explicit DesktopTracker(std::shared_ptr<std::vector<std::string>> views) : views_(std::move(views)) {}
  void sendScreenView(const std::string& name) override {
    core::debugLog("screen view: " + name);
    views_->push_back(name);
  }

 private:
  std::shared_ptr<std::vector<std::string>> views_;
};

}  // namespace

DesktopAnalytics::DesktopAnalytics(bool supported)
    : supported_(supported), views_(std::make_shared<std::vector<std::string>>()) {}

std::shared_ptr<Tracker> DesktopAnalytics::tracker(const std::string& /*property*/) {
  // Callers must expect null here: it stands for a desktop without analytics.
  if (!supported_) return nullptr;
  return std::make_shared<DesktopTracker>(views_);
}

}  // namespace platform::desktop
