#pragma once
// Opening a link in the device's browser.

#include <functional>
#include <string>

namespace platform {

// An http:// or https:// address without control characters or spaces: the only links handed to a
// browser, since they come from the service.
bool isWebUrl(const std::string& url);

class Browser {
 public:
  // Whether a browser took the link; why not, when it did not.
  using Opened = std::function<void(bool opened, const std::string& why)>;

  virtual ~Browser() = default;
  // false when the link could not be handed on (nothing more is known then).
  virtual bool openUrl(const std::string& url) = 0;
  // Opens the link and tells done whether a browser took it: at once where that is known at once, else
  // from a later pump(). done is called exactly once.
  virtual void launch(const std::string& url, Opened done) {
    const bool opened = openUrl(url);
    if (done) done(opened, opened ? std::string() : std::string("the link could not be opened"));
  }
  // Hands a file the app wrote itself (an absolute path) to the system, which opens it with what the
  // user chose for its kind; done as for launch(). Where files cannot be handed on: refused.
  virtual void launchFile(const std::string& /*path*/, Opened done) {
    if (done) done(false, "files cannot be opened here");
  }
  // Delivers the outcomes known since the last call; called by the main loop.
  virtual void pump() {}
};

}  // namespace platform
