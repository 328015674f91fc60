#pragma once
// The root of the display tree: a fixed design size (the application's), its juggler, the touch processing
// and the keyboard focus. Input arrives here at the engine's own layer, in stage coordinates, from the
// platform back end or from the script mode and tests.

#include "core/Bitmap.h"
#include "engine/DisplayObject.h"
#include "engine/Tween.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace engine {

// A control that takes typed text while it has the focus.
class TextInputTarget {
 public:
  virtual ~TextInputTarget() = default;
  virtual void insertText(const std::string& utf8) = 0;
  virtual void keyPressed(Key key) = 0;
  virtual void focusLost() = 0;
  // Asks the device for its numeric keypad instead of the full keyboard.
  virtual bool wantsNumericKeypad() const { return false; }
};

class Stage : public Container {
 public:
  Stage(float width, float height);
  ~Stage() override;

  float stageWidth() const { return width_; }
  float stageHeight() const { return height_; }
  // Dispatches "resize" when the size changes.
  void setStageSize(float width, float height);
  std::uint32_t color() const { return color_; }
  void setColor(std::uint32_t rgb) { color_ = rgb; }

  Juggler& juggler() { return juggler_; }
  // One frame's clock step: advances the juggler, then dispatches "enterFrame" to every object on the
  // stage that listens for it.
  void advanceTime(double seconds);
  double time() const { return time_; }

  // Touch input in stage coordinates. A touch's target is fixed when it begins.
  void touchBegan(int id, float x, float y);
  void touchMoved(int id, float x, float y);
  void touchEnded(int id, float x, float y);
  // A scroll container taking over a touch: the original target gets the touch as Cancelled, later
  // phases go to the claimer only.
  void claimTouch(int id, DisplayObject* claimer);
  bool isTouchClaimed(int id) const;
  int activeTouchCount() const;
  // Ends every touch in progress as Cancelled (the application lost the foreground mid-press).
  void cancelTouches();

  // A wheel or trackpad scroll at a stage point (deltas in stage points, see WheelEvent): dispatched on
  // the object there, bubbling. Nothing there takes it: nothing happens.
  void wheel(float x, float y, float deltaX, float deltaY);

  // The device's back key and other keys: a KeyEvent on the stage, then to the focused input.
  void keyDown(Key key);
  void textInput(const std::string& utf8);
  // A focused target that is a display object is dropped when it is destroyed; any other target must
  // clear the focus itself before it goes.
  TextInputTarget* focus() const;
  void setFocus(TextInputTarget* target);  // nullptr clears; the old one gets focusLost()
  // The back end starts and stops the device keyboard from here.
  void setFocusChangedHandler(std::function<void(TextInputTarget*)> handler);

  // Draws an object that is not on the stage into a stage-sized picture (its own transform applied, on
  // `background`), RGBA: a share picture. Empty when there is nothing to draw it with (the engine's
  // render target is installed by the engine) or it cannot be read.
  core::Bitmap renderOffscreen(DisplayObject& object, std::uint32_t background) const;
  void setOffscreenRenderer(std::function<core::Bitmap(DisplayObject&, std::uint32_t)> renderer) {
    offscreen_ = std::move(renderer);
  }

  // The object at a stage point (front to back), or nullptr.
  DisplayObject* hitTestStage(Point p);

  Rect bounds(const DisplayObject* targetSpace) const override;

 private:
  struct ActiveTouch;
  void dispatchTouch(int changedId, const Touch& changed, DisplayObject* to);
  static bool targetAlive(const ActiveTouch& t);
  float width_, height_;
  std::uint32_t color_ = 0x000000;
  Juggler juggler_;
  double time_ = 0;
  TextInputTarget* focus_ = nullptr;
  std::weak_ptr<void> focusAlive_;
  bool focusIsObject_ = false;
  std::function<void(TextInputTarget*)> focusChanged_;
  std::function<core::Bitmap(DisplayObject&, std::uint32_t)> offscreen_;
  std::map<int, std::shared_ptr<ActiveTouch>> touches_;
};

}  // namespace engine
