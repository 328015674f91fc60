// The browser's back end: SDL's window on the page's canvas (drawing, touch, the mouse as a finger, the
// wheel, the canvas following the page's size at the device pixel ratio), with the page's own input on
// top (backend/web.js): the phone's on-screen keyboard through a hidden text field that takes the focus
// while a control of the app has it, typing (Thai included) from its input events, the browser's back
// (history) and Escape as the back key, and the page's visibility as the app's foreground.

#include "backend/SdlPlatform.h"
#include "engine/Platform.h"

#include <SDL.h>
#include <emscripten/emscripten.h>

#include <deque>
#include <set>

extern "C" {
void sh_input_init();
void sh_input_focus(int on, int numeric);
}

namespace engine {

namespace {

class WebPlatform;
std::set<WebPlatform*>& platforms() {
  static std::set<WebPlatform*> p;
  return p;
}

class WebPlatform final : public PlatformBackend {
 public:
  explicit WebPlatform(const WindowOptions& options) {
    // SDL's own keyboard listens on the canvas only, which never has the focus: keys are the page's.
    SDL_SetHint(SDL_HINT_EMSCRIPTEN_KEYBOARD_ELEMENT, "#canvas");
    WindowOptions o = options;
    o.headless = false;
    o.hidden = false;
    o.resizable = true;  // the canvas follows the page
    sdl_ = makeSdlPlatform(o);
    platforms().insert(this);
    sh_input_init();
  }
  ~WebPlatform() override {
    platforms().erase(this);
    sh_input_focus(0, 0);
  }

  void push(PlatformEvent e) { pending_.push_back(std::move(e)); }

  GpuBackend& gpu() override { return sdl_->gpu(); }
  void drawableSize(int& width, int& height) override { sdl_->drawableSize(width, height); }
  void pollEvents(std::vector<PlatformEvent>& out) override {
    sdl_->pollEvents(out);
    for (PlatformEvent& e : pending_) out.push_back(std::move(e));
    pending_.clear();
  }
  void waitEvents(int) override {}
  void setTextInput(bool on) override {
    textInput_ = on;
    sh_input_focus(on ? 1 : 0, numeric_ ? 1 : 0);
  }
  void setNumericKeypad(bool numeric) override {
    if (numeric == numeric_) return;
    numeric_ = numeric;
    if (textInput_) sh_input_focus(1, numeric_ ? 1 : 0);
  }
  void showWindow() override { sdl_->showWindow(); }
  bool beginDraw(DrawTarget target, std::uint32_t rgb) override { return sdl_->beginDraw(target, rgb); }
  void endDraw() override { sdl_->endDraw(); }
  void drawStageTarget(const Viewport& viewport) override { sdl_->drawStageTarget(viewport); }
  void present() override { sdl_->present(); }
  void flush() override { sdl_->flush(); }
  void finish() override { sdl_->finish(); }
  core::Bitmap readStage() override { return sdl_->readStage(); }
  core::Bitmap readWindow() override { return sdl_->readWindow(); }
  void rebuild(bool pictures) override { sdl_->rebuild(pictures); }

 private:
  std::unique_ptr<PlatformBackend> sdl_;
  std::deque<PlatformEvent> pending_;
  bool textInput_ = false;
  bool numeric_ = false;
};

void pushAll(const PlatformEvent& e) {
  for (WebPlatform* p : platforms()) p->push(e);
}

}  // namespace

std::unique_ptr<PlatformBackend> makePlatformBackend(const WindowOptions& options) {
  return std::make_unique<WebPlatform>(options);
}

}  // namespace engine

// From backend/web.js.
extern "C" {

// 0 back, 1 enter, 2 backspace, 3 left, 4 right, 5 home, 6 end, 7 delete.
EMSCRIPTEN_KEEPALIVE void sh_input_key(int key) {
  using engine::Key;
  static const Key keys[] = {Key::Back,  Key::Enter, Key::Backspace, Key::Left,
                             Key::Right, Key::Home,  Key::End,       Key::Delete};
  if (key < 0 || key >= static_cast<int>(std::size(keys))) return;
  engine::PlatformEvent e;
  e.type = engine::PlatformEvent::Type::KeyDown;
  e.key = keys[key];
  engine::pushAll(e);
}

EMSCRIPTEN_KEEPALIVE void sh_input_text(const char* utf8) {
  if (!utf8 || !*utf8) return;
  engine::PlatformEvent e;
  e.type = engine::PlatformEvent::Type::TextInput;
  e.text = utf8;
  engine::pushAll(e);
}

EMSCRIPTEN_KEEPALIVE void sh_input_visible(int visible) {
  engine::PlatformEvent e;
  e.type = visible ? engine::PlatformEvent::Type::Foreground : engine::PlatformEvent::Type::Background;
  engine::pushAll(e);
}

}  // extern "C"
