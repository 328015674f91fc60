#include "platform/desktop/ModuleVideo.h"

#include "core/Log.h"
#include "platform/desktop/Module.h"

#include <exception>

#ifndef SH_VIDEO_MODULE_FILE
#error "SH_VIDEO_MODULE_FILE: the file name of the clip player's module"
#endif

namespace platform::desktop {

namespace {

// What play() gives when there is no module to play with.
class FailedStream final : public VideoStream {
 public:
  VideoStatus status() const override { return VideoStatus::Failed; }
  void pause() override {}
  void resume() override {}
  bool takeFrame(core::Bitmap&) override { return false; }
};

}  // namespace

ModuleVideo::ModuleVideo(std::filesystem::path modulePath, std::filesystem::path storageDir,
                         const core::Clock& clock, FfmpegVideo::Options options)
    : modulePath_(modulePath.empty() ? besideExecutable() : std::move(modulePath)),
      storageDir_(std::move(storageDir)),
      clock_(clock),
      options_(options) {}

// The module's video goes first; the module itself stays loaded until the process ends, since streams
// still running (and their worker threads) may outlive this object.
ModuleVideo::~ModuleVideo() = default;

std::filesystem::path ModuleVideo::besideExecutable() {
  return desktop::besideExecutable(SH_VIDEO_MODULE_FILE);
}

bool ModuleVideo::load() {
  tried_ = true;
  std::string why;
  auto factory =
      reinterpret_cast<VideoModuleFactory>(loadModuleSymbol(modulePath_, kVideoModuleFactory, &why));
  if (!factory) {
    core::debugLog("video: no clip playback: " + why);
    return false;
  }
  VideoModuleArgs args;
  args.abi = kVideoModuleAbi;
  args.storageDir = &storageDir_;
  args.clock = &clock_;
  args.options = options_;
  args.log = &core::debugLog;
  video_.reset(factory(&args));
  if (!video_) {
    core::debugLog("video: no clip playback: " + modulePath_.string() +
                   ": its factory made no video (a module of another build?)");
    return false;
  }
  return true;
}

std::unique_ptr<VideoStream> ModuleVideo::play(const std::string& storagePath) {
  if (!video_ && (tried_ || !load())) return std::make_unique<FailedStream>();
  try {
    return video_->play(storagePath);
  } catch (const std::exception& e) {  // no thread to decode on, no memory
    core::debugLog(std::string("video: cannot play ") + storagePath + ": " + e.what());
    return std::make_unique<FailedStream>();
  }
}

}  // namespace platform::desktop
