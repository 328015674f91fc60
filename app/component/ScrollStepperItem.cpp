/*
 * Shows a list of values as a scrolling column of three visible rows, where the middle row is the
 * selection. A blank row at each end lets the first and last value reach the middle, so a value's
 * index equals the number of row steps scrolled. Arrows, wheel, drags on the column and drags
 * begun on the arrow bands all move the same scroller, and its completion event leads to settle,
 * which aligns it to a choosable row. Index and position convert through steph, which is 0 until
 * the scroller has a range, so selections must wait for IsReadyToInit.
 */
#include "component/ScrollStepperItem.h"

#include "SoravaHoroStage.h"
#include "component/TapButton.h"
#include "engine/Image.h"
#include "engine/Stage.h"
#include "engine/TextField.h"
#include "manager/SoravaHoroAM.h"
#include "toolkit/Events.h"
#include "toolkit/ScrollContainer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {
// PickItem's stepperHeight counts on this scale; change both together.
constexpr float kArrowScale = 2;
constexpr float kLineHeight = 2;
}  // namespace

ScrollStepperItem::ScrollStepperItem(std::vector<std::string> values, float columnWidth)
    : columnWidth_(columnWidth) {
  listItem_.reserve(values.size() + 2);
  listItem_.emplace_back();
  for (std::string& v : values) listItem_.push_back(std::move(v));
  listItem_.emplace_back();
  // The number of steps from first to last value: 12 values make 14 rows and 11 steps. The floor
  // of 1 keeps steph from dividing by zero for a single value.
  numlistscroll_ = std::max(1, static_cast<int>(listItem_.size()) - 3);

  const engine::TexturePtr arrow = SoravaHoroAM::getTextureOrPlaceholder("picker_arrow");
  btn_up = engine::make<TapButton>(arrow);
  btn_up->setName("up");
  btn_up->setSemanticLabel("เลื่อนขึ้น");
  btn_up->setScale(kArrowScale);
  btn_up->setPosition((columnWidth_ - btn_up->width()) / 2, 0);
  addChild(btn_up);
  const float top = btn_up->height();

  scroller = engine::make<toolkit::ScrollContainer>();
  scroller->setName("column");
  toolkit::VerticalLayout layout;
  layout.gap = 0;
  scroller->setLayout(layout);
  scroller->setScrollBarMode(toolkit::ScrollContainer::ScrollBarMode::None);
  scroller->setSnapToPixels(true);
  scroller->setSize(columnWidth_, item_h * kVisibleRows);
  scroller->setPosition(0, top);
  const engine::TextFormat format = rowFormat();
  for (const std::string& value : listItem_) {
    // At the rows' size even where the font's line is taller than a row (its glyphs are not): the
    // picker makes the column wide enough for its values.
    auto row = engine::make<engine::TextField>(columnWidth_, item_h, value, format);
    row->setWordWrap(false);
    scroller->addItem(row);
    rows_.push_back(row);
  }
  addChild(scroller);
  // All values can be chosen until setChoosable says otherwise; the two blanks don't count.
  choosable_ = static_cast<int>(listItem_.size()) - 2;
  scroller->setWheelNotches([this](int notches) { stepBy(notches); });

  // Under the arrows, which keep their taps.
  grip_up = engine::make<engine::Quad>(columnWidth_, top, 0x000000);
  grip_up->setName("grip_up");
  grip_up->setAlpha(0);
  grip_up->setSemanticRole(engine::SemanticRole::Hidden);
  addChild(grip_up);
  grip_down = engine::make<engine::Quad>(columnWidth_, top, 0x000000);
  grip_down->setName("grip_down");
  grip_down->setAlpha(0);
  grip_down->setSemanticRole(engine::SemanticRole::Hidden);
  grip_down->setPosition(0, top + item_h * kVisibleRows);
  addChild(grip_down);

  for (int k = 1; k <= 2; ++k) {
    auto line = engine::make<engine::Quad>(columnWidth_, kLineHeight, kAccentColor);
    // The lines sit on the upper and lower edge of the middle row, each centred on the edge by
    // half its thickness.
    line->setPosition(0, top + item_h * k - kLineHeight / 2);
    line->setTouchable(false);
    addChild(line);
  }

  // The down arrow is the same picture turned half a turn.
  btn_down = engine::make<TapButton>(arrow);
  btn_down->setName("down");
  btn_down->setSemanticLabel("เลื่อนลง");
  btn_down->setScale(kArrowScale);
  btn_down->setRotation(std::numbers::pi_v<float>);
  // After half a turn the picture extends left and up from its position, so this is its lower
  // right corner. For a 40 wide arrow in a 70 wide column x is 55, and the arrow covers 15 to 55.
  btn_down->setPosition((columnWidth_ + btn_down->width()) / 2,
                        top + item_h * kVisibleRows + btn_down->height());
  addChild(btn_down);

  upListener_ = core::Subscription(*btn_up, engine::events::kTriggered, [this](core::Event&) { stepBy(-1); });
  downListener_ =
      core::Subscription(*btn_down, engine::events::kTriggered, [this](core::Event&) { stepBy(1); });
  settleListener_ = core::Subscription(*scroller, toolkit::events::kScrollComplete, [this](core::Event&) {
    // Once the scroll is over, the position itself says where the column is, and the next step
    // counts from there.
    stepTarget_.reset();
    settle();
  });
  startListener_ = core::Subscription(*scroller, toolkit::events::kScrollStart,
                                      [this](core::Event&) { stepTarget_.reset(); });
  bandListener_ =
      core::Subscription(*this, engine::events::kTouch, [this](core::Event& e) { onBandTouch(e); });
}

