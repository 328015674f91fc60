#include "engine/Engine.h"

#include "core/Log.h"
#include "engine/Painter.h"
#include "platform/PictureCodec.h"
#include "platform/Services.h"
#include "text/Font.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace engine {

// [SECTION] Options

bool EngineOptions::parseArgs(std::vector<std::string>& args, EngineOptions& o, std::string* error) {
  std::vector<std::string> rest;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--headless") {
      o.headless = true;
    } else if (a == "--hidden") {
      o.hiddenWindow = true;
    } else if (a == "--no-vsync") {
      o.vsync = false;
    } else if (a == "--screen" || a.rfind("--screen=", 0) == 0) {
      std::string v;
      if (a == "--screen") {
        if (i + 1 >= args.size()) {
          if (error) *error = "--screen needs a size such as 1080x1920";
          return false;
        }
        v = args[++i];
      } else {
        v = a.substr(9);
      }
      const auto x = v.find_first_of("xX");
      int w = 0, h = 0;
      bool ok = x != std::string::npos;
      if (ok) {
        auto r1 = std::from_chars(v.data(), v.data() + x, w);
        auto r2 = std::from_chars(v.data() + x + 1, v.data() + v.size(), h);
        ok = r1.ec == std::errc() && r1.ptr == v.data() + x && r2.ec == std::errc() &&
             r2.ptr == v.data() + v.size();
      }
      if (!ok || w < 16 || h < 16 || w > 16384 || h > 16384) {
        if (error) *error = "--screen: not a size such as 1080x1920: " + v;
        return false;
      }
      o.screenWidth = w;
      o.screenHeight = h;
    } else {
      rest.push_back(a);
    }
  }
  args = std::move(rest);
  return true;
}

// [SECTION] Start-up

WindowOptions EngineOptions::window() const {
  WindowOptions w;
  w.title = title;
  w.width = screenWidth;
  w.height = screenHeight;
  w.headless = headless;
  w.hidden = hiddenWindow;
  w.vsync = vsync;
  w.resizable = resizable && !headless;
  w.stageWidth = static_cast<int>(std::lround(stageWidth));
  w.stageHeight = static_cast<int>(std::lround(stageHeight));
  return w;
}

namespace {

void keepLargeBlocksApart() {
#if defined(__GLIBC__)
  // Decoded pictures and GPU copies are large and short-lived: mapped on their own and returned to the
  // system when freed. (glibc would otherwise raise the threshold after the first such free and keep
  // them in the heap.) What a frame takes and gives back (the GL driver's blocks for its vertices and
  // binning, up to a few hundred kB) stays in the heap for the next frame: mapping, trimming and
  // faulting it in anew each frame was half the display thread's time.
  static const bool once =
      mallopt(M_MMAP_THRESHOLD, 256 * 1024) == 1 && mallopt(M_TRIM_THRESHOLD, 1024 * 1024) == 1;
  (void)once;
#endif
}
}  // namespace

Engine::Engine(EngineOptions options, std::unique_ptr<PlatformBackend> platform)
    : options_(std::move(options)), platform_(std::move(platform)) {
  const double t0 = wallClock_.nowMs();
  if (!platform_) throw EngineError("no platform back end");
  if (options_.stageWidth <= 0 || options_.stageHeight <= 0) throw EngineError("no stage size");
  keepLargeBlocksApart();
  init();
  stats_.firstFrameMs = -t0;  // completed by the first drawn frame
  if (!options_.headless && !options_.hiddenWindow) platform_->showWindow();
}

void Engine::init() {
  painter_ = std::make_unique<Painter>(platform_->gpu());
  refit();
  stage_ = std::make_shared<Stage>(options_.stageWidth, options_.stageHeight);
  stage_->setFocusChangedHandler([this](TextInputTarget* focus) {
    if (!platform_) return;
    if (focus) platform_->setNumericKeypad(focus->wantsNumericKeypad());
    if (focus && !textInput_) {
      platform_->setTextInput(true);
      textInput_ = true;
    } else if (!focus && textInput_) {
      platform_->setTextInput(false);
      textInput_ = false;
    }
  });
  stage_->setOffscreenRenderer([this](DisplayObject& object, std::uint32_t background) {
    return renderOffscreen(object, background);
  });
  assets_ = std::make_unique<AssetStore>(platform_->gpu(), options_.assetRoot);
}

void Engine::refit() {
  int w = 0, h = 0;
  platform_->drawableSize(w, h);
  if (w <= 0 || h <= 0) return;
  screenW_ = w;
  screenH_ = h;
  viewport_ = fitViewport(screenW_, screenH_, options_.stageWidth, options_.stageHeight);
}

