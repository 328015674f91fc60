#pragma once
// Screen-view analytics on the desktop: each view goes to the debug output ("screen view: NAME") and is
// kept in order, so tests can read what the app reported.

#include "platform/Analytics.h"

#include <memory>
#include <string>
#include <vector>

namespace platform::desktop {

class DesktopAnalytics final : public Analytics {
 public:
  explicit DesktopAnalytics(bool supported = true);

  bool supported() const override { return supported_; }
  std::shared_ptr<Tracker> tracker(const std::string& property) override;

  // Every view sent through any of this object's trackers, in order.
  const std::vector<std::string>& screenViews() const { return *views_; }
  void clear() { views_->clear(); }

 private:
  bool supported_;
  std::shared_ptr<std::vector<std::string>> views_;  // shared with the trackers, which may outlive this
};

}  // namespace platform::desktop