void ScrollStepperItem::onBandTouch(core::Event& e) {
  auto* event = dynamic_cast<engine::TouchEvent*>(&e);
  // claimTouch below can send touch events back into this method; claiming_ makes those calls
  // return without changing the grip.
  if (!event || claiming_) return;
  // One finger is followed at a time: while gripTouch_ is set, touches with another id are
  // ignored.
  if (!gripTouch_) {
    // A touch on an arrow or beside it; the rows' own touches are the column's.
    const engine::Touch* began = event->getTouch(*this, engine::TouchPhase::Began);
    if (!began || !began->target || scroller->contains(began->target)) return;
    gripTouch_ = began->id;
    gripDragging_ = false;
    gripStartY_ = began->locationIn(*this).y;
    gripStartTime_ = began->timestamp;
    scroller->stopScrolling();
    stepTarget_.reset();
    return;
  }
  const engine::Touch* touch = nullptr;
  for (const engine::Touch& t : event->touches())
    if (t.id == *gripTouch_) touch = &t;
  if (!touch) return;
  const float dy = touch->locationIn(*this).y - gripStartY_;
  switch (touch->phase) {
    case engine::TouchPhase::Moved:
      if (!gripDragging_) {
        // Up to and including the threshold the touch is still a press, so a slightly shaky tap on
        // an arrow keeps working.
        if (std::abs(dy) <= scroller->dragThreshold()) return;
        gripDragging_ = true;
        // The drag is the column's: the arrow under the finger lets its press go.
        if (engine::Stage* s = stage()) {
          claiming_ = true;
          auto alive = aliveToken();
          s->claimTouch(touch->id, this);
          // A listener may destroy this stepper while the touch is claimed; the token shows it,
          // and no member may be used after that.
          if (alive.expired()) return;
          claiming_ = false;
        }
        // From where the finger came down, so the column follows it whole and a flick is measured alike.
        scroller->dragBegan(gripStartTime_, gripStartY_);
      }
      scroller->dragMoved(touch->timestamp, touch->locationIn(*this).y);
      return;
    case engine::TouchPhase::Ended:
    case engine::TouchPhase::Cancelled: {
      // The grip is cleared before the scroller is told, so anything dragEnded sets off finds it
      // free.
      gripTouch_.reset();
      const bool dragged = gripDragging_;
      gripDragging_ = false;
      // Released as the column's own drag: a flick coasts, then settles on a choosable row (the
      // column's "scrollComplete").
      if (dragged)
        scroller->dragEnded(touch->timestamp, touch->locationIn(*this).y,
                            touch->phase == engine::TouchPhase::Cancelled);
      return;
    }
    default:
      return;
  }
}

ScrollStepperItem::~ScrollStepperItem() = default;

engine::TextFormat ScrollStepperItem::rowFormat() {
  return SoravaHoroTheme::textFormat(38, 0xFFFFFF, engine::HAlign::Center, engine::VAlign::Center);
}

float ScrollStepperItem::steph() const {
  // The scroll distance of one row; 0 while there is nothing to scroll.
  return scroller->maxVerticalScrollPosition() / numlistscroll_;
}

int ScrollStepperItem::nearestRow() const {
  const float s = steph();
  if (s <= 0) return 0;
  // Halves go up.
  return static_cast<int>(std::floor(scroller->verticalScrollPosition() / s + 0.5f));
}