Engine::~Engine() {
  if (stage_) {
    stage_->setFocusChangedHandler({});
    stage_->removeChildren(true);
  }
  root_.reset();
  stage_.reset();
  assets_.reset();
  painter_.reset();
  platform_.reset();
}

GpuBackend& Engine::gpu() {
  return platform_->gpu();
}

std::string Engine::rendererName() const {
  return platform_->gpu().name();
}

double Engine::time() const {
  return stage_->time();
}

bool Engine::quitRequested() const {
  if (quit_) return true;
  const platform::AppControl* app = platform::services().app;
  return app && app->exitRequested();
}

DisplayObject* Engine::createRoot(const std::function<DisplayObjectPtr(Engine&)>& makeRoot) {
  if (!makeRoot) return nullptr;
  if (root_) root_->removeFromParent(true);
  root_ = makeRoot(*this);
  if (root_) stage_->addChild(root_);
  return root_.get();
}

int Engine::run(const std::function<DisplayObjectPtr(Engine&)>& makeRoot) {
  createRoot(makeRoot);
  const bool vsynced = options_.vsync && !options_.headless;
  while (!quitRequested()) {
    const double start = wallClock_.nowMs();
    frame();
    if (!running_) {
      // In the background: wake for events (the return) and keep the network and timers going.
      platform_->waitEvents(16);
    } else if (!options_.virtualClock && (!vsynced || !drewLast_)) {
      // Paced at 60 frames a second where no present waits for the display (an undrawn frame presents
      // nothing); input cuts the wait short.
      const double spent = wallClock_.nowMs() - start;
      if (spent < 1000.0 / 60) platform_->waitEvents(static_cast<int>(1000.0 / 60 - spent));
    }
  }
  return 0;
}

void Engine::runFrames(int count) {
  for (int i = 0; i < count; ++i) frame();
}

bool Engine::frame() {
  const double start = wallClock_.nowMs();
  pumpEvents();
  platform::pumpServices();
  if (options_.virtualClock) {
    // Virtual time must not run ahead of the decoding: a load completes on the frame after it started,
    // however slow the machine.
    AssetStore::settleAll();
  }
  assets_->update();
  advanceClock();
  drewLast_ = false;
  if (running_ && drawing_) {
    const double renderStart = wallClock_.nowMs();
    render();
    const double end = wallClock_.nowMs();
    stats_.lastRenderMs = end - renderStart - stats_.lastGpuMs;
    stats_.lastFrameMs = end - start - stats_.lastGpuMs;
    if (drewLast_) {
      ++stats_.rendered;
      if (!drawnOnce_) {
        drawnOnce_ = true;
        stats_.firstFrameMs += end;
      }
    }
  } else if (running_) {
    // What was drawn is behind the state now: a screenshot draws afresh.
    stageDrawn_ = false;
    windowHoldsStage_ = false;
  }
  ++stats_.frames;
  return !quitRequested();
}

void Engine::advanceClock() {
  double dt;
  if (options_.virtualClock) {
    // Virtual time stands for the wall clock: timers and waits go on while the engine is stopped.
    options_.virtualClock->advance(1000.0 / 60);
    dt = 1.0 / 60;
  } else {
    const double now = wallClock_.nowMs();
    dt = lastTickMs_ < 0 ? 0 : (now - lastTickMs_) / 1000;
    lastTickMs_ = now;
  }
  if (!running_) return;
  stage_->advanceTime(std::clamp(dt, 0.0, 0.25));
}

void Engine::stop() {
  running_ = false;
}

void Engine::start() {
  if (running_) return;
  running_ = true;
  lastTickMs_ = -1;  // the time away is not one long frame
}

void Engine::enterBackground() {
  if (background_) return;
  background_ = true;
  pointersDown_.clear();
  stage_->cancelTouches();
  stop();
  if (lifecycle_) lifecycle_(false);
}

void Engine::enterForeground() {
  if (!background_) return;
  background_ = false;
  shownCurrent_ = false;  // the device may have dropped the window's pixels meanwhile
  start();
  if (lifecycle_) lifecycle_(true);
}

// [SECTION] Input

Point Engine::toStage(float px, float py) const {
  const float s = viewport_.scale > 0 ? viewport_.scale : 1;
  return Point{(px - viewport_.x) / s, (py - viewport_.y) / s};
}

void Engine::pumpEvents() {
  events_.clear();
  platform_->pollEvents(events_);
  for (const PlatformEvent& e : events_) handle(e);
  events_.clear();
}

