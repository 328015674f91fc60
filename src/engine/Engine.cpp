#include "engine/Engine.h"

#include "backend/SdlGpu.h"
#include "core/Log.h"
#include "engine/Painter.h"
#include "platform/Services.h"

#include <SDL.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <thread>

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

// [SECTION] SDL back end

struct Engine::Backend {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* target = nullptr;
  std::unique_ptr<SdlGpu> gpu;
  std::unique_ptr<Painter> painter;
  int targetW = 0, targetH = 0;
  std::map<SDL_FingerID, int> fingers;
  int nextFinger = 1;
  bool mouseDown = false;
  bool background = false;
  bool textInput = false;

  ~Backend() {
    painter.reset();
    gpu.reset();
    if (target) SDL_DestroyTexture(target);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    // SDL's video system and the GL driver stay up for the life of the process (see the constructor).
  }

  void makeTarget() {
    if (target) SDL_DestroyTexture(target);
    target = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_TARGET, targetW, targetH);
    if (!target) {
      core::debugLog(std::string("engine: cannot create the stage target: ") + SDL_GetError());
      return;
    }
    SDL_SetTextureBlendMode(target, SDL_BLENDMODE_NONE);
    SDL_SetTextureScaleMode(target, SDL_ScaleModeLinear);
  }
};

namespace {
double nowMs(const core::SteadyClock& c) {
  return c.nowMs();
}
}  // namespace

Engine::Engine(EngineOptions options) : options_(std::move(options)), backend_(std::make_unique<Backend>()) {
  const double t0 = nowMs(wallClock_);
  if (options_.headless) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengles2");
  }
  SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
  SDL_SetHint(SDL_HINT_ANDROID_TRAP_BACK_BUTTON, "1");
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");  // the mouse is finger 0 by our own mapping
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    // Nothing to clean up but the subsystems the destructor would quit.
    std::string why = SDL_GetError();
    backend_.reset();
    throw EngineError("cannot start the video system: " + why);
  }
  Backend& b = *backend_;
  // The video system and the GL driver stay loaded for the life of the process, not one engine: SDL
  // would unload the driver with the last window, and loading it anew for every engine (tests make
  // many) is slow; a driver unloaded before exit also leaves its own allocations to the leak checker
  // under an unknown module.
  static const bool glKept = SDL_GL_LoadLibrary(nullptr) == 0;
  (void)glKept;

  int w = options_.screenWidth, h = options_.screenHeight;
  if (w <= 0 || h <= 0) {
    if (options_.headless) {
      w = static_cast<int>(options_.stageWidth);
      h = static_cast<int>(options_.stageHeight);
    } else {
      // A phone-shaped window that fits the desktop.
      w = 540;
      h = 960;
      SDL_Rect usable{};
      if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.h > 0) {
        const double s = std::min(1.0, std::min(usable.w * 0.95 / w, usable.h * 0.9 / h));
        w = static_cast<int>(w * s);
        h = static_cast<int>(h * s);
      }
    }
  }
  Uint32 flags = SDL_WINDOW_ALLOW_HIGHDPI;
  if (options_.headless || options_.hiddenWindow) flags |= SDL_WINDOW_HIDDEN;
  b.window =
      SDL_CreateWindow(options_.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
  if (!b.window) {
    std::string why = SDL_GetError();
    backend_.reset();
    throw EngineError("cannot open the window: " + why);
  }
  Uint32 rflags = SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE;
  if (options_.vsync && !options_.headless) rflags |= SDL_RENDERER_PRESENTVSYNC;
  b.renderer = SDL_CreateRenderer(b.window, -1, rflags);
  if (!b.renderer) {
    core::debugLog(std::string("engine: no accelerated renderer (") + SDL_GetError() + "); using software");
    b.renderer = SDL_CreateRenderer(b.window, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE);
  }
  if (!b.renderer) {
    std::string why = SDL_GetError();
    backend_.reset();
    throw EngineError("cannot create a renderer: " + why);
  }
  if (SDL_GetRendererOutputSize(b.renderer, &screenW_, &screenH_) != 0) {
    screenW_ = w;
    screenH_ = h;
  }
  // Once per start: a later change of the window's size changes nothing.
  viewport_ = fitViewport(screenW_, screenH_, options_.stageWidth, options_.stageHeight);
  b.targetW = static_cast<int>(std::lround(options_.stageWidth));
  b.targetH = static_cast<int>(std::lround(options_.stageHeight));
  b.makeTarget();
  if (!b.target) {
    backend_.reset();
    throw EngineError("the renderer cannot draw into textures");
  }
  b.gpu = std::make_unique<SdlGpu>(b.renderer);
  b.painter = std::make_unique<Painter>(*b.gpu);
  SDL_StopTextInput();  // on by default on the desktop; follows the focus from here on

  stage_ = std::make_shared<Stage>(options_.stageWidth, options_.stageHeight);
  stage_->setFocusChangedHandler([this](TextInputTarget* focus) {
    if (!backend_) return;
    if (focus && !backend_->textInput) {
      SDL_StartTextInput();
      backend_->textInput = true;
    } else if (!focus && backend_->textInput) {
      SDL_StopTextInput();
      backend_->textInput = false;
    }
  });
  assets_ = std::make_unique<AssetStore>(*b.gpu, options_.assetRoot);
  stats_.firstFrameMs = -t0;  // completed by the first drawn frame
  if (!options_.headless && !options_.hiddenWindow) SDL_ShowWindow(b.window);
}

