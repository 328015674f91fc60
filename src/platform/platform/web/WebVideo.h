#pragma once
// Clips on the browser's own <video> element, laid above the canvas over the stage and turned a quarter
// turn as the app's player view is, so a landscape clip fills the portrait stage. The storage folder is
// the web app's own folder: "VDO/NAME.flv" plays "VDO/NAME.mp4" (H.264 and AAC, which every phone's
// browser plays), made from the clip at build time. The path rules are the desktop's: empty, absolute
// and climbing paths are refused.
//
// While a clip plays the browser draws it; paused, the element steps aside and the stream hands the
// shown frame to the app (takeFrame), so the app's controls, drawn on the canvas, are seen above it.

#include "platform/Video.h"

#include <string>

namespace platform::web {

class WebVideo final : public Video {
 public:
  bool connected() const override { return connected_; }
  void connect() override { connected_ = true; }
  std::unique_ptr<VideoStream> play(const std::string& storagePath) override;

  // The address a clip of the storage folder plays from, relative to the page ("" when refused).
  static std::string clipUrl(const std::string& storagePath);

 private:
  bool connected_ = true;
};

}  // namespace platform::web