void Engine::handle(const PlatformEvent& e) {
  using T = PlatformEvent::Type;
  auto down = [&](int id) { return std::find(pointersDown_.begin(), pointersDown_.end(), id); };
  switch (e.type) {
    case T::Quit:
      quit_ = true;
      break;
    case T::Background:
      enterBackground();
      break;
    case T::Foreground:
      enterForeground();
      break;
    case T::Resized:
      if (options_.resizable && !options_.headless) refit();
      shownCurrent_ = false;
      break;
    case T::Exposed:
      shownCurrent_ = false;
      break;
    case T::TargetsReset:
      platform_->rebuild(false);
      stageDrawn_ = false;
      windowHoldsStage_ = false;
      shownCurrent_ = false;
      break;
    case T::DeviceReset:
      rebuildTextures();
      break;
    case T::KeyDown:
      if (e.key == Key::Other || (e.key == Key::Back && e.repeat)) break;
      stage_->keyDown(e.key);
      break;
    case T::TextInput:
      stage_->textInput(e.text);
      break;
    case T::PointerDown: {
      if (background_ || down(e.pointer) != pointersDown_.end()) break;
      pointersDown_.push_back(e.pointer);
      const Point p = toStage(e.x, e.y);
      stage_->touchBegan(e.pointer, p.x, p.y);
      break;
    }
    case T::PointerMove: {
      if (down(e.pointer) == pointersDown_.end()) break;
      const Point p = toStage(e.x, e.y);
      stage_->touchMoved(e.pointer, p.x, p.y);
      break;
    }
    case T::PointerUp: {
      auto it = down(e.pointer);
      if (it == pointersDown_.end()) break;
      pointersDown_.erase(it);
      const Point p = toStage(e.x, e.y);
      stage_->touchEnded(e.pointer, p.x, p.y);
      break;
    }
    case T::Wheel: {
      if (background_) break;
      const Point p = toStage(e.x, e.y);
      stage_->wheel(p.x, p.y, e.dx * kPointsPerWheelNotch, -e.dy * kPointsPerWheelNotch);
      break;
    }
  }
}

// [SECTION] Rendering

void Engine::render() {
  stats_.lastGpuMs = 0;
  drewLast_ = false;
  // Nobody sees an offscreen window. When it is exactly the stage it is drawn as the stage, so no second
  // stage-sized buffer is kept; otherwise the stage target (readScreen composes the window).
  const bool toStage = options_.headless && !windowIsStage();
  const std::uint32_t clear = toStage ? stage_->color() : windowClearColor();
  if (toStage)
    recordStage();
  else
    recordWindow();
  if (shownCurrent_ && clear == shownClear_ && painter_->unchanged()) {
    // Nothing on the stage changed since the frame on show: drawing it again would give the same pixels.
    painter_->discard();
    stats_.batches = painter_->stats().batches;
    stats_.triangles = painter_->stats().triangles;
    stats_.pixels = painter_->stats().pixels;
    stats_.blendedPixels = painter_->stats().blendedPixels;
    ++stats_.unchanged;
    return;
  }
  const bool drawn = toStage ? submitStage() : submitWindow();
  platform_->flush();  // submitted here, so the wait below is the GPU's alone
  if (options_.measureGpu || options_.finishFrames) {
    // One frame in flight at most, as on a device's display.
    const double t = wallClock_.nowMs();
    platform_->finish();
    if (options_.measureGpu) stats_.lastGpuMs = wallClock_.nowMs() - t;
  }
  if (!options_.headless) {
    platform_->present();
    windowHoldsStage_ = false;  // a presented back buffer is undefined
  }
  shownCurrent_ = drawn;
  shownClear_ = clear;
  drewLast_ = true;
}

bool Engine::windowIsStage() const {
  return screenW_ == options_.stageWidth && screenH_ == options_.stageHeight && viewport_.x == 0 &&
         viewport_.y == 0 && viewport_.width == options_.stageWidth &&
         viewport_.height == options_.stageHeight;
}

std::uint32_t Engine::windowClearColor() const {
  // A window that is exactly the stage has no letterbox: cleared with the stage's colour, one fill fewer.
  return windowIsStage() ? stage_->color() : 0;
}

void Engine::recordStage() {
  painter_->begin({}, {0, 0, static_cast<int>(options_.stageWidth), static_cast<int>(options_.stageHeight)});
  stage_->render(*painter_);
}

void Engine::recordWindow() {
  // Straight into the viewport at the window's own resolution: pictures sampled once, glyphs
  // rasterised at the size they are shown.
  const float s = viewport_.scale > 0 ? viewport_.scale : 1;
  painter_->begin(Matrix{s, 0, 0, s, static_cast<float>(viewport_.x), static_cast<float>(viewport_.y)},
                  {viewport_.x, viewport_.y, viewport_.width, viewport_.height});
  const Rect stageRect{0, 0, options_.stageWidth, options_.stageHeight};
  painter_->pushClip(stageRect);
  if (!windowIsStage()) painter_->drawRect(nullptr, stageRect, {}, stage_->color(), 1, false);
  stage_->render(*painter_);
  painter_->popClip();
}

