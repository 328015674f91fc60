// [SECTION] index: start-up, events, drawing.

#include "backend/SdlPlatform.h"

#include "backend/SdlGpu.h"
#include "core/Log.h"
#include "engine/Platform.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>

namespace engine {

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

class SdlPlatform final : public PlatformBackend {
 public:
  explicit SdlPlatform(const WindowOptions& options);
  ~SdlPlatform() override;

  GpuBackend& gpu() override { return *gpu_; }
  void drawableSize(int& width, int& height) override;
  void pollEvents(std::vector<PlatformEvent>& out) override;
  void waitEvents(int ms) override { SDL_WaitEventTimeout(nullptr, ms); }
  void setTextInput(bool on) override {
    if (on)
      SDL_StartTextInput();
    else
      SDL_StopTextInput();
  }
  void showWindow() override { SDL_ShowWindow(window_); }
  bool beginDraw(DrawTarget target, std::uint32_t rgb) override;
  void endDraw() override { SDL_SetRenderTarget(renderer_, nullptr); }
  void drawStageTarget(const Viewport& viewport) override;
  void present() override { SDL_RenderPresent(renderer_); }
  void flush() override { SDL_RenderFlush(renderer_); }
  void finish() override;
  core::Bitmap readStage() override;
  core::Bitmap readWindow() override;
  bool readRows(DrawTarget target, int first, int count, std::uint8_t* out) override;
  bool readPixels(core::Bitmap& out);  // the bound target, sized out.width x out.height
  void rebuild(bool pictures) override;

 private:
  void makeTarget();
  void fail(const std::string& what);

