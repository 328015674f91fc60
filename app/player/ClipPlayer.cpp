// The view is engine objects in the overlay layer. The platform decodes off the display thread; each
// frame is uploaded here, on it.

#include "player/ClipPlayer.h"

#include "core/Log.h"
#include "engine/Events.h"
#include "engine/Gpu.h"
#include "engine/Image.h"
#include "engine/Texture.h"
#include "platform/Services.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr float kSurfaceWidth = 1280;
constexpr float kSurfaceHeight = 720;

// A clip name names a file of the clip folder and nothing else.
bool plainFileName(const std::string& name) {
  // Refuses ".." anywhere, so "a..b" fails too, though it holds no separator.
  if (name.empty() || name == "." || name.find("..") != std::string::npos) return false;
  return std::none_of(name.begin(), name.end(), [](char c) { return c == '/' || c == '\\' || c == '\0'; });
}

// The player's two embedded pictures, drawn here: a translucent disc with a triangle (play) or a
// square (stop), edges smoothed over one pixel.
core::Bitmap controlPicture(int size, bool play) {
  core::Bitmap b;
  b.width = b.height = size;
  b.pixels.assign(static_cast<std::size_t>(size) * size * 4, 0);
  // The radius is a pixel short of the half size, which leaves room for the smoothed edge: size 64
  // gives c = 32 and r = 31.
  const float c = size / 2.0f, r = c - 1;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      // Distances are taken from pixel centres, so the picture is symmetric: at size 64, x runs
      // from -31.5 to 31.5.
      const float px = x + 0.5f - c, py = y + 0.5f - c;
      // Coverage of the disc: 1 from one pixel inside the edge inwards, falling to 0 at radius r.
      const float disc = std::clamp(r - std::hypot(px, py), 0.0f, 1.0f);
      float mark;
      if (play) {
        // A triangle pointing right; each edge distance is negative inside (this winding).
        const float ax = -0.32f * r, ay = -0.45f * r, bx = -0.32f * r, by = 0.45f * r, cx = 0.5f * r, cy = 0;
        auto inside = [&](float x0, float y0, float x1, float y1) {
          const float ex = x1 - x0, ey = y1 - y0, len = std::hypot(ex, ey);
          return ((px - x0) * ey - (py - y0) * ex) / len;
        };
        // The largest of the three signed distances belongs to the nearest edge, or to one the
        // point lies beyond. Negated, it is the depth inside the triangle, which the clamp turns
        // into coverage.
        mark = std::clamp(-std::max({inside(ax, ay, cx, cy), inside(cx, cy, bx, by), inside(bx, by, ax, ay)}),
                          0.0f, 1.0f);
      } else {
        const float s = r * 0.42f;
        // The larger of the two axis distances makes a square with half side s; at size 48, r is
        // 23 and s about 9.7.
        mark = std::clamp(s - std::max(std::abs(px), std::abs(py)), 0.0f, 1.0f);
      }
      std::uint8_t* p = &b.pixels[(static_cast<std::size_t>(y) * size + x) * 4];
      const float shade = 0.15f + 0.85f * mark;  // dark disc, white mark
      p[0] = p[1] = p[2] = static_cast<std::uint8_t>(255 * shade);
      // Outside the disc the alpha is 0; on the bare disc it is 0.6 of full, and it rises to full
      // inside the mark.
      p[3] = static_cast<std::uint8_t>(255 * disc * (0.6f + 0.4f * mark));
    }
  }
  return b;
}

// True only for a touch event with a touch that has just ended on the target; other events and
// touch phases fall through.
bool tapEnded(core::Event& event, engine::DisplayObject& target) {
  auto* touch = dynamic_cast<engine::TouchEvent*>(&event);
  return touch && touch->getTouch(target, engine::TouchPhase::Ended) != nullptr;
}

}  // namespace

// Both pointers are borrowed and either may be null: without a layer the view is attached nowhere,
// without a gpu no textures are made.
ClipPlayer::ClipPlayer(engine::Container* layer, engine::GpuBackend* gpu) : layer_(layer), gpu_(gpu) {}

