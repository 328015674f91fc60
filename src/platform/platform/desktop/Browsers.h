#pragma once
// Browsers of the desktop: the system's (through SDL) and a recording one for headless runs and tests.
// Both hand on only web addresses (http, https), since links come from the service.

#include "platform/Browser.h"

#include <string>
#include <vector>

namespace platform::desktop {

using platform::isWebUrl;

class SdlBrowser final : public Browser {
 public:
  bool openUrl(const std::string& url) override;
};

class RecordingBrowser final : public Browser {
 public:
  bool openUrl(const std::string& url) override;
  // Every address handed on, in order.
  const std::vector<std::string>& urls() const { return urls_; }
  void clear() { urls_.clear(); }
  // false: behaves like a device without a browser (openUrl fails).
  void setAvailable(bool available) { available_ = available; }

 private:
  std::vector<std::string> urls_;
  bool available_ = true;
};

}  // namespace platform::desktop
