#include "platform/desktop/Browsers.h"

#include "core/Log.h"

#include <SDL.h>

namespace platform::desktop {

bool SdlBrowser::openUrl(const std::string& url) {
  if (!isWebUrl(url)) {
    core::debugLog("browser: refused to open \"" + url + "\": not a web address");
    return false;
  }
  if (SDL_OpenURL(url.c_str()) != 0) {
    core::debugLog("browser: cannot open " + url + ": " + SDL_GetError());
    return false;
  }
  return true;
}

bool RecordingBrowser::openUrl(const std::string& url) {
  if (!isWebUrl(url)) {
    core::debugLog("browser: refused to open \"" + url + "\": not a web address");
    return false;
  }
  if (!available_) {
    core::debugLog("browser: no browser to open " + url);
    return false;
  }
  core::debugLog("browser: open " + url);
  urls_.push_back(url);
  return true;
}

}  // namespace platform::desktop