Engine::~Engine() {
  if (stage_) {
    stage_->setFocusChangedHandler({});
    stage_->removeChildren(true);
  }
  root_.reset();
  stage_.reset();
  assets_.reset();
  backend_.reset();
}

GpuBackend& Engine::gpu() {
  return *backend_->gpu;
}

std::string Engine::rendererName() const {
  return backend_->gpu->name();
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
  const bool paced = !options_.virtualClock && !(options_.vsync && !options_.headless);
  while (!quitRequested()) {
    const double start = nowMs(wallClock_);
    frame();
    if (!running_) {
      // In the background: wake for events (the return) and keep the network and timers going.
      SDL_WaitEventTimeout(nullptr, 16);
    } else if (paced) {
      const double spent = nowMs(wallClock_) - start;
      if (spent < 1000.0 / 60) SDL_Delay(static_cast<Uint32>(1000.0 / 60 - spent));
    }
  }
  return 0;
}

void Engine::runFrames(int count) {
  for (int i = 0; i < count; ++i) frame();
}

bool Engine::frame() {
  const double start = nowMs(wallClock_);
  pumpEvents();
  platform::pumpServices();
  assets_->update();
  advanceClock();
  if (running_) {
    const double renderStart = nowMs(wallClock_);
    render();
    const double end = nowMs(wallClock_);
    stats_.lastRenderMs = end - renderStart - stats_.lastGpuMs;
    stats_.lastFrameMs = end - start - stats_.lastGpuMs;
    ++stats_.rendered;
    if (!drawnOnce_) {
      drawnOnce_ = true;
      stats_.firstFrameMs += end;
    }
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
    const double now = nowMs(wallClock_);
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
  if (backend_->background) return;
  backend_->background = true;
  backend_->mouseDown = false;
  backend_->fingers.clear();
  stage_->cancelTouches();
  stop();
  if (lifecycle_) lifecycle_(false);
}

void Engine::enterForeground() {
  if (!backend_->background) return;
  backend_->background = false;
  start();
  if (lifecycle_) lifecycle_(true);
}

// [SECTION] Input

namespace {
Key keyOf(const SDL_Keysym& k) {
  if (k.scancode == SDL_SCANCODE_AC_BACK || k.sym == SDLK_ESCAPE) return Key::Back;
  switch (k.sym) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return Key::Enter;
    case SDLK_BACKSPACE:
      return Key::Backspace;
    case SDLK_LEFT:
      return Key::Left;
    case SDLK_RIGHT:
      return Key::Right;
    case SDLK_HOME:
      return Key::Home;
    case SDLK_END:
      return Key::End;
    case SDLK_DELETE:
      return Key::Delete;
    default:
      return Key::Other;
  }
}
}  // namespace

void Engine::pumpEvents() {
  Backend& b = *backend_;
  int winW = 1, winH = 1;
  SDL_GetWindowSize(b.window, &winW, &winH);
  const float pxPerPointX = winW > 0 ? float(screenW_) / winW : 1,
              pxPerPointY = winH > 0 ? float(screenH_) / winH : 1;
  auto toStage = [&](float px, float py) {
    const float s = viewport_.scale > 0 ? viewport_.scale : 1;
    return Point{(px - viewport_.x) / s, (py - viewport_.y) / s};
  };
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT:
        quit_ = true;
        break;
      case SDL_APP_WILLENTERBACKGROUND:
        enterBackground();
        break;
      case SDL_APP_DIDENTERFOREGROUND:
        enterForeground();
        break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_MINIMIZED) enterBackground();
        if (e.window.event == SDL_WINDOWEVENT_RESTORED) enterForeground();
        break;
      case SDL_RENDER_TARGETS_RESET:
        b.makeTarget();
        break;
      case SDL_RENDER_DEVICE_RESET:
        rebuildTextures();
        break;
      case SDL_KEYDOWN: {
        const Key k = keyOf(e.key.keysym);
        if (k == Key::Other || (k == Key::Back && e.key.repeat)) break;
        stage_->keyDown(k);
        break;
      }
      case SDL_TEXTINPUT:
        stage_->textInput(e.text.text);
        break;
      case SDL_MOUSEBUTTONDOWN:
        if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT || b.background) break;
        if (!b.mouseDown) {
          b.mouseDown = true;
          const Point p = toStage(e.button.x * pxPerPointX, e.button.y * pxPerPointY);
          stage_->touchBegan(0, p.x, p.y);
        }
        break;
      case SDL_MOUSEMOTION:
        if (e.motion.which == SDL_TOUCH_MOUSEID || !b.mouseDown) break;
        {
          const Point p = toStage(e.motion.x * pxPerPointX, e.motion.y * pxPerPointY);
          stage_->touchMoved(0, p.x, p.y);
        }
        break;
      case SDL_MOUSEBUTTONUP:
        if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT || !b.mouseDown) break;
        b.mouseDown = false;
        {
          const Point p = toStage(e.button.x * pxPerPointX, e.button.y * pxPerPointY);
          stage_->touchEnded(0, p.x, p.y);
        }
        break;
      case SDL_FINGERDOWN:
      case SDL_FINGERMOTION:
      case SDL_FINGERUP: {
        if (b.background) break;
        const Point p = toStage(e.tfinger.x * screenW_, e.tfinger.y * screenH_);
        auto it = b.fingers.find(e.tfinger.fingerId);
        if (e.type == SDL_FINGERDOWN) {
          if (it != b.fingers.end()) break;
          const int id = b.nextFinger++;
          if (b.nextFinger > 1000000) b.nextFinger = 1;
          b.fingers[e.tfinger.fingerId] = id;
          stage_->touchBegan(id, p.x, p.y);
        } else if (it != b.fingers.end()) {
          const int id = it->second;
          if (e.type == SDL_FINGERMOTION) {
            stage_->touchMoved(id, p.x, p.y);
          } else {
            b.fingers.erase(it);
            stage_->touchEnded(id, p.x, p.y);
          }
        }
        break;
      }
      default:
        break;
    }
  }
}

