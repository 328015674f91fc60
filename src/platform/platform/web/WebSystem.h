#pragma once
// The browser's small services: opening a link in a new tab, the application's end and the screen's
// Wake Lock, and the pictures the browser decodes for the app (its own decoder, off the display thread),
// which both the HTTP client and the engine's asset store use.

#include "core/Bitmap.h"
#include "platform/AppControl.h"
#include "platform/Browser.h"

#include <functional>
#include <string>

namespace platform::web {

// A number for one outstanding call into the page's script; never 0, never repeated.
int nextToken();

// Pictures the browser decodes: done is called once, between frames or later, unless forgotten first.
using PictureDone = std::function<void(bool ok, core::Bitmap bitmap, const std::string& error)>;
// Registers a decode under a token of nextToken().
void expectPicture(int token, PictureDone done);
// The decode's outcome is no longer wanted (the transfer was aborted).
void forgetPicture(int token);

// Files of the installation, fetched from beside the page into the file system at `path` (where the
// decoders and the rebuild after a lost GPU context read them): done once, between frames.
void fetchFile(const std::string& url, const std::string& path,
               std::function<void(bool ok, const std::string& error)> done);
// A fetched picture file decoded by the browser, its size checked first (at most maxPixels).
void decodeFile(const std::string& path, int maxPixels, PictureDone done);

class WebBrowser final : public Browser {
 public:
  // In a new tab; false when it is not a web address or the browser refused a new tab.
  bool openUrl(const std::string& url) override;
};

class WebAppControl final : public AppControl {
 public:
  // The page cannot close itself: the frames stop and the page says that the app has ended.
  void exitApp() override;
  bool exitRequested() const override { return exit_; }
  // Through the Wake Lock API where the browser has it (taken again when the page is shown again).
  void setKeepAwake(bool keepAwake) override;
  bool keepAwake() const override { return awake_; }

 private:
  bool exit_ = false;
  bool awake_ = false;
};

}  // namespace platform::web
