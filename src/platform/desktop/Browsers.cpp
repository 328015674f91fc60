#include "platform/desktop/Browsers.h"

#include "core/Log.h"

#include <SDL.h>

#include <algorithm>

namespace platform::desktop {

bool isWebUrl(const std::string& url) {
  auto startsWith = [&url](std::string_view prefix) {
    if (url.size() <= prefix.size()) return false;
    return std::equal(prefix.begin(), prefix.end(), url.begin(),
                      [](char a, char b) { return a == (b >= 'A' && b <= 'Z' ? char(b - 'A' + 'a') : b); });
  };
  if (!startsWith("http://") && !startsWith("https://")) return false;
  return std::none_of(url.begin(), url.end(),
                      [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f; });
}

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