ClipPlayer::~ClipPlayer() {
  // The view leaves the overlay, and no timer is left pointing here.
  StopVDO();
  // Must follow StopVDO(), which may have just started this timer through allowSleepLater().
  if (sleepTimer != 0 && platform::services().timers) platform::services().timers->clearTimeout(sleepTimer);
  if (container && container->parent()) container->parent()->removeChild(container.get());
}

void ClipPlayer::createPlayerView() {
  container = engine::make<engine::Container>();
  container->setName("video");
  // A quarter turn about the origin maps (x, y) to (720 - y, x), so the 1280 x 720 surface covers
  // an area 720 wide and 1280 high. Position and rotation must change together.
  container->setPosition(720, 0);
  container->setRotation(std::numbers::pi_v<float> / 2);

  engine::GpuBackend* gpu = gpu_;
  auto picture = [gpu](int size, bool play) {
    return gpu ? engine::Texture::fromBitmap(*gpu, controlPicture(size, play)) : nullptr;
  };
  playControl = engine::make<engine::Image>(picture(64, true));
  playControl->setName("play");
  playControl->setSmoothing(true);
  // The pivot in the middle keeps the button centred on the surface whatever its scale.
  playControl->setPivot(playControl->width() / 2, playControl->height() / 2);
  playControl->setScale(2);
  playControl->setPosition(kSurfaceWidth / 2, kSurfaceHeight / 2);
  playListener_ = core::Subscription(*playControl, engine::events::kTouch, [this](core::Event& e) {
    if (!tapEnded(e, *playControl) || !videoSurface || isPlaying) return;
    e.stopPropagation();  // the view behind must not pause again
    isPlaying = true;
    if (stream) stream->resume();
    playControl->setVisible(false);
    stopControl->setVisible(false);
  });

  stopControl = engine::make<engine::Container>();
  stopControl->setName("stop");
  auto stopPicture = engine::make<engine::Image>(picture(48, false));
  stopPicture->setSmoothing(true);
  stopPicture->setScale(1.5f);
  stopPicture->setPosition(20, 20);
  stopControl->addChild(stopPicture);
  stopListener_ = core::Subscription(*stopControl, engine::events::kTouch, [this](core::Event& e) {
    if (!tapEnded(e, *stopControl)) return;
    e.stopPropagation();
    stopAndClose();
  });
}

void ClipPlayer::PlayVDO(const std::string& name) {
  platform::Video* video = platform::services().video;
  if (!video) {
    core::debugLog("ClipPlayer: this device plays no clips");
    return;
  }
  if (!video->connected()) video->connect();
  // Takes down any clip still running before its stream and surface are replaced. This can start
  // the sleep timer, which is cancelled further down.
  StopVDO();
  // Lets stopAndClose() notice that a listener has opened another clip.
  ++clipsOpened_;

  const bool plain = plainFileName(name);
  if (!plain) core::debugLog("ClipPlayer: refused the clip name \"" + name + "\"");
  // A refused name plays nothing: its stream fails at once and ends in "stop" like a missing file.
  stream = video->play(plain ? "VDO/" + name + ".flv" : std::string());

  // The container and controls are built once and reused; the surface, texture and stream are new
  // for each clip.
  if (!container) createPlayerView();
  // Black until the first frame.
  core::Bitmap black;
  // Two by two pixels at four bytes each make 16 bytes; the loop sets bytes 3, 7, 11 and 15, the
  // alphas, to opaque.
  black.width = black.height = 2;
  black.pixels.assign(16, 0);
  for (int i = 3; i < 16; i += 4) black.pixels[i] = 255;
  if (gpu_) videoTexture_ = engine::Texture::fromBitmap(*gpu_, black);
  videoSurface = engine::make<engine::Image>(videoTexture_);
  videoSurface->setName("surface");
  videoSurface->setSize(kSurfaceWidth, kSurfaceHeight);
  isPlaying = true;
  framesShown = 0;
  frameListener_ =
      core::Subscription(*container, engine::events::kEnterFrame, [this](core::Event&) { onPlayerFrame(); });

  // Index 0 puts the surface beneath the play and stop controls.
  container->addChildAt(videoSurface, 0);
  surfaceListener_ = core::Subscription(*videoSurface, engine::events::kTouch,
                                        [this](core::Event& e) { onSurfaceTouched(e); });
  if (layer_) layer_->addChild(container);

  platform::Services& services = platform::services();
  // A timer left from the previous clip would otherwise turn keep-awake off in the middle of this
  // one. An id of 0 means no timer is pending.
  if (services.timers && sleepTimer != 0) services.timers->clearTimeout(sleepTimer);
  sleepTimer = 0;
  if (services.app) services.app->setKeepAwake(true);

  container->addChild(playControl);
  container->addChild(stopControl);
  playControl->setVisible(false);
  stopControl->setVisible(false);
}

