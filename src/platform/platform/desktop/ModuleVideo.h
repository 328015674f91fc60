#pragma once
// Clip playback whose FFmpeg back end (FfmpegVideo) lives in a module of its own, loaded on the first
// play(): FFmpeg's long chain of libraries then costs nothing in the many runs that never show a clip.
// From the first play on, the module's video does the work; a module that is missing or cannot be
// loaded gives streams that failed, with the reason on the debug output once.

#include "core/Clock.h"
#include "platform/Video.h"
#include "platform/desktop/FfmpegVideo.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace platform::desktop {

// What the loader hands the module's factory. Both sides are built together by the same compiler, so
// C++ types may cross; `abi` turns away a module left over from another build of this struct.
struct VideoModuleArgs {
  int abi = 0;
  const std::filesystem::path* storageDir = nullptr;
  const core::Clock* clock = nullptr;
  FfmpegVideo::Options options;
  // The loader's debug output: the module's own lines go there.
  void (*log)(std::string_view line) = nullptr;
};
inline constexpr int kVideoModuleAbi = 1;
// extern "C" Video* soravahoro_make_video(const VideoModuleArgs*): a new video, or nullptr.
inline constexpr const char* kVideoModuleFactory = "soravahoro_make_video";
using VideoModuleFactory = Video* (*)(const VideoModuleArgs*) noexcept;

class ModuleVideo final : public Video {
 public:
  // An empty modulePath: the module beside the running executable (besideExecutable()).
  ModuleVideo(std::filesystem::path modulePath, std::filesystem::path storageDir, const core::Clock& clock,
              FfmpegVideo::Options options);
  ~ModuleVideo() override;
  ModuleVideo(const ModuleVideo&) = delete;
  ModuleVideo& operator=(const ModuleVideo&) = delete;

  bool connected() const override { return connected_; }
  void connect() override { connected_ = true; }
  // The connection goes away (tests: the player connects again before its next clip).
  void disconnect() { connected_ = false; }
  std::unique_ptr<VideoStream> play(const std::string& storagePath) override;

  const std::filesystem::path& modulePath() const { return modulePath_; }
  // Whether the module's video is in use (after the first play, unless the module failed to load).
  bool loaded() const { return video_ != nullptr; }
  // The module's file beside /proc/self/exe (empty when that cannot be read).
  static std::filesystem::path besideExecutable();

 private:
  bool load();

  std::filesystem::path modulePath_;
  std::filesystem::path storageDir_;
  const core::Clock& clock_;
  FfmpegVideo::Options options_;
  bool connected_ = true;
  bool tried_ = false;
  std::unique_ptr<Video> video_;
};

}  // namespace platform::desktop