  WindowOptions options_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* target_ = nullptr;
  std::unique_ptr<SdlGpu> gpu_;
  std::map<SDL_FingerID, int> fingers_;
  int nextFinger_ = 1;
};

// [SECTION] Start-up

SdlPlatform::SdlPlatform(const WindowOptions& options) : options_(options) {
  if (options_.headless) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengles2");
  }
  SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
  SDL_SetHint(SDL_HINT_ANDROID_TRAP_BACK_BUTTON, "1");
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");  // the mouse is pointer 0 by our own mapping
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
    throw EngineError(std::string("cannot start the video system: ") + SDL_GetError());
  if (options_.headless) {
    // The context the GLES2 renderer asks for, known before the GL library is loaded below: SDL then
    // loads the GLES library alone, not desktop GL's (libGL, libGLX) as well.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  }
  // The video system and the GL driver stay loaded for the life of the process, not one engine: SDL
  // would unload the driver with the last window, and loading it anew for every engine (tests make
  // many) is slow; a driver unloaded before exit also leaves its own allocations to the leak checker
  // under an unknown module.
  static const bool glKept = SDL_GL_LoadLibrary(nullptr) == 0;
  (void)glKept;

  int w = options_.width, h = options_.height;
  if (w <= 0 || h <= 0) {
    if (options_.headless) {
      w = options_.stageWidth;
      h = options_.stageHeight;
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
  // The 2D renderer draws with neither depth nor stencil: no memory for them.
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
  Uint32 flags = SDL_WINDOW_ALLOW_HIGHDPI;
  if (options_.headless || options_.hidden) flags |= SDL_WINDOW_HIDDEN;
  if (options_.resizable) flags |= SDL_WINDOW_RESIZABLE;
  window_ =
      SDL_CreateWindow(options_.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
  if (!window_) fail("cannot open the window");
  if (options_.resizable) SDL_SetWindowMinimumSize(window_, 180, 240);
  Uint32 rflags = SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE;
  if (options_.vsync && !options_.headless) rflags |= SDL_RENDERER_PRESENTVSYNC;
  renderer_ = SDL_CreateRenderer(window_, -1, rflags);
  if (!renderer_) {
    core::debugLog(std::string("engine: no accelerated renderer (") + SDL_GetError() + "); using software");
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE);
  }
  if (!renderer_) fail("cannot create a renderer");
  makeTarget();
  if (!target_) fail("the renderer cannot draw into textures");
  // Checked, then given back: the stage target is made when first drawn into (a headless window that is
  // exactly the stage never needs it).
  SDL_DestroyTexture(target_);
  target_ = nullptr;
  gpu_ = std::make_unique<SdlGpu>(renderer_);
  SDL_StopTextInput();  // on by default on the desktop; follows the focus from here on
}

void SdlPlatform::fail(const std::string& what) {
  std::string why = what + ": " + SDL_GetError();
  if (target_) SDL_DestroyTexture(target_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  target_ = nullptr;
  renderer_ = nullptr;
  window_ = nullptr;
  throw EngineError(why);
}

SdlPlatform::~SdlPlatform() {
  gpu_.reset();
  if (target_) SDL_DestroyTexture(target_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  // SDL's video system and the GL driver stay up for the life of the process (see the constructor).
}

void SdlPlatform::makeTarget() {
  if (target_) SDL_DestroyTexture(target_);
  target_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_TARGET,
                              options_.stageWidth, options_.stageHeight);
  if (!target_) {
    core::debugLog(std::string("engine: cannot create the stage target: ") + SDL_GetError());
    return;
  }
  SDL_SetTextureBlendMode(target_, SDL_BLENDMODE_NONE);
  SDL_SetTextureScaleMode(target_, SDL_ScaleModeLinear);
}

void SdlPlatform::rebuild(bool pictures) {
  if (pictures) gpu_->rebuildAll();
  if (target_) makeTarget();
}

void SdlPlatform::drawableSize(int& width, int& height) {
  if (SDL_GetRendererOutputSize(renderer_, &width, &height) != 0) SDL_GetWindowSize(window_, &width, &height);
}

// [SECTION] Events

void SdlPlatform::pollEvents(std::vector<PlatformEvent>& out) {
  using T = PlatformEvent::Type;
  int winW = 1, winH = 1, pxW = 1, pxH = 1;
  SDL_GetWindowSize(window_, &winW, &winH);
  drawableSize(pxW, pxH);
  const float sx = winW > 0 ? float(pxW) / winW : 1, sy = winH > 0 ? float(pxH) / winH : 1;
  auto add = [&](T type) -> PlatformEvent& {
    out.emplace_back();
    out.back().type = type;
    return out.back();
  };
  auto pointer = [&](T type, int id, float x, float y) {
    PlatformEvent& p = add(type);
    p.pointer = id;
    p.x = x;
    p.y = y;
  };
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT:
        add(T::Quit);
        break;
      case SDL_APP_WILLENTERBACKGROUND:
        fingers_.clear();
        add(T::Background);
        break;
      case SDL_APP_DIDENTERFOREGROUND:
        add(T::Foreground);
        break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_MINIMIZED) add(T::Background);
        if (e.window.event == SDL_WINDOWEVENT_RESTORED) add(T::Foreground);
        if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) add(T::Resized);
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED) add(T::Exposed);
        break;
      case SDL_RENDER_TARGETS_RESET:
        add(T::TargetsReset);
        break;
      case SDL_RENDER_DEVICE_RESET:
        add(T::DeviceReset);
        break;
      case SDL_KEYDOWN: {
        PlatformEvent& k = add(T::KeyDown);
        k.key = keyOf(e.key.keysym);
        k.repeat = e.key.repeat != 0;
        break;
      }
      case SDL_TEXTINPUT:
        add(T::TextInput).text = e.text.text;
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
        pointer(e.type == SDL_MOUSEBUTTONDOWN ? T::PointerDown : T::PointerUp, 0, e.button.x * sx,
                e.button.y * sy);
        break;
      case SDL_MOUSEMOTION:
        if (e.motion.which == SDL_TOUCH_MOUSEID) break;  // the engine follows only pressed pointers
        pointer(T::PointerMove, 0, e.motion.x * sx, e.motion.y * sy);
        break;
      case SDL_MOUSEWHEEL: {
        if (e.wheel.which == SDL_TOUCH_MOUSEID) break;
        PlatformEvent& w = add(T::Wheel);
        // As the system delivers it: a "natural" (flipped) setting is the user's choice of direction.
        w.dx = e.wheel.preciseX;
        w.dy = e.wheel.preciseY;
        w.x = e.wheel.mouseX * sx;
        w.y = e.wheel.mouseY * sy;
        break;
      }
      case SDL_FINGERDOWN:
      case SDL_FINGERMOTION:
      case SDL_FINGERUP: {
        const float x = e.tfinger.x * pxW, y = e.tfinger.y * pxH;
        auto it = fingers_.find(e.tfinger.fingerId);
        if (e.type == SDL_FINGERDOWN) {
          if (it != fingers_.end()) break;
          const int id = nextFinger_++;
          if (nextFinger_ > 1000000) nextFinger_ = 1;
          fingers_[e.tfinger.fingerId] = id;
          pointer(T::PointerDown, id, x, y);
        } else if (it != fingers_.end()) {
          const int id = it->second;
          if (e.type == SDL_FINGERUP) fingers_.erase(it);
          pointer(e.type == SDL_FINGERMOTION ? T::PointerMove : T::PointerUp, id, x, y);
        }
        break;
      }
      default:
        break;
    }
  }
}

