#pragma once
// The clip video player: a stream of the platform's local playback, shown full-stage in the native
// overlay layer, turned a quarter turn so that a landscape clip fills the portrait stage. A tap pauses it
// and shows play and stop; "stop" follows the end of a clip, a missing or unreadable file and the stop
// control, before the player closes. The device is kept awake while a clip is open and ten seconds after.

#include "core/TimerQueue.h"
#include "manager/ClipPlayback.h"
#include "platform/Video.h"

#include <cstdint>
#include <memory>
#include <string>

namespace engine {
class Container;
class GpuBackend;
class Image;
class Texture;
}  // namespace engine
namespace core {
struct Bitmap;
}

class ClipPlayer : public ClipPlayback {
 public:
  static constexpr double kSleepDelayMs = 10000;

  // layer: the overlay layer the view goes into (kept above the screens and pop-ups); gpu: where the
  // frames go. Without them a clip plays unseen.
  ClipPlayer(engine::Container* layer, engine::GpuBackend* gpu);
  ~ClipPlayer() override;
  ClipPlayer(const ClipPlayer&) = delete;
  ClipPlayer& operator=(const ClipPlayer&) = delete;

  // A clip name is a file name (no separators, no ".."); any other plays nothing and ends in "stop".
  void PlayVDO(const std::string& name) override;
  void StopVDO() override;

  // The player's state (tests and the script mode read it).
  std::unique_ptr<platform::VideoStream> stream;
  std::shared_ptr<engine::Image> videoSurface;   // none while no clip is open
  std::shared_ptr<engine::Container> container;  // created at the first open, then reused
  std::shared_ptr<engine::Image> playControl;
  std::shared_ptr<engine::Container> stopControl;
  bool isPlaying = false;
  core::TimerId sleepTimer = 0;
  // Frames uploaded since the clip opened.
  int framesShown = 0;

 private:
  void createPlayerView();
  void onPlayerFrame();
  void showFrame(core::Bitmap& frame);
  void onSurfaceTouched(core::Event& event);
  // "stop", then closes: unless a "stop" listener opened another clip meanwhile.
  void stopAndClose();
  void allowSleepLater();

  engine::Container* layer_;
  engine::GpuBackend* gpu_;
  std::shared_ptr<engine::Texture> videoTexture_;
  core::Subscription surfaceListener_;
  core::Subscription frameListener_;
  core::Subscription playListener_;
  core::Subscription stopListener_;
  std::uint64_t clipsOpened_ = 0;
};
