/*
 * Base of the toolkit's controls, built around lazy layout. Setters mark the control invalid; the
 * next size query, hit test or render runs validate(), which calls draw() to work out the actual
 * size through setActualSize(). Subclasses put their layout in draw(). Styling and initialisation
 * happen once, on first reaching a stage.
 */
#include "toolkit/Control.h"

#include "toolkit/Events.h"
#include "toolkit/Theme.h"

#include <algorithm>

namespace toolkit {

Control::Control() = default;
Control::~Control() = default;

float Control::width() const {
  ensureValid();
  return actualWidth_;
}

float Control::height() const {
  ensureValid();
  return actualHeight_;
}

void Control::setWidth(float w) {
  // The explicit size is optional, so 0 is a real size: a first setWidth(0) differs from "unset"
  // and is stored.
  if (explicitWidth_ == w) return;
  explicitWidth_ = w;
  invalidate();
}

void Control::setHeight(float h) {
  if (explicitHeight_ == h) return;
  explicitHeight_ = h;
  invalidate();
}

void Control::setSize(float w, float h) {
  setWidth(w);
  setHeight(h);
}

void Control::clearExplicitSize() {
  explicitWidth_.reset();
  explicitHeight_.reset();
  invalidate();
}

void Control::setMinWidth(float v) {
  if (minWidth_ == v) return;
  minWidth_ = v;
  invalidate();
}

void Control::setMinHeight(float v) {
  if (minHeight_ == v) return;
  minHeight_ = v;
  invalidate();
}

void Control::setEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  invalidate();
}

void Control::setPaddings(float top, float right, float bottom, float left) {
  const Insets next{top, right, bottom, left};
  if (next == padding_) return;
  padding_ = next;
  invalidate();
}

void Control::invalidate() {
  invalid_ = true;
}

void Control::validate() {
  // validating_ stops recursion: a draw() that asks for its own width() gets the value known so
  // far.
  if (!invalid_ || validating_ || isDisposed()) return;
  validating_ = true;
  // Cleared first: a draw() that changes its own properties leaves the control invalid again.
  invalid_ = false;
  draw();
  validating_ = false;
}

void Control::ensureValid() const {
  if (invalid_ && !validating_) const_cast<Control*>(this)->validate();
}

void Control::draw() {
  setActualSize(0, 0);
}

// An explicit size beats both others. With a minimum of 40 and a measured 25 the result is 40;
// with an explicit 20 it is 20.
void Control::setActualSize(float measuredWidth, float measuredHeight) {
  actualWidth_ = explicitWidth_ ? *explicitWidth_ : std::max(minWidth_, measuredWidth);
  actualHeight_ = explicitHeight_ ? *explicitHeight_ : std::max(minHeight_, measuredHeight);
}

engine::Rect Control::touchRect() const {
  ensureValid();
  engine::Rect r{0, 0, actualWidth_, actualHeight_};
  // Widened evenly about the centre: a width of 30 with a minimum of 44 gives x = -7 and width 44.
  if (r.width < minTouchWidth_) {
    r.x -= (minTouchWidth_ - r.width) / 2;
    r.width = minTouchWidth_;
  }
  if (r.height < minTouchHeight_) {
    r.y -= (minTouchHeight_ - r.height) / 2;
    r.height = minTouchHeight_;
  }
  return r;
}

// Built from the control's own size, so children reaching outside it do not count.
engine::Rect Control::bounds(const engine::DisplayObject* targetSpace) const {
  ensureValid();
  const engine::Rect own{0, 0, actualWidth_, actualHeight_};
  if (targetSpace == this) return own;
  return transformationMatrixTo(targetSpace).transformRect(own);
}

engine::DisplayObject* Control::hitTest(engine::Point local) {
  if (!visible() || !touchable()) return nullptr;
  // A control built or changed since the last frame is hit where it will be drawn.
  validate();
  if (engine::DisplayObject* hit = engine::Container::hitTest(local)) return hit;
  if (hitsOwnArea() && touchRect().contains(local)) return this;
  return nullptr;
}

void Control::render(engine::Painter& painter) {
  validate();
  engine::Container::render(painter);
}

void Control::onStageChanged(engine::Stage* stage) {
  engine::Container::onStageChanged(stage);
  if (stage == nullptr || initialized_ || isDisposed()) return;
  // Set before initialize() runs, so neither re-entry nor a later return to a stage repeats it.
  // The theme comes first, so initialize() can override its style.
  initialized_ = true;
  if (!styled_) {
    styled_ = true;
    if (Theme* theme = Theme::current()) theme->applyStyle(*this);
  }
  auto alive = aliveToken();
  initialize();
  if (alive.expired()) return;
  invalidate();
  dispatchEventWith(events::kInitialize);
}

}  // namespace toolkit
