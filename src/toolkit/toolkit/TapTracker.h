#pragma once
// The press of one finger on an object, shared by every tappable control: the finger that began on the
// object is the only one followed (others change nothing); it stays pressed while it is within the
// owner's tap area, stops when it strays beyond it or a scroll container claims it (Cancelled), and
// taps when it is lifted within the area.

#include "engine/Events.h"

#include <functional>
#include <optional>

namespace engine {
class DisplayObject;
}

namespace toolkit {

class TapTracker {
 public:
  enum class Change { None, Pressed, Released, Tapped };
  // Whether a touch is within the area where lifting it still taps.
  using Within = std::function<bool(const engine::Touch&)>;

  explicit TapTracker(Within within) : within_(std::move(within)) {}
  // Within `margin` stage points of the owner's bounds on the stage.
  static Within nearBounds(const engine::DisplayObject& owner, float margin);

  // Feeds a touch event that reached `owner`. Pressed: a finger began on it; Released: the press ended
  // without a tap; Tapped: it ended in a tap (the press is over in both).
  Change handle(const engine::TouchEvent& event, const engine::DisplayObject& owner);
  bool isDown() const { return touchId_.has_value(); }
  // Ends a press without a tap (disabled, removed from the stage).
  bool cancel();

 private:
  Within within_;
  std::optional<int> touchId_;
};

}  // namespace toolkit
