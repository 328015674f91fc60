#pragma once
// A vertical scroll view: a clipped viewport over a column of items, moved by dragging and flicking.
//
// Touches. A touch that begins on the container or on one of its items is watched; once the finger has
// moved more than dragThreshold() points vertically (and there is something to scroll), the container
// claims the touch from the stage, which cancels the press of the item under the finger, and the content
// follows the finger. A touch that begins while the content is still moving stops it and is claimed at
// once, so it never taps an item.
//
// Motion. On release the velocity of the last 100 ms of touch samples (by their timestamps) decides:
//   fast enough  -> flick: the position approaches a target fixed at release, target - p decaying by
//                   decayPerSecond() each second; p depends only on the time since release, so every
//                   frame rate follows the same path and ends on the same whole pixel
//   past an edge -> settle back to the edge in settleDuration() seconds
//   otherwise    -> rest at once
// Wheel. A run of wheel or trackpad events is a drag by their deltas (elastic past the edges, the
// same samples); kWheelRest seconds without one is its release: flick, settle or rest as above.
// A wheel event while a finger drags, or with nothing to scroll, does nothing. With setWheelNotches() the
// wheel drags nothing: each whole notch (engine::kPointsPerWheelNotch, a trackpad's fractions adding up)
// is handed to the owner, which moves the content as it sees fit (a column of rows: one row a notch).
//
// scrollToPosition() animates with an easing over a duration. "scroll" follows every change of the
// position; "scrollStart" and "scrollComplete" frame each drag, flick and animation ("scrollComplete"
// comes after a drag without a flick, when a flick or settle stops, and when an animated scroll ends).
// stopScrolling() and setVerticalScrollPosition() stop quietly, without "scrollComplete", and so does a
// scrollToPosition() to where the content already stands (it changes nothing).
//
// At rest, and as drawn, positions are whole pixels (snapToPixels). Items outside the viewport are
// hidden while they are out of view (an item the container hid is shown again when it scrolls into view
// or leaves the container). No horizontal scrolling.

