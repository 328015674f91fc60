#pragma once
// The display engine: a window standing for the phone screen (or an offscreen one when headless), the
// design stage (the application's size) fitted into it show-all, the asset store, and the frame loop. The
// window, its events and its render targets come from a platform back end (engine/Platform.h).
//
// One frame, in this order:
//   1. platform events: input (touch, mouse as finger 0, wheel, keys, text), lifecycle, back key,
//      size changes (a resizable desktop window refits the stage)
//   2. platform::pumpServices(): network, social, notifications, due timers; then the asset store's
//      uploads and progress
//   3. clocks: stage.advanceTime(dt) (the stage juggler, then "enterFrame"), dt clamped to 0.25 s
//   4. render: in a window, the stage straight into the viewport at the window's resolution, letterbox
//      black; headless, straight into the offscreen window when it is exactly the stage, else into the
//      stage-sized target (readScreen() composes the window on demand). A frame that would draw
//      what is on show already (nothing on the stage changed: no input, tween, animation, answer, picture
//      or refit moved anything) is left undrawn, and the shown one stays.
// A stopped engine (the application is in the background) skips steps 3 and 4 only.
//
// With a virtual clock (script mode, tests) every frame advances it by exactly 1/60 s and dt is 1/60 s,
// and a frame waits for the pictures being decoded for any asset store, so loads complete on the same
// frame on any machine. finishFrames (the script mode) finishes each frame on the GPU.

#include "core/Clock.h"
#include "engine/AssetStore.h"
#include "engine/DisplayObject.h"
#include "engine/Gpu.h"
#include "engine/Platform.h"
#include "engine/Stage.h"
#include "engine/Viewport.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace engine {

class Painter;

struct EngineOptions {
  // The phone screen the window stands for, in pixels; 0 x 0: headless the stage's size, on the desktop
  // 540 x 960 scaled to fit the display's usable area.
  int screenWidth = 0;
  int screenHeight = 0;
  // An offscreen window (the opengles2 renderer on Mesa): no display needed.
  bool headless = false;
  // A real window that is never shown.
  bool hiddenWindow = false;
  core::ManualClock* virtualClock = nullptr;
  std::string title;
  bool vsync = true;
  // The design stage; the application must set it.
  float stageWidth = 0;
  float stageHeight = 0;
  std::string assetRoot = ".";
  // Forces the GPU to finish each frame so frameStats shows the GPU time too (benchmarks).
  bool measureGpu = false;
  // Finishes each frame on the GPU before the next starts, as a device's display does (one frame in
  // flight at most): memory and timing as on a phone. The script mode turns it on.
  bool finishFrames = false;
  // The user may resize the desktop window: the stage refits on every size change. (A phone's screen
  // keeps its size; headless windows are never resized.)
  bool resizable = true;

  // Takes the engine's options out of a command line: --screen WxH, --headless, --hidden, --no-vsync.
  // Leaves every other argument in args. false with *error on a malformed value.
  static bool parseArgs(std::vector<std::string>& args, EngineOptions& options, std::string* error);
  // What the platform back end needs to open the window.
  WindowOptions window() const;
};

struct FrameStats {
  std::uint64_t frames = 0;     // frames run, stopped ones included
  std::uint64_t rendered = 0;   // frames drawn
  std::uint64_t unchanged = 0;  // frames left undrawn: they would have drawn what was on show
  double lastFrameMs = 0;       // CPU time of the last running frame (steps 1-4, without waiting for vsync)
  double lastRenderMs = 0;      // of which rendering (tree walk, batching, comparison, submission)
  double lastGpuMs = 0;         // waiting for the GPU to finish, with measureGpu
  int batches = 0;              // of the last drawn frame
  int triangles = 0;
  long pixels = 0;  // target pixels covered, and of those blended (RenderStats)
  long blendedPixels = 0;
  double firstFrameMs = 0;  // from construction to the end of the first drawn frame
};

// Reported by the application for the script mode: the shown screen and whether a transition runs.
struct ScreenState {
  std::string id;
  bool transitioning = false;
};
using ScreenProbe = std::function<ScreenState()>;

