/*
 * Turns the touches on an object into pressed, released and tapped, following one finger by its
 * id. handle() waits for a press, then reports a tap if the finger lifts where within_ accepts it.
 */
#include "toolkit/TapTracker.h"

#include "engine/DisplayObject.h"

namespace toolkit {

TapTracker::Change TapTracker::handle(const engine::TouchEvent& event, const engine::DisplayObject& owner) {
  if (!touchId_) {
    const engine::Touch* began = event.getTouch(owner, engine::TouchPhase::Began);
    if (!began) return Change::None;
    touchId_ = began->id;
    return Change::Pressed;
  }
  const engine::Touch* touch = nullptr;
  for (const engine::Touch& t : event.touches()) {
    if (t.id == *touchId_) touch = &t;
  }
  if (!touch) return Change::None;
  switch (touch->phase) {
    case engine::TouchPhase::Began:
    case engine::TouchPhase::Moved:
    case engine::TouchPhase::Stationary:
      if (within_(*touch)) return Change::None;
      // Leaving the area ends the press for good; sliding back in does not resume it.
      touchId_.reset();
      return Change::Released;
    case engine::TouchPhase::Cancelled:
      touchId_.reset();
      return Change::Released;
    case engine::TouchPhase::Ended:
      touchId_.reset();
      return within_(*touch) ? Change::Tapped : Change::Released;
  }
  return Change::None;
}

TapTracker::Within TapTracker::nearBounds(const engine::DisplayObject& owner, float margin) {
  // The owner is captured by reference and must outlive the returned function. Its bounds are read
  // at each call, so a moved owner is followed.
  return [&owner, margin](const engine::Touch& touch) {
    const engine::Rect b = owner.bounds(nullptr);
    return touch.globalX >= b.left() - margin && touch.globalY >= b.top() - margin &&
           touch.globalX <= b.right() + margin && touch.globalY <= b.bottom() + margin;
  };
}

bool TapTracker::cancel() {
  // Tells the caller whether a press was under way.
  const bool was = touchId_.has_value();
  touchId_.reset();
  return was;
}

}  // namespace toolkit
