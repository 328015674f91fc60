#pragma once
// The display engine: a window standing for the phone screen (or an offscreen one when headless), the
// 720 x 1280 stage fitted into it once per start, the asset store, and the frame loop.
//
// One frame, in this order:
//   1. platform events: input (touch, mouse as finger 0, keys, text), lifecycle, back key
//   2. platform::pumpServices(): network, social, notifications, due timers; then the asset store's
//      uploads and progress
//   3. clocks: stage.advanceTime(dt) (the stage juggler, then "enterFrame"), dt clamped to 0.25 s
//   4. render: the stage into a 720 x 1280 target, scaled into the viewport, letterbox black (headless:
//      the target only; readScreen() composes the window on demand)
// A stopped engine (the application is in the background) skips steps 3 and 4 only.
//
// With a virtual clock (script mode, tests) every frame advances it by exactly 1/60 s and dt is 1/60 s.

#include "core/Clock.h"
#include "engine/AssetStore.h"
#include "engine/DisplayObject.h"
#include "engine/Gpu.h"
#include "engine/Stage.h"
#include "engine/Viewport.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace engine {

struct EngineOptions {
  // The phone screen the window stands for, in pixels; 0 x 0: headless 720 x 1280, on the desktop
  // 540 x 960 scaled to fit the display's usable area.
  int screenWidth = 0;
  int screenHeight = 0;
  // SDL's offscreen video driver with the opengles2 renderer; no display needed.
  bool headless = false;
  // A real window that is never shown.
  bool hiddenWindow = false;
  core::ManualClock* virtualClock = nullptr;
  std::string title = "SoravaHoro";
  bool vsync = true;
  float stageWidth = 720;
  float stageHeight = 1280;
  std::string assetRoot = ".";
  // Forces the GPU to finish each frame (SDL_RenderReadPixels of one pixel) so frameStats shows the GPU
  // time too (benchmarks).
  bool measureGpu = false;

  // Takes the engine's options out of a command line: --screen WxH, --headless, --hidden, --no-vsync.
  // Leaves every other argument in args. false with *error on a malformed value.
  static bool parseArgs(std::vector<std::string>& args, EngineOptions& options, std::string* error);
};

struct FrameStats {
  std::uint64_t frames = 0;    // frames run, stopped ones included
  std::uint64_t rendered = 0;  // frames drawn
  double lastFrameMs = 0;      // CPU time of the last drawn frame (steps 1-4, without waiting for vsync)
  double lastRenderMs = 0;     // of which drawing (tree walk, batching, submission)
  double lastGpuMs = 0;        // waiting for the GPU to finish, with measureGpu
  int batches = 0;             // of the last drawn frame
  int triangles = 0;
  double firstFrameMs = 0;  // from construction to the end of the first drawn frame
};

// Reported by the application for the script mode: the shown screen and whether a transition runs.
struct ScreenState {
  std::string id;
  bool transitioning = false;
};
using ScreenProbe = std::function<ScreenState()>;

class EngineError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Engine {
 public:
  // Starts SDL, opens the window and the renderer; throws EngineError when that is impossible.
  explicit Engine(EngineOptions options = {});
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  const EngineOptions& options() const { return options_; }
  Stage& stage() { return *stage_; }
  const std::shared_ptr<Stage>& stagePtr() const { return stage_; }
  AssetStore& assets() { return *assets_; }
  GpuBackend& gpu();
  std::string rendererName() const;
  // Computed once, from the screen's pixel size at start.
  const Viewport& viewport() const { return viewport_; }
  int screenWidth() const { return screenW_; }
  int screenHeight() const { return screenH_; }

  // Creates the root (now that the stage exists), adds it to the stage and loops until quit() or the
  // application asks to exit (platform::services().app->exitRequested()). Returns the exit status.
  int run(const std::function<DisplayObjectPtr(Engine&)>& makeRoot);
  DisplayObject* createRoot(const std::function<DisplayObjectPtr(Engine&)>& makeRoot);
  DisplayObject* root() const { return root_.get(); }
  // One frame (see above); false once quit or exit was requested.
  bool frame();
  void runFrames(int count);
  void quit() { quit_ = true; }
  bool quitRequested() const;

  // Lifecycle. Several losses before a return leave one wait: the first return starts again.
  void stop();
  void start();
  bool isRunning() const { return running_; }
  // The application lost / regained the foreground (the back end calls these on SDL's events).
  void enterBackground();
  void enterForeground();
  void setLifecycleHandler(std::function<void(bool foreground)> handler) { lifecycle_ = std::move(handler); }

  // The stage as drawn by the last frame (or drawn now when none was), 720 x 1280 RGBA.
  core::Bitmap readStage();
  // The stage as a PNG; false with *error when it cannot be written.
  bool screenshot(const std::string& path, std::string* error = nullptr);
  // The window's pixels (letterbox included), for tests of the fit.
  core::Bitmap readScreen();

  // Rebuilds every GPU picture from its source, as after SDL_RENDER_DEVICE_RESET.
  void rebuildTextures();

  void setScreenProbe(ScreenProbe probe) { probe_ = std::move(probe); }
  const ScreenProbe& screenProbe() const { return probe_; }

  const FrameStats& frameStats() const { return stats_; }
  // Seconds of engine time (the stage's clock).
  double time() const;

 private:
  struct Backend;
  void pumpEvents();
  void render();
  void composeScreen();
  void advanceClock();

  EngineOptions options_;
  std::unique_ptr<Backend> backend_;
  std::unique_ptr<AssetStore> assets_;
  std::shared_ptr<Stage> stage_;
  DisplayObjectPtr root_;
  Viewport viewport_;
  int screenW_ = 0, screenH_ = 0;
  bool running_ = true;
  bool quit_ = false;
  bool drawnOnce_ = false;
  double lastTickMs_ = -1;
  std::function<void(bool)> lifecycle_;
  ScreenProbe probe_;
  FrameStats stats_;
  core::SteadyClock wallClock_;
};

}  // namespace engine
