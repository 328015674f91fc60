#pragma once
// Clip playback on the desktop with FFmpeg (libavformat, libavcodec, libswscale, libswresample): one
// worker thread per stream demuxes and decodes, converts the pictures to RGBA (at most 1280 x 720) into a
// short queue, and feeds the sound to an SDL audio device. The display thread takes the frame due by
// the app's clock; play time starts with the first frame taken and stands still while paused.

#include "core/Clock.h"
#include "platform/Video.h"

#include <filesystem>
#include <memory>
#include <string>

namespace platform::desktop {

class FfmpegVideo final : public Video {
 public:
  struct Options {
    // Sound through SDL audio; headless runs use SDL's dummy output (it plays nothing, at the right pace).
    bool audio = true;
    bool dummyAudio = false;
    // On virtual time (tests, the script mode) a frame waits for the decoder instead of running ahead
    // of it, so what is shown after N frames does not depend on the machine's speed.
    bool waitForDecoder = false;
  };

  FfmpegVideo(std::filesystem::path storageDir, const core::Clock& clock, Options options);
  ~FfmpegVideo() override;

  bool connected() const override { return connected_; }
  void connect() override { connected_ = true; }
  // The connection goes away (tests: the player connects again before its next clip).
  void disconnect() { connected_ = false; }
  std::unique_ptr<VideoStream> play(const std::string& storagePath) override;

  const std::filesystem::path& storageDir() const { return storageDir_; }
  // Storage paths that stay inside the folder: relative, no "..", not empty.
  static bool acceptablePath(const std::string& storagePath);

 private:
  std::filesystem::path storageDir_;
  const core::Clock& clock_;
  Options options_;
  bool connected_ = true;
};

// What play() returns on the desktop, for tests and the script mode.
class FfmpegStream : public VideoStream {
 public:
  // Blocks until the worker has a frame that was not taken yet, or has ended, or maxMs passed. True unless
  // the time ran out.
  virtual bool waitDecoded(int maxMs) = 0;
  // Whether the clip has sound that reaches an audio device.
  virtual bool playsSound() const = 0;
};

}  // namespace platform::desktop
