/*
 * Scrolls items vertically inside a clipped view, driven by a finger, the wheel, a drag fed in
 * from outside, or calls from code. Each source works out a position and hands it to moveTo(),
 * which places the view port and the bar and reports the change. A drag that ends goes through
 * finishDrag(), which settles, flicks or rests, and advance() then runs that motion frame by frame
 * until finishMotion(). draw() computes maxScrollY_, the limit for all positions, so entry points
 * validate before they use it. Event handlers may destroy the container, which is why an alive
 * token is taken before many dispatches and checked before members are touched again.
 */
#include "toolkit/ScrollContainer.h"

#include "engine/Stage.h"
#include "toolkit/Events.h"

#include <algorithm>
#include <cmath>

namespace toolkit {
namespace {

// How long samples count for the release velocity.
constexpr double kVelocityWindow = 0.1;
// The scroll bar stays this long after the content came to rest, then fades.
constexpr double kBarHold = 0.25;
constexpr double kBarFade = 0.25;
// A flick is over when it is this close to its target.
constexpr float kFlickDone = 0.5f;
// A wheel run ends (its virtual finger lifts) after this long without a wheel event.
constexpr double kWheelRest = 0.1;

}  // namespace

ScrollContainer::ScrollContainer() {
  viewPort_ = engine::make<engine::Container>();
  addChild(viewPort_);
  verticalBar_ = engine::make<ScrollBar>(ScrollBar::Direction::Vertical);
  // The bar starts hidden and transparent; updateScrollBar() shows it once there is something to
  // scroll.
  verticalBar_->setVisible(false);
  verticalBar_->setAlpha(0);
  addChild(verticalBar_);
  addEventListener(engine::events::kTouch, [this](core::Event& e) {
    if (auto* touch = dynamic_cast<engine::TouchEvent*>(&e)) handleTouch(*touch);
  });
  addEventListener(engine::events::kEnterFrame, [this](core::Event& e) {
    if (auto* frame = dynamic_cast<engine::EnterFrameEvent*>(&e)) advance(frame->passedTime());
  });
  addEventListener(engine::events::kWheel, [this](core::Event& e) {
    if (auto* wheel = dynamic_cast<engine::WheelEvent*>(&e)) handleWheel(*wheel);
  });
}

ScrollContainer::~ScrollContainer() = default;

// --- content ---------------------------------------------------------------------------------------

engine::DisplayObject* ScrollContainer::addItem(engine::DisplayObjectPtr item) {
  if (!item) return nullptr;
  engine::DisplayObject* added = viewPort_->addChild(std::move(item));
  invalidate();
  return added;
}

engine::DisplayObject* ScrollContainer::addItemAt(engine::DisplayObjectPtr item, int index) {
  if (!item) return nullptr;
  engine::DisplayObject* added = viewPort_->addChildAt(std::move(item), index);
  invalidate();
  return added;
}

engine::DisplayObjectPtr ScrollContainer::removeItem(engine::DisplayObject* item, bool dispose) {
  // An item that is not a direct child of the view port is refused with null, and nothing changes.
  if (!item || item->parent() != viewPort_.get()) return nullptr;
  engine::DisplayObjectPtr removed = viewPort_->removeChild(item, dispose);
  // The removed item no longer has the view port as parent, so this makes it visible again if the
  // container had hidden it. Without it the caller would get back an invisible object.
  restoreHiddenItems(false);
  invalidate();
  return removed;
}

void ScrollContainer::removeAllItems(bool dispose) {
  // Must come before the children go, so that items the container hid leave it visible.
  restoreHiddenItems(true);
  viewPort_->removeChildren(dispose);
  invalidate();
}

int ScrollContainer::numItems() const {
  return viewPort_->numChildren();
}

engine::DisplayObject* ScrollContainer::getItemAt(int index) const {
  return viewPort_->getChildAt(index);
}

void ScrollContainer::setLayout(std::optional<VerticalLayout> layout) {
  layout_ = layout;
  invalidate();
}

// Forces the layout now instead of at the next validation, for callers that read sizes or
// positions right afterwards.
void ScrollContainer::readjustLayout() {
  invalidate();
  validate();
}

void ScrollContainer::setHidesItemsOutOfView(bool v) {
  hideItemsOutOfView_ = v;
  if (!v) restoreHiddenItems(true);
  invalidate();
}

void ScrollContainer::setScrollBarMode(ScrollBarMode mode) {
  scrollBarMode_ = mode;
  if (mode == ScrollBarMode::None) verticalBar_->setVisible(false);
  invalidate();
}

void ScrollContainer::setDecayPerSecond(double v) {
  // Only values strictly between 0 and 1 are taken, others are ignored. The flick code divides by
  // -log(decay), which is zero at 1 and negative above it.
  if (v > 0 && v < 1) decayPerSecond_ = v;
}

// --- layout ----------------------------------------------------------------------------------------

float ScrollContainer::maxVerticalScrollPosition() const {
  width();  // validates
  return maxScrollY_;
}

float ScrollContainer::contentHeight() const {
  width();
  return contentH_;
}

// Returns the content's size as a point. Without a layout the items stay where they are, and the
// size reaches from the origin to the furthest right and bottom edges; parts at negative
// coordinates add nothing.
engine::Point ScrollContainer::layoutContent(float width) {
  std::vector<engine::DisplayObject*> items;
  for (const auto& child : viewPort_->children()) items.push_back(child.get());
  if (layout_) return layout_->layout(items, width);
  float right = 0, bottom = 0;
  for (engine::DisplayObject* item : items) {
    const engine::Rect b = item->bounds(viewPort_.get());
    right = std::max(right, b.right());
    bottom = std::max(bottom, b.bottom());
  }
  return {right, bottom};
}

void ScrollContainer::draw() {
  const float w = explicitWidth().value_or(0);
  const engine::Point content = layoutContent(w);
  contentW_ = content.x;
  contentH_ = content.y;
  setActualSize(contentW_, contentH_);
  const float viewW = actualWidth(), viewH = actualHeight();
  // Content 900 high in a view of 600 can scroll by 300; content that fits gives 0, which turns
  // dragging, the wheel and the bar off.
  maxScrollY_ = std::max(0.f, contentH_ - viewH);
  setClipRect(engine::Rect{0, 0, viewW, viewH});

  // Content that shrank under a resting position: back into range, reported on the next frame (never
  // from inside drawing).
  if (!dragging_ && motion_ == Motion::None) {
    const float clamped = snap(clampScroll(scrollY_));
    if (clamped != scrollY_) {
      scrollY_ = clamped;
      // advance() picks this flag up and dispatches the scroll event.
      pendingScrollEvent_ = true;
    }
  }
  const float thickness = verticalBar_->preferredThickness();
  verticalBar_->setSize(thickness, viewH);
  verticalBar_->setPosition(viewW - thickness, 0);
  verticalBar_->setValues(scrollY_, maxScrollY_, viewH);
  placeViewPort();
}

void ScrollContainer::render(engine::Painter& painter) {
  // Items may have changed size since the last frame without telling the container.
  invalidate();
  Control::render(painter);
}

void ScrollContainer::placeViewPort() {
  // Scrolling forward moves the content up, hence the minus. scrollY_ itself keeps its fraction
  // during a motion; only the placement is rounded.
  viewPort_->setY(-snap(scrollY_));
  updateItemVisibility();
}

// Hides items that lie wholly outside the view and shows them again when they come back.
// hiddenItems_ records which ones were hidden here, so an item its owner made invisible is never
// shown by scrolling.
void ScrollContainer::updateItemVisibility() {
  restoreHiddenItems(false);
  if (!hideItemsOutOfView_) return;
  const float top = snap(scrollY_);
  const float bottom = top + actualHeight();
  for (const auto& item : viewPort_->children()) {
    const engine::Rect b = item->bounds(viewPort_.get());
    // The comparisons are strict: with a view from 100 to 300, an item ending at exactly 100 or
    // starting at exactly 300 counts as out of view.
    const bool inView = b.bottom() > top && b.top() < bottom;
    if (!inView && item->visible()) {
      item->setVisible(false);
      hiddenItems_.push_back(item);
    } else if (inView && !item->visible()) {
      for (auto it = hiddenItems_.begin(); it != hiddenItems_.end(); ++it) {
        if (it->lock() == item) {
          item->setVisible(true);
          hiddenItems_.erase(it);
          break;
        }
      }
    }
  }
}

// Gives items their visibility back and forgets them: all of them, or only those that have left
// the view port. The list holds weak pointers, so entries for destroyed items are simply dropped.
void ScrollContainer::restoreHiddenItems(bool all) {
  for (auto it = hiddenItems_.begin(); it != hiddenItems_.end();) {
    auto item = it->lock();
    if (!item || all || item->parent() != viewPort_.get()) {
      if (item) item->setVisible(true);
      it = hiddenItems_.erase(it);
    } else {
      ++it;
    }
  }
}

// --- positions -------------------------------------------------------------------------------------

float ScrollContainer::clampScroll(float y) const {
  return std::clamp(y, 0.f, maxScrollY_);
}

float ScrollContainer::snap(float y) const {
  return snapToPixels_ ? std::round(y) : y;
}

// The one place that applies a position while the container runs. It does not clamp, because
// elastic drags pass values beyond the edges on purpose. The dispatch comes last, when position,
// bar and items already agree; a handler may destroy the container, so callers that go on
// afterwards need an alive token.
void ScrollContainer::moveTo(float y, bool notify) {
  const bool changed = y != scrollY_;
  scrollY_ = y;
  verticalBar_->setValues(scrollY_, maxScrollY_, actualHeight());
  placeViewPort();
  if (changed && notify) dispatchEventWith(events::kScroll);
}

void ScrollContainer::setVerticalScrollPosition(float y) {
  // maxScrollY_ may be stale after items were added or resized, so it is brought up to date before
  // clamping.
  validate();
  stopScrolling();
  moveTo(clampScroll(y), true);
}

// Starts an eased move to y, limited to the scroll range. A running motion or drag is replaced,
// and the new motion starts from wherever the content is now.
void ScrollContainer::scrollToPosition(float y, double duration, engine::Ease ease) {
  validate();
  const float target = snap(clampScroll(y));
  if (dragging_) {
    dragging_ = false;
    // The finger may still be down. Marking its touch as abandoned makes handleTouch() ignore its
    // moves until it lifts, so it cannot pull against the animation.
    touchAbandoned_ = true;
  }
  motion_ = Motion::None;
  if (std::abs(target - scrollY_) < 1e-3f) {
    // Nothing to do; a motion cut short here still ends properly.
    if (scrolling_) finishMotion();
    return;
  }
  if (duration <= 0) {
    // A jump without duration still sends start, scroll and complete in that order, so listeners
    // see the same sequence as for an animated move.
    beginScrolling();
    auto alive = aliveToken();
    moveTo(target, true);
    if (alive.expired()) return;
    finishMotion();
    return;
  }
  motion_ = Motion::Animate;
  motionFrom_ = scrollY_;
  motionTo_ = target;
  motionTime_ = 0;
  motionDuration_ = duration;
  motionEase_ = ease;
  beginScrolling();
}

// Ends whatever is under way at the current position. Unlike finishMotion() it sends no
// kScrollComplete; only a scroll event follows, if rounding changes the position.
void ScrollContainer::stopScrolling() {
  motion_ = Motion::None;
  outsideDrag_ = false;
  if (wheeling_) {
    wheeling_ = false;
    dragging_ = false;
    samples_.clear();
  }
  if (dragging_) {
    dragging_ = false;
    touchAbandoned_ = true;
  }
  if (scrolling_) {
    scrolling_ = false;
    barIdleTime_ = 0;
  }
  moveTo(snap(scrollY_), true);
}

// May be called again at any stage of a run: scrolling_ lets kScrollStart out once, until the run
// ends. Each call also restarts the bar's idle time, so the bar stays fully shown.
void ScrollContainer::beginScrolling() {
  barIdleTime_ = 0;
  if (scrolling_) return;
  scrolling_ = true;
  dispatchEventWith(events::kScrollStart);
}

void ScrollContainer::finishMotion() {
  motion_ = Motion::None;
  auto alive = aliveToken();
  // The last scroll event goes out before kScrollComplete, so a listener to the latter sees the
  // final, rounded position.
  moveTo(snap(scrollY_), true);
  if (alive.expired()) return;
  // A scroll handler may already have stopped the run, in which case no completion is reported.
  // The flag is cleared before the dispatch, so a handler can start a new scroll from there.
  const bool was = scrolling_;
  scrolling_ = false;
  barIdleTime_ = 0;
  if (was) dispatchEventWith(events::kScrollComplete);
}

// One frame: the scroll event left over from drawing, then the lift of a resting wheel, then the
// running motion, then the bar. The order matters, since a wheel lift can start a motion that
// takes its first step in the same frame.
void ScrollContainer::advance(double seconds) {
  if (seconds < 0) seconds = 0;
  auto alive = aliveToken();
  if (pendingScrollEvent_) {
    pendingScrollEvent_ = false;
    dispatchEventWith(events::kScroll);
    if (alive.expired()) return;
  }
  if (wheeling_) {
    wheelIdle_ += seconds;
    // The small tolerance keeps rounding in the summed frame times from delaying the lift by a
    // frame.
    if (wheelIdle_ + 1e-9 >= kWheelRest) {
      // The virtual finger lifts where it last was.
      wheeling_ = false;
      dragging_ = false;
      finishDrag(true);
      if (alive.expired()) return;
    }
  }
  if (motion_ == Motion::Flick) {
    motionTime_ += seconds;
    const double lambda = -std::log(decayPerSecond_);
    // The remaining distance shrinks by the factor decayPerSecond_ each second. From 0 to 100 with
    // a decay of 0.1, 10 remain after one second and y is 90. The curve never quite arrives, so it
    // is cut off at kFlickDone.
    float y = motionTo_ - static_cast<float>((motionTo_ - motionFrom_) * std::exp(-lambda * motionTime_));
    const bool done = std::abs(motionTo_ - y) < kFlickDone;
    if (done) y = motionTo_;
    moveTo(y, true);
    if (alive.expired()) return;
    // A scroll handler may have stopped this motion or started another; only a flick still running
    // is finished here.
    if (done && motion_ == Motion::Flick) finishMotion();
  } else if (motion_ == Motion::Animate) {
    motionTime_ += seconds;
    const double ratio = motionDuration_ > 0 ? std::min(1.0, motionTime_ / motionDuration_) : 1.0;
    float y =
        motionFrom_ + (motionTo_ - motionFrom_) * engine::applyEase(motionEase_, static_cast<float>(ratio));
    // Lands exactly on the target, whatever rounding the easing left.
    if (ratio >= 1) y = motionTo_;
    moveTo(y, true);
    if (alive.expired()) return;
    if (ratio >= 1 && motion_ == Motion::Animate) finishMotion();
  }
  if (alive.expired()) return;
  updateScrollBar(seconds);
}

void ScrollContainer::updateScrollBar(double seconds) {
  if (scrollBarMode_ == ScrollBarMode::None || maxScrollY_ <= 0) {
    verticalBar_->setVisible(false);
    return;
  }
  float alpha = 1;
  if (!scrolling_ && !dragging_) {
    barIdleTime_ += seconds;
    // After 0.375 s at rest, 0.125 s of the fade has passed and alpha is 0.5; from 0.5 s on it is
    // 0 and the bar is hidden.
    alpha = barIdleTime_ <= kBarHold
                ? 1.f
                : static_cast<float>(std::max(0.0, 1 - (barIdleTime_ - kBarHold) / kBarFade));
  }
  verticalBar_->setAlpha(alpha);
  verticalBar_->setVisible(alpha > 0);
}

// --- touches ---------------------------------------------------------------------------------------

void ScrollContainer::claim(int touchId) {
  engine::Stage* s = stage();
  if (!s) return;
  // The stage cancels the press of the original target at once; that event bubbles through here.
  claiming_ = true;
  auto alive = aliveToken();
  s->claimTouch(touchId, this);
  if (!alive.expired()) claiming_ = false;
}

// Follows one finger at a time. While touchId_ is empty only a new press matters; afterwards only
// the touch with that id does. A press becomes a drag once it passes the threshold, or at once if
// it lands on moving content.
void ScrollContainer::handleTouch(engine::TouchEvent& event) {
  if (!isEnabled() || isDisposed() || claiming_) return;
  if (!touchId_) {
    const engine::Touch* began = event.getTouch(*this, engine::TouchPhase::Began);
    if (!began || outsideDrag_) return;
    if (wheeling_) {
      // A finger ends the wheel run as a lift would; what that sets moving, the finger catches.
      wheeling_ = false;
      dragging_ = false;
      auto alive = aliveToken();
      finishDrag(false);
      if (alive.expired() || isDisposed()) return;
    }
    // Brings the size and the scroll range up to date before the start positions are recorded.
    validate();
    touchId_ = began->id;
    touchAbandoned_ = false;
    touchStartY_ = began->locationIn(*this).y;
    samples_.clear();
    samples_.push_back({began->timestamp, touchStartY_});
    const int id = began->id;
    if (motion_ != Motion::None) {
      // Catching moving content: the touch stops it and belongs to the container from now on.
      motion_ = Motion::None;
      dragging_ = true;
      barIdleTime_ = 0;
      auto alive = aliveToken();
      moveTo(snap(scrollY_), true);
      if (alive.expired()) return;
      claim(id);
    }
    // Taken after the content was stopped and rounded. draggedTo() measures from here, so an
    // earlier value would make the content jump at the first move.
    scrollStartY_ = scrollY_;
    return;
  }
  const engine::Touch* touch = nullptr;
  for (const engine::Touch& t : event.touches()) {
    if (t.id == *touchId_) touch = &t;
  }
  if (!touch) return;
  if (touchAbandoned_) {
    if (touch->phase == engine::TouchPhase::Ended || touch->phase == engine::TouchPhase::Cancelled)
      endTouch();
    return;
  }
  const float y = touch->locationIn(*this).y;
  switch (touch->phase) {
    case engine::TouchPhase::Began:
    case engine::TouchPhase::Stationary:
      return;
    case engine::TouchPhase::Moved: {
      addSample(touch->timestamp, y);
      if (!dragging_) {
        // Up to the threshold the touch stays with the item under it. Once past it, the whole way
        // from the press counts: pressed at 100 and moved to 80, the content moves by 20,
        // threshold included.
        if (std::abs(y - touchStartY_) <= dragThreshold_ || maxScrollY_ <= 0) return;
        dragging_ = true;
        const int id = touch->id;
        auto alive = aliveToken();
        beginScrolling();
        if (alive.expired()) return;
        claim(id);
        // The start event and the claim both run other code, which may have destroyed the
        // container or ended this drag.
        if (alive.expired() || !touchId_ || !dragging_) return;
      }
      barIdleTime_ = 0;
      moveTo(draggedTo(y), true);
      return;
    }
    case engine::TouchPhase::Ended:
      samples_.push_back({touch->timestamp, y});
      if (dragging_) {
        // The touch is forgotten first, because finishDrag() sends events and their handlers
        // should find the container free of it.
        endTouch();
        finishDrag(true);
      } else {
        endTouch();
      }
      return;
    case engine::TouchPhase::Cancelled:
      if (dragging_) {
        endTouch();
        // A cancelled touch never flicks, but content pulled past an edge still has to settle
        // back.
        finishDrag(false);
      } else {
        endTouch();
      }
      return;
  }
}

// Treats a run of wheel events as a drag by a virtual finger whose position is wheelY_. Each event
// moves it and restarts the rest timer; advance() lifts it when the timer runs out. A real finger
// or an outside drag takes precedence, and a container with nothing to scroll lets the event pass
// on.
void ScrollContainer::handleWheel(engine::WheelEvent& event) {
  if (!isEnabled() || isDisposed() || touchId_ || outsideDrag_ || event.deltaY() == 0) return;
  validate();
  if (maxScrollY_ <= 0) return;
  event.stopPropagation();  // an enclosing container does not scroll too
  if (wheelNotches_) {
    // Fractions of a notch are carried over: 0.6 reports nothing, another 0.6 makes 1.2, so one
    // notch is reported and 0.2 stays. Turning back works the same with negative values.
    wheelCarry_ += event.deltaY() / engine::kPointsPerWheelNotch;
    const int notches = static_cast<int>(wheelCarry_);  // whole notches, towards zero
    if (notches == 0) return;
    wheelCarry_ -= static_cast<float>(notches);
    const auto onNotches = wheelNotches_;  // the owner may set another while it runs
    onNotches(notches);
    return;
  }
  if (!wheeling_) {
    // As a finger coming down: it catches moving content, and its drag starts where the content is.
    auto alive = aliveToken();
    if (motion_ != Motion::None) {
      motion_ = Motion::None;
      moveTo(snap(scrollY_), true);
      if (alive.expired()) return;
    }
    wheeling_ = true;
    dragging_ = true;
    // Only differences of wheelY_ count, so each run can start at 0.
    wheelY_ = 0;
    scrollStartY_ = scrollY_;
    samples_.clear();
    samples_.push_back({event.timestamp(), wheelY_});
    beginScrolling();
    if (alive.expired() || !wheeling_) return;
  }
  wheelIdle_ = 0;
  wheelY_ -= event.deltaY();  // the virtual finger moves up to scroll on
  samples_.push_back({event.timestamp(), wheelY_});
  while (samples_.size() > 2 && samples_.front().time < event.timestamp() - 2 * kVelocityWindow)
    samples_.pop_front();
  float raw = scrollStartY_ - wheelY_;
  // The same edge rule as in draggedTo().
  if (raw < 0) raw = elasticEdges_ ? raw * elasticity_ : 0;
  if (raw > maxScrollY_) raw = elasticEdges_ ? maxScrollY_ + (raw - maxScrollY_) * elasticity_ : maxScrollY_;
  barIdleTime_ = 0;
  moveTo(raw, true);
}

void ScrollContainer::addSample(double time, float y) {
  // Keeps about two velocity windows of history, but at least two samples, so the list stays short
  // in a long drag.
  samples_.push_back({time, y});
  while (samples_.size() > 2 && samples_.front().time < time - 2 * kVelocityWindow) samples_.pop_front();
}

// Maps a finger position to a scroll position; a finger moving up gives a larger value. Past an
// edge only a share of the way counts: with a maximum of 300 and an elasticity of 0.5, a raw 340
// becomes 320. Without elastic edges it stops at 300.
float ScrollContainer::draggedTo(float y) const {
  float raw = scrollStartY_ + (touchStartY_ - y);
  if (raw < 0) raw = elasticEdges_ ? raw * elasticity_ : 0;
  if (raw > maxScrollY_) raw = elasticEdges_ ? maxScrollY_ + (raw - maxScrollY_) * elasticity_ : maxScrollY_;
  return raw;
}

// Starts a drag whose positions are supplied by the caller instead of a touch followed here. It is
// ignored while a touch, the wheel or another such drag is active. Only differences of y are used,
// so any coordinate origin will do if dragMoved() and dragEnded() keep to it.
void ScrollContainer::dragBegan(double time, float y) {
  if (!isEnabled() || isDisposed() || touchId_ || wheeling_ || outsideDrag_) return;
  validate();
  auto alive = aliveToken();
  if (motion_ != Motion::None) {
    motion_ = Motion::None;
    moveTo(snap(scrollY_), true);
    if (alive.expired()) return;
  }
  outsideDrag_ = true;
  dragging_ = true;
  touchStartY_ = y;
  scrollStartY_ = scrollY_;
  samples_.clear();
  samples_.push_back({time, y});
  beginScrolling();
}

void ScrollContainer::dragMoved(double time, float y) {
  if (!outsideDrag_ || isDisposed()) return;
  addSample(time, y);
  barIdleTime_ = 0;
  moveTo(draggedTo(y), true);
}

void ScrollContainer::dragEnded(double time, float y, bool cancelled) {
  if (!outsideDrag_ || isDisposed()) return;
  outsideDrag_ = false;
  dragging_ = false;
  // The position of a cancelled drag is left out; no velocity is taken from it anyway.
  if (!cancelled) addSample(time, y);
  finishDrag(!cancelled);
}

void ScrollContainer::endTouch() {
  touchId_.reset();
  dragging_ = false;
  touchAbandoned_ = false;
}

// Average speed over the last 0.1 s of samples, in units per second. A finger going from 200 to
// 150 in 0.1 s gives 500, forward. If it rested longer than the window before lifting, only the
// last sample counts and the result is 0, so no flick follows.
float ScrollContainer::releaseVelocity() const {
  if (samples_.size() < 2) return 0;
  const Sample& last = samples_.back();
  const Sample* first = &last;
  for (const Sample& s : samples_) {
    if (s.time >= last.time - kVelocityWindow - 1e-9) {
      first = &s;
      break;
    }
  }
  const double dt = last.time - first->time;
  if (dt <= 1e-6) return 0;
  // The finger moving up scrolls the content forward.
  return static_cast<float>(-(last.y - first->y) / dt);
}

// Decides what follows a drag: past an edge the content eases back, with enough speed it flicks,
// otherwise it comes to rest at once. Callers clear dragging_ first. The velocity has to be read
// before the samples are cleared.
void ScrollContainer::finishDrag(bool allowFlick) {
  const float velocity = allowFlick ? releaseVelocity() : 0.f;
  samples_.clear();
  if (scrollY_ < 0 || scrollY_ > maxScrollY_) {
    motion_ = Motion::Animate;
    motionFrom_ = scrollY_;
    motionTo_ = clampScroll(scrollY_);
    motionTime_ = 0;
    motionDuration_ = settleDuration_;
    motionEase_ = engine::Ease::EaseOut;
    beginScrolling();
    return;
  }
  if (std::abs(velocity) >= minFlickVelocity_) {
    const double lambda = -std::log(decayPerSecond_);
    // With exponential decay the whole way is velocity / lambda: 1000 per second at a decay of 0.1
    // gives 1000 / 2.303, about 434. The target is clamped, so a flick towards an edge ends on it
    // and does not overshoot.
    const float target = snap(clampScroll(scrollY_ + static_cast<float>(velocity / lambda)));
    if (std::abs(target - scrollY_) >= kFlickDone) {
      motion_ = Motion::Flick;
      motionFrom_ = scrollY_;
      motionTo_ = target;
      motionTime_ = 0;
      beginScrolling();
      return;
    }
  }
  // A caught motion or a drag that leads nowhere still gets its completion event, always paired
  // with a start.
  beginScrolling();
  finishMotion();
}

void ScrollContainer::onStageChanged(engine::Stage* stage) {
  Control::onStageChanged(stage);
  if (stage) return;
  // Off the stage nothing moves; whatever was under way ends quietly.
  wheeling_ = false;
  outsideDrag_ = false;
  endTouch();
  samples_.clear();
  motion_ = Motion::None;
  scrolling_ = false;
  // Written directly and not through moveTo(), so no event is sent.
  scrollY_ = snap(clampScroll(scrollY_));
  invalidate();
}

void ScrollContainer::dispose() {
  if (isDisposed()) return;
  // Done while the items are still in the view port, so those kept by others do not stay
  // invisible.
  restoreHiddenItems(true);
  motion_ = Motion::None;
  wheeling_ = false;
  endTouch();
  Control::dispose();
}

}  // namespace toolkit