class Engine {
 public:
  // On the platform back end the entry point chose (makePlatformBackend(options.window()) for the build's,
  // NullPlatform in tests without a window).
  Engine(EngineOptions options, std::unique_ptr<PlatformBackend> platform);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  const EngineOptions& options() const { return options_; }
  Stage& stage() { return *stage_; }
  const std::shared_ptr<Stage>& stagePtr() const { return stage_; }
  AssetStore& assets() { return *assets_; }
  GpuBackend& gpu();
  std::string rendererName() const;
  PlatformBackend& platform() { return *platform_; }
  // From the screen's pixel size at start, and again after each change of a resizable window's size.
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
  // The last frame was drawn (not stopped, and something on the stage changed).
  bool lastFrameDrawn() const { return drewLast_; }
  void runFrames(int count);
  void quit() { quit_ = true; }
  void setFinishFrames(bool finish) { options_.finishFrames = finish; }
  // Frames run without drawing while off (a page that runs many frames at once for its script, where only
  // the last one is seen); the next frame with drawing on shows the state reached.
  void setDrawing(bool drawing) { drawing_ = drawing; }
  bool quitRequested() const;

  // Lifecycle. Several losses before a return leave one wait: the first return starts again.
  void stop();
  void start();
  bool isRunning() const { return running_; }
  // The application lost / regained the foreground (the back end's lifecycle events call these).
  void enterBackground();
  void enterForeground();
  void setLifecycleHandler(std::function<void(bool foreground)> handler) { lifecycle_ = std::move(handler); }

  // The stage as the last frame left it (drawn into the stage target now when that frame went to the
  // window), stage-sized RGBA.
  core::Bitmap readStage();
  // An object off the stage drawn into the stage target and read back (Stage::renderOffscreen).
  core::Bitmap renderOffscreen(DisplayObject& object, std::uint32_t background);
  // The stage as a PNG, optionally made smaller by a whole factor (1 to 8, each pixel the mean of a block);
  // false with *error when it cannot be read or written. Written a band at a time.
  bool screenshot(const std::string& path, std::string* error = nullptr, int divisor = 1);
  // The window's pixels (letterbox included), for tests of the fit: drawn again now.
  core::Bitmap readScreen();

  // Rebuilds every GPU picture from its source, as after a render-device reset.
  void rebuildTextures();

  void setScreenProbe(ScreenProbe probe) { probe_ = std::move(probe); }
  const ScreenProbe& screenProbe() const { return probe_; }

  const FrameStats& frameStats() const { return stats_; }
  // Seconds of engine time (the stage's clock).
  double time() const;

 private:
  void init();
  void pumpEvents();
  void handle(const PlatformEvent& event);
  void refit();
  void render();
  // A frame: recorded into the painter, then submitted to its target (false when it cannot be drawn).
  void recordStage();
  void recordWindow();
  bool submitStage();
  bool submitWindow();
  void endFrame();
  std::uint32_t windowClearColor() const;
  // Drawn at once, for reading back (not a frame of the loop).
  void drawStage();
  void drawWindow();
  void composeScreen();
  // The drawable is exactly the stage at scale 1 (headless): the window can stand for the stage target.
  bool windowIsStage() const;
  void advanceClock();
  Point toStage(float x, float y) const;

  EngineOptions options_;
  std::unique_ptr<PlatformBackend> platform_;
  std::unique_ptr<Painter> painter_;
  std::vector<PlatformEvent> events_;
  std::vector<int> pointersDown_;
  bool background_ = false;
  bool textInput_ = false;
  bool stageDrawn_ = false;        // the stage target holds the last frame
  bool windowHoldsStage_ = false;  // the window's buffer holds the last frame, drawn as the whole stage
  // What render() draws into still shows the painter's last frame, cleared with shownClear_.
  bool shownCurrent_ = false;
  std::uint32_t shownClear_ = 0;
  bool drewLast_ = false;
  std::unique_ptr<AssetStore> assets_;
  std::shared_ptr<Stage> stage_;
  DisplayObjectPtr root_;
  Viewport viewport_;
  int screenW_ = 0, screenH_ = 0;
  bool running_ = true;
  bool quit_ = false;
  bool drawnOnce_ = false;
  bool drawing_ = true;
  double lastTickMs_ = -1;
  std::function<void(bool)> lifecycle_;
  ScreenProbe probe_;
  FrameStats stats_;
  core::SteadyClock wallClock_;
};

}  // namespace engine
