#pragma once
// Event types of the display tree.

#include "core/Event.h"
#include "engine/Geometry.h"

#include <memory>
#include <optional>
#include <vector>

namespace engine {

class DisplayObject;

namespace events {
inline constexpr const char* kAdded = "added";
inline constexpr const char* kAddedToStage = "addedToStage";
inline constexpr const char* kRemoved = "removed";
inline constexpr const char* kRemovedFromStage = "removedFromStage";
inline constexpr const char* kEnterFrame = "enterFrame";
inline constexpr const char* kTouch = "touch";
inline constexpr const char* kTriggered = "triggered";  // a completed tap on a button; bubbles
inline constexpr const char* kResize = "resize";        // the stage's size changed
inline constexpr const char* kKeyDown = "keyDown";      // dispatched on the stage
inline constexpr const char* kWheel = "wheel";          // on the object under the pointer; bubbles
}  // namespace events

// Every frame, to every object on the stage that listens, with the frame's elapsed time.
class EnterFrameEvent : public core::Event {
 public:
  explicit EnterFrameEvent(double passedTime) : core::Event(events::kEnterFrame), passedTime_(passedTime) {}
  double passedTime() const { return passedTime_; }  // seconds

 private:
  double passedTime_;
};

enum class TouchPhase {
  Began,
  Moved,
  Stationary,
  Ended,
  // Another object (a scroll container starting to drag) took the touch over; the press is over and
  // must not trigger.
  Cancelled,
};

struct Touch {
  int id = 0;
  TouchPhase phase = TouchPhase::Began;
  float globalX = 0;  // stage coordinates
  float globalY = 0;
  float previousGlobalX = 0;
  float previousGlobalY = 0;
  double timestamp = 0;             // seconds of engine time
  DisplayObject* target = nullptr;  // fixed when the touch began (the claimer's once claimed)
  std::weak_ptr<void> targetAlive;  // expires with the target (set by the stage); getTouch ignores a dead one

  Point location() const { return {globalX, globalY}; }
  Point previousLocation() const { return {previousGlobalX, previousGlobalY}; }
  Point movement() const { return {globalX - previousGlobalX, globalY - previousGlobalY}; }
  // The position in the coordinate space of `space`.
  Point locationIn(const DisplayObject& space) const;
};

// Dispatched on a touch's target, bubbling; carries every touch that changed this frame for that target.
class TouchEvent : public core::Event {
 public:
  explicit TouchEvent(std::vector<Touch> touches)
      : core::Event(events::kTouch, true), touches_(std::move(touches)) {}
  const std::vector<Touch>& touches() const { return touches_; }
  // The first touch whose target is `target` or inside it, optionally in a given phase.
  const Touch* getTouch(const DisplayObject& target, std::optional<TouchPhase> phase = std::nullopt) const;
  bool interactsWith(const DisplayObject& target) const { return getTouch(target) != nullptr; }

 private:
  std::vector<Touch> touches_;
};

// One notch of a mouse wheel in stage points: the view moves on by a few lines of reading text; a
// trackpad sends fractions of one.
inline constexpr float kPointsPerWheelNotch = 80;

// The mouse wheel or a trackpad's two-finger scroll over an object, in stage points: positive deltaY
// moves the view on towards the end of the content (as a finger moving up does), positive deltaX
// towards its right.
class WheelEvent : public core::Event {
 public:
  WheelEvent(Point location, float deltaX, float deltaY, double timestamp)
      : core::Event(events::kWheel, true),
        location_(location),
        deltaX_(deltaX),
        deltaY_(deltaY),
        timestamp_(timestamp) {}
  Point location() const { return location_; }  // stage coordinates
  float deltaX() const { return deltaX_; }
  float deltaY() const { return deltaY_; }
  double timestamp() const { return timestamp_; }  // seconds of engine time

 private:
  Point location_;
  float deltaX_, deltaY_;
  double timestamp_;
};

enum class Key { Back, Enter, Backspace, Left, Right, Home, End, Delete, Other };

class KeyEvent : public core::Event {
 public:
  explicit KeyEvent(Key key) : core::Event(events::kKeyDown), key_(key) {}
  Key key() const { return key_; }

 private:
  Key key_;
};

}  // namespace engine