// [SECTION] Drawing

bool SdlPlatform::beginDraw(DrawTarget target, std::uint32_t rgb) {
  if (target == DrawTarget::Stage) {
    if (!target_) makeTarget();
    if (!target_ || SDL_SetRenderTarget(renderer_, target_) != 0) return false;
  } else {
    SDL_SetRenderTarget(renderer_, nullptr);
  }
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(renderer_, (rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF, 255);
  SDL_RenderClear(renderer_);
  return true;
}

void SdlPlatform::drawStageTarget(const Viewport& v) {
  if (!target_) return;
  const SDL_Rect dst{v.x, v.y, v.width, v.height};
  SDL_RenderCopy(renderer_, target_, nullptr, &dst);
}

void SdlPlatform::finish() {
  // Reading a pixel back waits for everything drawn before it.
  std::uint32_t px = 0;
  const SDL_Rect one{0, 0, 1, 1};
  SDL_RenderReadPixels(renderer_, &one, SDL_PIXELFORMAT_RGBA32, &px, 4);
}

bool SdlPlatform::readPixels(core::Bitmap& out) {
  if (out.width <= 0 || out.height <= 0) return false;
  out.pixels.resize(static_cast<std::size_t>(out.width) * out.height * 4);
  // In bands: the renderer reads through a temporary copy of what it is asked for.
  constexpr int kBand = 64;
  for (int y = 0; y < out.height; y += kBand) {
    const SDL_Rect band{0, y, out.width, std::min(kBand, out.height - y)};
    if (SDL_RenderReadPixels(renderer_, &band, SDL_PIXELFORMAT_RGBA32,
                             out.pixels.data() + static_cast<std::size_t>(y) * out.width * 4,
                             out.width * 4) != 0)
      return false;
  }
  return true;
}

bool SdlPlatform::readRows(DrawTarget target, int first, int count, std::uint8_t* out) {
  int width = options_.stageWidth, height = options_.stageHeight;
  if (target == DrawTarget::Stage) {
    if (!target_) return false;
    SDL_SetRenderTarget(renderer_, target_);
  } else {
    drawableSize(width, height);
    SDL_SetRenderTarget(renderer_, nullptr);
  }
  if (first < 0 || count <= 0 || first + count > height) return false;
  bool ok = true;
  // In bands: the renderer reads through a temporary copy of what it is asked for.
  constexpr int kBand = 64;
  for (int y = first; y < first + count && ok; y += kBand) {
    const SDL_Rect band{0, y, width, std::min(kBand, first + count - y)};
    ok = SDL_RenderReadPixels(renderer_, &band, SDL_PIXELFORMAT_RGBA32,
                              out + static_cast<std::size_t>(y - first) * width * 4, width * 4) == 0;
  }
  SDL_SetRenderTarget(renderer_, nullptr);
  return ok;
}

core::Bitmap SdlPlatform::readStage() {
  core::Bitmap out;
  if (!target_) return out;
  out.width = options_.stageWidth;
  out.height = options_.stageHeight;
  SDL_SetRenderTarget(renderer_, target_);
  if (!readPixels(out)) {
    core::debugLog(std::string("engine: cannot read the stage: ") + SDL_GetError());
    out = {};
  }
  SDL_SetRenderTarget(renderer_, nullptr);
  return out;
}

core::Bitmap SdlPlatform::readWindow() {
  core::Bitmap out;
  drawableSize(out.width, out.height);
  SDL_SetRenderTarget(renderer_, nullptr);
  if (!readPixels(out)) out = {};
  return out;
}

}  // namespace

std::unique_ptr<PlatformBackend> makeSdlPlatform(const WindowOptions& options) {
  return std::make_unique<SdlPlatform>(options);
}

}  // namespace engine