int ScrollStepperItem::lastChoosableRow() const {
  // An index counted from 0: with 31 values and 28 choosable, min(28, 31) - 1 = 27. It doesn't go
  // below 0, even for an empty list.
  return std::max(0, std::min(choosable_, numlistscroll_ + 1) - 1);
}

void ScrollStepperItem::settle() {
  const float m = scroller->maxVerticalScrollPosition();
  // With 28 choosable, a column left at row 29 goes back to row 27. The outer clamp keeps rounding
  // from passing the scroll range.
  const float target = std::clamp(std::clamp(nearestRow(), 0, lastChoosableRow()) * steph(), 0.f, m);
  scroller->scrollToPosition(target, kSettleTime);
}

void ScrollStepperItem::stepBy(int rows) {
  // Quick taps add up: if a scroll to row 5 is still passing row 3, the next step down aims at 6,
  // not 4. Read before stopScrolling, so an event sent by the stop can't lose the earlier target.
  const int from = stepTarget_.value_or(nearestRow());
  scroller->stopScrolling();
  const int to = std::clamp(from + rows, 0, lastChoosableRow());
  const float m = scroller->maxVerticalScrollPosition();
  scroller->scrollToPosition(std::clamp(to * steph(), 0.f, m), kStepTime);
  // After the scroll's own start, which forgets any earlier target.
  stepTarget_ = to;
}

void ScrollStepperItem::hold() {
  scroller->stopScrolling();
  stepTarget_.reset();
  // Jumps without animation, so SelectIndex and SelectItem give the final choice as soon as this
  // returns.
  SelectIndex(std::min(SelectIndex(), lastChoosableRow()));
}

void ScrollStepperItem::setChoosable(int count) {
  // The lower bound of 1 requires a column with at least one value. The scroll position is left
  // alone: a selection now out of range stays until the next settle, step or hold.
  choosable_ = std::clamp(count, 1, static_cast<int>(listItem_.size()) - 2);
  for (int i = 1; i + 1 < static_cast<int>(rows_.size()); ++i)
    rows_[i]->setAlpha(i - 1 < choosable_ ? 1.f : kUnchoosableAlpha);
}

engine::TextField* ScrollStepperItem::row(int index) const {
  // Index 0 is the first value and the blanks can't be reached: with 31 values there are 33 rows,
  // 30 is the last valid index and 31 gives null.
  if (index < 0 || index + 2 >= static_cast<int>(rows_.size())) return nullptr;
  return rows_[index + 1].get();
}

void ScrollStepperItem::onStageChanged(engine::Stage* stage) {
  engine::Container::onStageChanged(stage);
  // A column taken off the stage in mid-scroll is put to rest on a choosable row at once.
  if (!stage && scroller && !isDisposed()) hold();
}

int ScrollStepperItem::SelectIndex() const {
  // Not capped at the last choosable row, so a column still moving can report one beyond it; hold
  // applies the cap.
  return std::max(0, nearestRow());
}

void ScrollStepperItem::SelectIndex(int index) {
  // The index is not checked here, and before layout steph is 0, so any index would put the column
  // at the top.
  scroller->setVerticalScrollPosition(static_cast<float>(index) * steph());
}

std::string ScrollStepperItem::SelectItem() const {
  if (listItem_.empty()) return {};
  // The + 1 skips the leading blank: index 0 reads the first value.
  const std::size_t k = std::min(listItem_.size() - 1, static_cast<std::size_t>(SelectIndex()) + 1);
  return listItem_[k];
}

void ScrollStepperItem::SelectItem(const std::string& value) {
  // An empty string would match the leading blank and give index -1.
  if (value.empty()) return;
  const auto it = std::find(listItem_.begin(), listItem_.end(), value);
  // An unknown value leaves the selection as it was; of equal values the first is taken.
  if (it == listItem_.end()) return;
  SelectIndex(static_cast<int>(it - listItem_.begin()) - 1);
}

bool ScrollStepperItem::IsReadyToInit() const {
  return scroller->maxVerticalScrollPosition() > 0;
}

void ScrollStepperItem::dispose() {
  if (isDisposed()) return;
  upListener_.reset();
  downListener_.reset();
  settleListener_.reset();
  startListener_.reset();
  bandListener_.reset();
  // The wheel callback captures this and is not a subscription, so it has to be cleared
  // separately.
  if (scroller) scroller->setWheelNotches({});
  rows_.clear();
  listItem_.clear();
  Container::dispose();
}