#include "engine/Tween.h"
#include "toolkit/Control.h"
#include "toolkit/ScrollBar.h"
#include "toolkit/VerticalLayout.h"

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace toolkit {

class ScrollContainer : public Control {
 public:
  static constexpr const char* kStyleKind = "ScrollContainer";
  enum class ScrollBarMode { Float, None };

  ScrollContainer();
  ~ScrollContainer() override;

  // Content. Items live in the viewport container (not as direct children of this control).
  engine::DisplayObject* addItem(engine::DisplayObjectPtr item);
  engine::DisplayObject* addItemAt(engine::DisplayObjectPtr item, int index);
  engine::DisplayObjectPtr removeItem(engine::DisplayObject* item, bool dispose = false);
  void removeAllItems(bool dispose = false);
  int numItems() const;
  engine::DisplayObject* getItemAt(int index) const;
  engine::Container& viewPort() const { return *viewPort_; }

  // Without a layout the items keep their own positions.
  const std::optional<VerticalLayout>& layout() const { return layout_; }
  void setLayout(std::optional<VerticalLayout> layout);
  // Lays the items out again now (also done before every frame is drawn).
  void readjustLayout();

  float verticalScrollPosition() const { return scrollY_; }
  // Jumps (clamped to the scroll range), stopping any motion; "scroll" but no "scrollComplete".
  void setVerticalScrollPosition(float y);
  float maxVerticalScrollPosition() const;
  float contentHeight() const;
  // Animated scroll to y (clamped); duration 0 jumps, with "scroll" and "scrollComplete".
  void scrollToPosition(float y, double duration, engine::Ease ease = engine::Ease::EaseOut);
  // Stops a flick, settle, animation or drag where it is (snapped), without "scrollComplete".
  void stopScrolling();
  // A drag by a touch that its owner caught beside the container (a grip): the finger's engine time and
  // its y in any space that does not move with the content. It catches moving content, follows the
  // finger and on release flicks, settles or rests exactly as a drag of its own touch would; a cancelled
  // one does not flick. Ignored while a touch of its own or the wheel drags it.
  void dragBegan(double time, float y);
  void dragMoved(double time, float y);
  void dragEnded(double time, float y, bool cancelled = false);
  bool isScrolling() const { return scrolling_; }
  bool isDragging() const { return dragging_; }

  bool snapToPixels() const { return snapToPixels_; }
  void setSnapToPixels(bool v) { snapToPixels_ = v; }
  // notches: positive to move on towards the end; an empty function gives the wheel back its drag.
  void setWheelNotches(std::function<void(int notches)> onNotches) { wheelNotches_ = std::move(onNotches); }
  bool hasElasticEdges() const { return elasticEdges_; }
  void setElasticEdges(bool v) { elasticEdges_ = v; }
  bool hidesItemsOutOfView() const { return hideItemsOutOfView_; }
  void setHidesItemsOutOfView(bool v);
  ScrollBarMode scrollBarMode() const { return scrollBarMode_; }
  void setScrollBarMode(ScrollBarMode mode);
  float dragThreshold() const { return dragThreshold_; }
  void setDragThreshold(float v) { dragThreshold_ = v; }
  // The share of a flick's remaining distance left after one second, in (0, 1).
  double decayPerSecond() const { return decayPerSecond_; }
  void setDecayPerSecond(double v);
  double settleDuration() const { return settleDuration_; }
  void setSettleDuration(double v) { settleDuration_ = v; }

  ScrollBar* verticalScrollBar() const { return verticalBar_.get(); }

  const char* styleKind() const override { return kStyleKind; }
  void render(engine::Painter& painter) override;
  void dispose() override;

 protected:
  engine::SemanticRole defaultSemanticRole() const override { return engine::SemanticRole::List; }
  void draw() override;
  bool hitsOwnArea() const override { return true; }
  void onStageChanged(engine::Stage* stage) override;
  // The content's size, after the items were laid out in the given width.
  virtual engine::Point layoutContent(float width);

 private:
  enum class Motion { None, Flick, Animate };
  struct Sample {
    double time;
    float y;
  };

  void handleTouch(engine::TouchEvent& event);
  void handleWheel(engine::WheelEvent& event);
  void claim(int touchId);
  void advance(double seconds);
  void beginScrolling();
  void finishDrag(bool allowFlick);
  void finishMotion();
  void endTouch();
  float releaseVelocity() const;
  void addSample(double time, float y);
  // Where a finger that started a drag at touchStartY_ puts the content at y (elastic past the edges).
  float draggedTo(float y) const;
  float clampScroll(float y) const;
  float snap(float y) const;
  // Moves the content; `notify` dispatches "scroll" when the position changed.
  void moveTo(float y, bool notify);
  void placeViewPort();
  void updateItemVisibility();
  void restoreHiddenItems(bool all);
  void updateScrollBar(double seconds);

  engine::ContainerPtr viewPort_;
  ScrollBarPtr verticalBar_;
  std::optional<VerticalLayout> layout_;
  float scrollY_ = 0;
  float maxScrollY_ = 0;
  float contentW_ = 0, contentH_ = 0;
  bool snapToPixels_ = true;
  bool elasticEdges_ = true;
  std::function<void(int)> wheelNotches_;
  float wheelCarry_ = 0;
  bool hideItemsOutOfView_ = true;
  ScrollBarMode scrollBarMode_ = ScrollBarMode::Float;
  float dragThreshold_ = 10;
  float elasticity_ = 0.33f;
  float minFlickVelocity_ = 50;  // points per second
  double decayPerSecond_ = 0.05;
  double settleDuration_ = 0.5;

  // The touch being watched.
  std::optional<int> touchId_;
  bool dragging_ = false;
  bool touchAbandoned_ = false;
  bool claiming_ = false;
  float touchStartY_ = 0;
  float scrollStartY_ = 0;
  std::deque<Sample> samples_;
  // A drag its owner drives (dragBegan .. dragEnded).
  bool outsideDrag_ = false;
  // A wheel run in progress: where its virtual finger is, and the engine time of its last event.
  bool wheeling_ = false;
  float wheelY_ = 0;
  double wheelIdle_ = 0;

  Motion motion_ = Motion::None;
  float motionFrom_ = 0, motionTo_ = 0;
  double motionTime_ = 0, motionDuration_ = 0;
  engine::Ease motionEase_ = engine::Ease::EaseOut;
  bool scrolling_ = false;
  bool pendingScrollEvent_ = false;

  double barIdleTime_ = 1e9;  // seconds since the content came to rest
  std::vector<std::weak_ptr<engine::DisplayObject>> hiddenItems_;
};

using ScrollContainerPtr = std::shared_ptr<ScrollContainer>;

}  // namespace toolkit
