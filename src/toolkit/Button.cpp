/*
 * A push button that can also act as a toggle. Touches pass through tap_, whose answer either
 * redraws the button or fires kTriggered and then calls afterTrigger(). Appearance setters store a
 * value and invalidate; draw() later picks skin and label format from the current state, measures,
 * fixes the size and places the content. measureContent, layoutContent and afterTrigger are the
 * steps a subclass replaces. Selection and the toggle group work in both directions: setSelected
 * reports to the group, setSelectedFromGroup does not.
 */
#include "toolkit/Button.h"

#include "core/Utf.h"
#include "engine/Stage.h"
#include "toolkit/Events.h"
#include "toolkit/ToggleGroup.h"

#include <algorithm>
#include <cmath>

namespace toolkit {

Button::Button(std::string label)
    : label_(std::move(label)), tap_([this](const engine::Touch& t) { return withinTriggerArea(t); }) {
  addEventListener(engine::events::kTouch, [this](core::Event& e) {
    if (auto* touch = dynamic_cast<engine::TouchEvent*>(&e)) handleTouch(*touch);
  });
}

Button::~Button() {
  // Covers a button destroyed while still in a group, which would otherwise be left holding a
  // pointer to it.
  if (group_) group_->detach(this);
}

void Button::setLabel(std::string label) {
  if (label_ == label) return;
  label_ = std::move(label);
  invalidate();
}

void Button::setSkin(Skin& slot, Skin skin) {
  slot = std::move(skin);
  invalidate();
}

// An empty skin falls back in steps: a selected state to the unselected skin of the same state,
// and that one to upSkin_. With only upSkin_ and selectedUpSkin_ set, a selected disabled button
// therefore shows upSkin_, not selectedUpSkin_. The result refers to a member, so it holds only
// until that slot is set again.
const Skin& Button::skinFor(State state, bool selected) const {
  const Skin* unselected = &upSkin_;
  if (state == State::Down && !downSkin_.empty()) unselected = &downSkin_;
  if (state == State::Disabled && !disabledSkin_.empty()) unselected = &disabledSkin_;
  if (!selected) return *unselected;
  const Skin* s = nullptr;
  switch (state) {
    case State::Up:
      s = &selectedUpSkin_;
      break;
    case State::Down:
      s = selectedDownSkin_.empty() ? nullptr : &selectedDownSkin_;
      break;
    case State::Disabled:
      s = &selectedDisabledSkin_;
      break;
  }
  if (s && !s->empty()) return *s;
  // A pressed selected button without its own skin shows the pressed one.
  return *unselected;
}

void Button::setLabelFormat(const engine::TextFormat& format) {
  labelFormat_ = format;
  invalidate();
}

void Button::setDisabledLabelFormat(std::optional<engine::TextFormat> format) {
  disabledLabelFormat_ = std::move(format);
  invalidate();
}

void Button::setDownLabelFormat(std::optional<engine::TextFormat> format) {
  downLabelFormat_ = std::move(format);
  invalidate();
}

const engine::TextFormat& Button::labelFormatFor(State state) const {
  if (state == State::Disabled && disabledLabelFormat_) return *disabledLabelFormat_;
  if (state == State::Down && downLabelFormat_) return *downLabelFormat_;
  return labelFormat_;
}

void Button::setGap(float gap) {
  gap_ = gap;
  invalidate();
}

void Button::setSelected(bool selected) {
  if (selected_ == selected) return;
  // A group that needs a selection keeps its selected item selected.
  if (!selected && group_ && group_->isSelectionRequired() && group_->selectedItem() == this) return;
  selected_ = selected;
  invalidate();
  // A change listener may destroy the button, so group_ must not be read before the token is
  // checked.
  auto alive = aliveToken();
  dispatchEventWith(events::kChange);
  if (alive.expired()) return;
  if (group_) group_->itemToggled(this);
}

// The group's way in: same change and event as setSelected, but without the required-selection
// check and without calling itemToggled, so a group can switch items without being called back.
void Button::setSelectedFromGroup(bool selected) {
  if (selected_ == selected) return;
  selected_ = selected;
  invalidate();
  dispatchEventWith(events::kChange);
}

// group_ is not written here; that is left to removeItem and addItem.
void Button::setToggleGroup(ToggleGroup* group) {
  if (group_ == group) return;
  if (group_) group_->removeItem(*this);
  if (group) group->addItem(*this);
}

void Button::setEnabled(bool enabled) {
  // The press has to end first: once disabled, handleTouch ignores touches, so the release would
  // not reach tap_.
  if (!enabled) resetPress();
  Control::setEnabled(enabled);
}

Button::State Button::currentState() const {
  if (!isEnabled()) return State::Disabled;
  if (tap_.isDown()) return State::Down;
  return State::Up;
}

std::u16string Button::dumpText() const {
  return core::u16(label_);
}

// Leaves the group and drops the press before the base class is disposed; a second call does
// nothing.
void Button::dispose() {
  if (isDisposed()) return;
  setToggleGroup(nullptr);
  tap_.cancel();
  Control::dispose();
  labelField_.reset();
  measureField_.reset();
}

// Measures with a separate field that is not added as a child. It grows with its text and does not
// wrap, while labelField_ is held to the size layoutLabel gives it. The field is made once and
// reused.
engine::Point Button::measureLabel(const engine::TextFormat& format) const {
  if (label_.empty()) return {0, 0};
  if (!measureField_) {
    measureField_ = engine::make<engine::TextField>(0, 0);
    measureField_->setWordWrap(false);
    measureField_->setAutoSize(engine::AutoSize::Both);
  }
  measureField_->setFormat(format);
  measureField_->setText(label_);
  return {measureField_->width(), measureField_->height()};
}

void Button::layoutLabel(float x, float y, float width, float height, const engine::TextFormat& format) {
  if (label_.empty()) {
    if (labelField_) labelField_->setVisible(false);
    return;
  }
  // Paddings wider than the button give a negative size: width 50 with paddings of 30 and 30
  // leaves -10, which becomes 0 and hides the label below.
  width = std::max(0.f, width);
  height = std::max(0.f, height);
  if (!labelField_) {
    labelField_ = engine::make<engine::TextField>(width, height);
    labelField_->setTouchable(false);
    labelField_->setWordWrap(false);
    labelField_->setAutoScale(true);
    addChild(labelField_);
  }
  labelField_->setVisible(width > 0 && height > 0);
  labelField_->setFormat(format);
  labelField_->setText(label_);
  // Whole points keep the glyphs sharp.
  labelField_->setPosition(std::round(x), std::round(y));
  labelField_->setSize(std::round(width), std::round(height));
}

engine::Point Button::measureContent(State state) {
  return measureLabel(labelFormatFor(state));
}

void Button::layoutContent(State state, float width, float height) {
  layoutLabel(padding().left, padding().top, width - padding().left - padding().right,
              height - padding().top - padding().bottom, labelFormatFor(state));
}

void Button::draw() {
  const State state = currentState();
  skin_.show(*this, skinFor(state, selected_), 0);
  // Measured with the resting skin, so that pressing never resizes the button.
  const Skin& resting = skinFor(isEnabled() ? State::Up : State::Disabled, selected_);
  const engine::Point content = measureContent(state);
  // The larger of skin and padded content wins: a skin 80 wide with paddings of 10 and 10 around a
  // label of 70 gives 90. Explicit and minimum sizes may still change that, so the layout below
  // reads the actual size.
  setActualSize(std::max(resting.defaultWidth(), padding().left + content.x + padding().right),
                std::max(resting.defaultHeight(), padding().top + content.y + padding().bottom));
  skin_.layout(0, 0, actualWidth(), actualHeight());
  layoutContent(state, actualWidth(), actualHeight());
  // The label stays above the skin.
  if (labelField_ && labelField_->parent() == this) setChildIndex(labelField_.get(), numChildren() - 1);
}

void Button::onStageChanged(engine::Stage* stage) {
  Control::onStageChanged(stage);
  // A press left standing would make the button come back to the stage drawn as pressed.
  if (!stage) resetPress();
}

void Button::resetPress() {
  if (tap_.cancel()) invalidate();
}

// The rule tap_ was given for whether a touch still counts as on the button. It takes touchRect(),
// already widened to the minimum touch size, and adds the margin on each side, hence twice the
// margin in width and height.
bool Button::withinTriggerArea(const engine::Touch& touch) const {
  const engine::Point p = touch.locationIn(*this);
  engine::Rect r = touchRect();
  r.x -= kTriggerMargin;
  r.y -= kTriggerMargin;
  r.width += 2 * kTriggerMargin;
  r.height += 2 * kTriggerMargin;
  return r.contains(p);
}

void Button::afterTrigger() {
  if (isToggle_) setSelected(!selected_);
}

void Button::handleTouch(engine::TouchEvent& event) {
  if (!isEnabled() || isDisposed()) return;
  switch (tap_.handle(event, *this)) {
    case TapTracker::Change::None:
      return;
    case TapTracker::Change::Pressed:
    case TapTracker::Change::Released:
      invalidate();
      return;
    case TapTracker::Change::Tapped: {
      // Invalidated before the event, because a listener may destroy or dispose the button.
      // Listeners of kTriggered still see the old selection, since afterTrigger() runs after them.
      invalidate();
      auto alive = aliveToken();
      dispatchEventWith(engine::events::kTriggered, true);
      if (alive.expired() || isDisposed()) return;
      afterTrigger();
      return;
    }
  }
}

}  // namespace toolkit
