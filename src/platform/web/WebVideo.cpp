/*
 * Plays clips in the page's video element and tracks their state here. play() turns a storage path
 * into a relative address and returns a stream, which registers itself by token; sh_video_status
 * uses that token to deliver the end or failure of the clip. A stream is in streams() exactly
 * while the script's clip is still to be closed.
 */
#include "platform/web/WebVideo.h"

#include "core/Log.h"
#include "platform/web/WebSystem.h"
#include "web/Js.h"

#include <emscripten/emscripten.h>

#include <filesystem>
#include <map>

namespace platform::web {

namespace {

class WebVideoStream;
std::map<int, WebVideoStream*>& streams() {
  static std::map<int, WebVideoStream*> s;
  return s;
}

class WebVideoStream final : public VideoStream {
 public:
  // An empty url: a refused path, failed at once.
  explicit WebVideoStream(const std::string& url) : token_(nextToken()) {
    if (url.empty()) {
      status_ = VideoStatus::Failed;
      return;
    }
    // Registered first, so that a status reported during the call reaches this stream.
    streams()[token_] = this;
    sh_video_play(token_, url.c_str());
  }
  ~WebVideoStream() override {
    // A refused or finished stream is no longer registered, so the clip is not closed twice.
    if (streams().erase(token_)) sh_video_close(token_);
  }

  VideoStatus status() const override { return status_; }
  void pause() override {
    if (status_ != VideoStatus::Playing) return;
    status_ = VideoStatus::Paused;
    // Each new pause allows one more frame to be taken.
    frameTaken_ = false;
    sh_video_pause(token_);
  }
  void resume() override {
    if (status_ != VideoStatus::Paused) return;
    status_ = VideoStatus::Playing;
    sh_video_resume(token_);
  }
  bool takeFrame(core::Bitmap& out) override {
    // Playing, the browser draws the clip itself; paused, the app shows the frame it stopped on.
    if (status_ != VideoStatus::Paused || frameTaken_) return false;
    // Set before the attempt, so a failed one is not repeated until the next pause.
    frameTaken_ = true;
    bool got = false;
    const int picture = nextToken();
    // Capturing locals by reference works because the script hands the frame over inside the call
    // below; forgetPicture() then drops the callback if it was not used.
    expectPicture(picture, [&](bool ok, core::Bitmap bitmap, const std::string&) {
      if (!ok) return;
      out = std::move(bitmap);
      got = true;
    });
    sh_video_take_frame(token_, picture);
    forgetPicture(picture);
    return got;
  }

  // From the page's script.
  void reported(int status) {
    // An end state is final; later reports change nothing.
    if (finished(status_)) return;
    switch (status) {
      case 2:
        status_ = VideoStatus::Ended;
        break;
      case 3:
        status_ = VideoStatus::NotFound;
        break;
      case 4:
        status_ = VideoStatus::Failed;
        break;
      default:
        return;
    }
    if (streams().erase(token_)) sh_video_close(token_);
  }

 private:
  int token_;
  VideoStatus status_ = VideoStatus::Playing;
  bool frameTaken_ = false;
};

}  // namespace

// Turns "clips/intro.flv" into "clips/intro.mp4". An empty result means refused: an empty path,
// one with a null character, a rooted one, or one with ".." as a whole part; "a..b" passes.
std::string WebVideo::clipUrl(const std::string& storagePath) {
  if (storagePath.empty() || storagePath.find('\0') != std::string::npos) return {};
  std::filesystem::path p(storagePath);
  if (p.is_absolute() || p.has_root_name() || p.has_root_directory()) return {};
  for (const auto& part : p)
    if (part == "..") return {};
  if (p.extension() == ".flv") p.replace_extension(".mp4");
  return p.generic_string();
}

std::unique_ptr<VideoStream> WebVideo::play(const std::string& storagePath) {
  const std::string url = clipUrl(storagePath);
  if (url.empty()) core::debugLog("video: refused the clip path \"" + storagePath + "\"");
  // A refused path still yields a stream, whose status is Failed from the start.
  return std::make_unique<WebVideoStream>(url);
}

}  // namespace platform::web

extern "C" EMSCRIPTEN_KEEPALIVE void sh_video_status(int token, int status) {
  auto& all = platform::web::streams();
  // A report for a stream already closed finds no entry and is dropped.
  if (auto it = all.find(token); it != all.end()) it->second->reported(status);
}
