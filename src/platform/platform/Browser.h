#pragma once
// Opening a link in the device's browser.

#include <string>

namespace platform {

class Browser {
 public:
  virtual ~Browser() = default;
  // false when the link could not be handed to a browser.
  virtual bool openUrl(const std::string& url) = 0;
};

}  // namespace platform
