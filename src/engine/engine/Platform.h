#pragma once
// The platform back end: the window (or an offscreen one), its event pump, the render targets and the
// GPU back end that draws into them. The engine core reaches the device only through this interface;
// each platform is one file below it (backend/SdlPlatform.cpp), and NullPlatform serves tests without
// a window. No type of a back end's library appears here.
//
// Positions are in drawable pixels (the phone screen's pixels, not the desktop's points); the engine
// maps them onto the stage through the viewport.

#include "core/Bitmap.h"
#include "engine/Events.h"
#include "engine/Gpu.h"
#include "engine/Viewport.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace engine {

// The engine or its back end cannot start (no video system, no window).
class EngineError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct WindowOptions {
  std::string title;
  // The window's size in desktop points; 0 x 0: the back end's choice (headless: the stage size).
  int width = 0;
  int height = 0;
  bool headless = false;  // offscreen: no display needed
  bool hidden = false;    // a real window that is never shown
  bool vsync = true;
  bool resizable = false;  // the user may resize the window (desktop)
  int stageWidth = 0;      // the stage target's size in pixels
  int stageHeight = 0;
};

struct PlatformEvent {
  enum class Type {
    Quit,
    Background,    // the application lost the foreground (or the window was minimised)
    Foreground,    // and got it back
    Resized,       // the drawable's pixel size changed
    TargetsReset,  // render targets lost their contents
    DeviceReset,   // every GPU picture was lost
    KeyDown,
    TextInput,
    PointerDown,  // pointer 0 is the mouse's left button, others are fingers
    PointerMove,
    PointerUp,
    Wheel,  // dx, dy in wheel notches (fractions from trackpads); positive dy: away from the user
  };
  Type type = Type::Quit;
  int pointer = 0;
  float x = 0, y = 0;  // drawable pixels (pointer events; the wheel: where the mouse is)
  float dx = 0, dy = 0;
  Key key = Key::Other;
  bool repeat = false;  // a key held down
  std::string text;     // TextInput, UTF-8
};

// Where a frame is drawn.
enum class DrawTarget {
  Stage,   // the stage target (stageWidth x stageHeight pixels)
  Window,  // the window's drawable, cleared black (the letterbox)
};

class PlatformBackend {
 public:
  PlatformBackend() = default;
  virtual ~PlatformBackend() = default;
  PlatformBackend(const PlatformBackend&) = delete;
  PlatformBackend& operator=(const PlatformBackend&) = delete;

  virtual GpuBackend& gpu() = 0;
  // The drawable's size in pixels.
  virtual void drawableSize(int& width, int& height) = 0;
  // Appends the events that arrived since the last call, in order.
  virtual void pollEvents(std::vector<PlatformEvent>& out) = 0;
  // Blocks until an event arrives or ms pass (the engine in the background).
  virtual void waitEvents(int ms) = 0;
  // Starts or stops the device keyboard (text input).
  virtual void setTextInput(bool on) = 0;
  // Which keyboard the focused control asks for: told before setTextInput(true) and on each change of
  // focus between controls.
  virtual void setNumericKeypad(bool /*numeric*/) {}
  virtual void showWindow() = 0;

  // Binds a target for drawing and clears it with rgb (the engine clears a letterboxed window black).
  // False when the target cannot be drawn into.
  virtual bool beginDraw(DrawTarget target, std::uint32_t rgb) = 0;
  // Back to the window.
  virtual void endDraw() = 0;
  // Draws the stage target into the viewport of the window (after beginDraw(Window)).
  virtual void drawStageTarget(const Viewport& viewport) = 0;
  // Shows the window's frame.
  virtual void present() = 0;
  // Submits what was drawn without showing it (offscreen).
  virtual void flush() = 0;
  // Waits until the GPU has finished everything submitted.
  virtual void finish() = 0;

  // The stage target's pixels, RGBA; empty when they cannot be read.
  virtual core::Bitmap readStage() = 0;
  // The window's drawable as drawn since the last beginDraw(Window), RGBA; empty when unreadable.
  virtual core::Bitmap readWindow() = 0;

  // Recreates the stage target (after TargetsReset) and, with pictures, every GPU picture from its
  // source (after DeviceReset).
  virtual void rebuild(bool pictures) = 0;
};

// The build's back end: SDL's window on the desktop and the phones, SDL's canvas with the page's own input
// in the browser. Throws EngineError when it cannot start.
std::unique_ptr<PlatformBackend> makePlatformBackend(const WindowOptions& options);

// Draws nothing and delivers only the events pushed into it: the frame loop and the script mode without
// a window. Its GPU is a NullGpu; readStage() and readWindow() give a blank drawable-sized bitmap.
class NullPlatform final : public PlatformBackend {
 public:
  NullPlatform(int width, int height);
  ~NullPlatform() override;

  void push(PlatformEvent event) { pending_.push_back(std::move(event)); }
  void setDrawableSize(int width, int height);
  int framesFinished() const { return finished_; }
  int presents() const { return presents_; }
  bool textInput() const { return textInput_; }

  GpuBackend& gpu() override { return gpu_; }
  void drawableSize(int& width, int& height) override;
  void pollEvents(std::vector<PlatformEvent>& out) override;
  void waitEvents(int) override {}
  void setTextInput(bool on) override { textInput_ = on; }
  void showWindow() override {}
  bool beginDraw(DrawTarget, std::uint32_t) override { return true; }
  void endDraw() override {}
  void drawStageTarget(const Viewport&) override {}
  void present() override { ++presents_; }
  void flush() override {}
  void finish() override { ++finished_; }
  core::Bitmap readStage() override;
  core::Bitmap readWindow() override;
  void rebuild(bool) override {}

 private:
  NullGpu gpu_;
  int width_, height_;
  std::vector<PlatformEvent> pending_;
  int finished_ = 0, presents_ = 0;
  bool textInput_ = false;
};

}  // namespace engine