void ClipPlayer::onSurfaceTouched(core::Event& event) {
  // While paused, taps on the surface do nothing; only the play control resumes the clip.
  if (!videoSurface || !isPlaying || !tapEnded(event, *videoSurface)) return;
  event.stopPropagation();
  isPlaying = false;
  if (stream) stream->pause();
  playControl->setVisible(true);
  stopControl->setVisible(true);
}

void ClipPlayer::onPlayerFrame() {
  if (!stream) return;
  // The overlay stays above whatever joined the layer after it (a pop-up).
  engine::Container* layer = layer_;
  if (layer && container->parent() == layer &&
      layer->getChildIndex(container.get()) != layer->numChildren() - 1)
    layer->addChild(container);
  core::Bitmap frame;
  if (stream->takeFrame(frame)) showFrame(frame);
  // Checked after the frame is taken, so a last frame delivered together with the end is still
  // shown. It stays the last step because it can drop the stream and the listener running this
  // method.
  if (platform::finished(stream->status())) stopAndClose();
}

void ClipPlayer::showFrame(core::Bitmap& frame) {
  engine::GpuBackend* gpu = gpu_;
  if (!gpu || frame.empty()) return;
  const auto& picture = videoTexture_ ? videoTexture_->picture() : nullptr;
  if (picture && picture->valid() && picture->width() == frame.width && picture->height() == frame.height &&
      picture->source().bitmap) {
    // Same size: the pixels change in place.
    *picture->source().bitmap = std::move(frame);
    // The frame has been moved from, so size and pixels are read from the bitmap that took them. A
    // row is width times 4 bytes: 5120 for a width of 1280.
    const core::Bitmap& kept = *picture->source().bitmap;
    gpu->updatePicture(*picture, {0, 0, kept.width, kept.height}, kept.pixels.data(), kept.width * 4);
  } else {
    // The old picture is released before the texture that leads to it is replaced.
    if (picture) picture->release();
    videoTexture_ = engine::Texture::fromBitmap(*gpu, frame);
    videoSurface->setTexture(videoTexture_);
    // Set again after the texture change, so a clip of any size fills the surface: a 640 x 360
    // frame is shown at 1280 x 720.
    videoSurface->setSize(kSurfaceWidth, kSurfaceHeight);
  }
  ++framesShown;
}

void ClipPlayer::stopAndClose() {
  // Remembered before the listeners run: if this is clip 3 and a listener calls PlayVDO(), the
  // counter becomes 4 and the new clip is left alone.
  const std::uint64_t closing = clipsOpened_;
  dispatchEventWith(kStopEvent);
  // A "stop" listener may have opened the next clip already: that one stays.
  if (clipsOpened_ == closing) StopVDO();
}

void ClipPlayer::StopVDO() {
  // The surface and the stream are guarded separately, so repeated calls are harmless and the
  // sleep delay starts only when a surface was really taken down.
  if (videoSurface) {
    if (container->parent()) container->parent()->removeChild(container.get());
    container->removeChild(videoSurface.get());
    surfaceListener_.reset();
    videoSurface.reset();
    if (videoTexture_) videoTexture_->picture()->release();
    videoTexture_.reset();
    allowSleepLater();
  }
  if (stream) {
    frameListener_.reset();
    stream.reset();
  }
  isPlaying = false;
}

void ClipPlayer::allowSleepLater() {
  core::TimerQueue* timers = platform::services().timers;
  if (!timers) return;
  // Restarts the delay, so at most one timer is pending.
  if (sleepTimer != 0) timers->clearTimeout(sleepTimer);
  sleepTimer = timers->setTimeout(kSleepDelayMs, [this] {
    // The timer has fired, so its id is forgotten before anything could try to clear it.
    sleepTimer = 0;
    if (platform::AppControl* app = platform::services().app) app->setKeepAwake(false);
  });
}
