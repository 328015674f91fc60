#pragma once
// Screen-view analytics.

#include <memory>
#include <string>

namespace platform {

class Tracker {
 public:
  virtual ~Tracker() = default;
  virtual void sendScreenView(const std::string& name) = 0;
};

class Analytics {
 public:
  virtual ~Analytics() = default;
  virtual bool supported() const = 0;
  // The tracker of an analytics property; nullptr when unsupported.
  virtual std::shared_ptr<Tracker> tracker(const std::string& property) = 0;
};

}  // namespace platform