bool Engine::submitStage() {
  const bool bound = platform_->beginDraw(DrawTarget::Stage, stage_->color());
  if (bound) {
    painter_->end();
    stageDrawn_ = true;
  } else {
    painter_->discard();
  }
  platform_->endDraw();
  endFrame();
  return bound;
}

bool Engine::submitWindow() {
  platform_->beginDraw(DrawTarget::Window, windowClearColor());
  painter_->end();
  endFrame();
  stageDrawn_ = false;
  windowHoldsStage_ = windowIsStage();
  return true;
}

void Engine::endFrame() {
  text::releaseRetiredPages();
  stats_.batches = painter_->stats().batches;
  stats_.triangles = painter_->stats().triangles;
  stats_.pixels = painter_->stats().pixels;
  stats_.blendedPixels = painter_->stats().blendedPixels;
}

void Engine::drawStage() {
  recordStage();
  submitStage();
  shownCurrent_ = false;  // the frame on show may be another
}

void Engine::drawWindow() {
  recordWindow();
  submitWindow();
  shownCurrent_ = false;
}

void Engine::composeScreen() {
  platform_->beginDraw(DrawTarget::Window, 0);
  platform_->drawStageTarget(viewport_);
}

core::Bitmap Engine::renderOffscreen(DisplayObject& object, std::uint32_t background) {
  core::Bitmap out;
  // The stage target is borrowed: the next read of the stage draws the stage into it again.
  if (platform_->beginDraw(DrawTarget::Stage, background)) {
    painter_->begin();
    painter_->pushState(object.transformationMatrix(), object.alpha(), object.blendMode());
    object.render(*painter_);
    painter_->popState();
    painter_->end();
    text::releaseRetiredPages();
    platform_->endDraw();
    stageDrawn_ = false;
    out = platform_->readStage();
  } else {
    platform_->endDraw();
  }
  return out;
}

core::Bitmap Engine::readStage() {
  if (windowIsStage()) {
    // The window is the stage: read it, and never make a stage target only for this.
    if (!windowHoldsStage_) drawWindow();
    return platform_->readWindow();
  }
  if (!stageDrawn_) drawStage();  // a window frame went to the window, not the target
  return platform_->readStage();
}

core::Bitmap Engine::readScreen() {
  // The window's back buffer is undefined after a present: draw it again and read before presenting.
  if (options_.headless && windowIsStage()) {
    if (!windowHoldsStage_) drawWindow();
  } else if (options_.headless) {
    if (!stageDrawn_) drawStage();
    composeScreen();
  } else {
    drawWindow();
  }
  core::Bitmap out = platform_->readWindow();
  platform_->present();
  windowHoldsStage_ = false;
  if (!options_.headless || windowIsStage()) shownCurrent_ = false;
  return out;
}

bool Engine::screenshot(const std::string& path, std::string* error, int divisor) {
  divisor = std::clamp(divisor, 1, 8);
  DrawTarget target = DrawTarget::Window;
  if (windowIsStage()) {
    if (!windowHoldsStage_) drawWindow();
  } else {
    if (!stageDrawn_) drawStage();  // a window frame went to the window, not the target
    target = DrawTarget::Stage;
  }
  const int w = static_cast<int>(options_.stageWidth), h = static_cast<int>(options_.stageHeight);
  const int outW = w / divisor, outH = h / divisor;
  // A band at a time, so no whole copy of the stage is held while the file is written.
  std::vector<std::uint8_t> rows;
  const platform::PngRows band = [&](int first, int count, std::uint8_t* out) {
    rows.resize(static_cast<std::size_t>(w) * 4 * count * divisor);
    if (!platform_->readRows(target, first * divisor, count * divisor, rows.data())) return false;
    // Each pixel the mean of a divisor x divisor block.
    const int area = divisor * divisor;
    for (int y = 0; y < count; ++y)
      for (int x = 0; x < outW; ++x)
        for (int c = 0; c < 4; ++c) {
          int sum = 0;
          for (int dy = 0; dy < divisor; ++dy)
            for (int dx = 0; dx < divisor; ++dx)
              sum += rows[(static_cast<std::size_t>(y * divisor + dy) * w + (x * divisor + dx)) * 4 + c];
          out[(static_cast<std::size_t>(y) * outW + x) * 4 + c] = static_cast<std::uint8_t>(sum / area);
        }
    return true;
  };
  return platform::savePngRows(outW, outH, 32, band, path, error);
}

void Engine::rebuildTextures() {
  platform_->rebuild(true);
  stageDrawn_ = false;
  windowHoldsStage_ = false;
  shownCurrent_ = false;
}

}  // namespace engine
