#pragma once
// Opening a link in the device's browser.

#include <string>

namespace platform {

// An http:// or https:// address without control characters or spaces: the only links handed to a
// browser, since they come from the service.
bool isWebUrl(const std::string& url);

class Browser {
 public:
  virtual ~Browser() = default;
  // false when the link could not be handed to a browser.
  virtual bool openUrl(const std::string& url) = 0;
};

}  // namespace platform