// [SECTION] Rendering

void Engine::render() {
  Backend& b = *backend_;
  if (!b.target) b.makeTarget();
  stats_.lastGpuMs = 0;
  if (b.target && SDL_SetRenderTarget(b.renderer, b.target) == 0) {
    const std::uint32_t c = stage_->color();
    SDL_SetRenderDrawBlendMode(b.renderer, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(b.renderer, (c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF, 255);
    SDL_RenderClear(b.renderer);
    b.painter->begin();
    stage_->render(*b.painter);
    b.painter->end();
    stats_.batches = b.painter->stats().batches;
    stats_.triangles = b.painter->stats().triangles;
    if (options_.measureGpu) {
      const double t = nowMs(wallClock_);
      std::uint32_t px = 0;
      const SDL_Rect one{0, 0, 1, 1};
      SDL_RenderReadPixels(b.renderer, &one, SDL_PIXELFORMAT_RGBA32, &px, 4);
      stats_.lastGpuMs = nowMs(wallClock_) - t;
    }
  }
  SDL_SetRenderTarget(b.renderer, nullptr);
  if (options_.headless) {
    // Nobody sees an offscreen window: leave it be (readScreen composes it on demand).
    SDL_RenderFlush(b.renderer);
    return;
  }
  composeScreen();
  SDL_RenderPresent(b.renderer);
}

void Engine::composeScreen() {
  Backend& b = *backend_;
  SDL_SetRenderTarget(b.renderer, nullptr);
  SDL_SetRenderDrawBlendMode(b.renderer, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(b.renderer, 0, 0, 0, 255);
  SDL_RenderClear(b.renderer);
  if (b.target) {
    const SDL_Rect dst{viewport_.x, viewport_.y, viewport_.width, viewport_.height};
    SDL_RenderCopy(b.renderer, b.target, nullptr, &dst);
  }
}

core::Bitmap Engine::readStage() {
  Backend& b = *backend_;
  if (!drawnOnce_ || !b.target) render();
  core::Bitmap out;
  if (!b.target) return out;
  out.width = b.targetW;
  out.height = b.targetH;
  out.pixels.resize(static_cast<std::size_t>(out.width) * out.height * 4);
  SDL_SetRenderTarget(b.renderer, b.target);
  if (SDL_RenderReadPixels(b.renderer, nullptr, SDL_PIXELFORMAT_RGBA32, out.pixels.data(), out.width * 4) !=
      0) {
    core::debugLog(std::string("engine: cannot read the stage: ") + SDL_GetError());
    out = {};
  }
  SDL_SetRenderTarget(b.renderer, nullptr);
  return out;
}

core::Bitmap Engine::readScreen() {
  Backend& b = *backend_;
  // The window's back buffer is undefined after a present: compose it again and read before presenting.
  if (!drawnOnce_ || !b.target) render();
  composeScreen();
  core::Bitmap out;
  out.width = screenW_;
  out.height = screenH_;
  out.pixels.resize(static_cast<std::size_t>(out.width) * out.height * 4);
  if (SDL_RenderReadPixels(b.renderer, nullptr, SDL_PIXELFORMAT_RGBA32, out.pixels.data(), out.width * 4) !=
      0)
    out = {};
  SDL_RenderPresent(b.renderer);
  return out;
}

bool Engine::screenshot(const std::string& path, std::string* error) {
  core::Bitmap bmp = readStage();
  if (bmp.empty()) {
    if (error) *error = "the stage cannot be read";
    return false;
  }
  return AssetStore::savePng(bmp, path, error);
}

void Engine::rebuildTextures() {
  Backend& b = *backend_;
  b.gpu->rebuildAll();
  b.makeTarget();
}

}  // namespace engine
