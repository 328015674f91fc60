#include "component/ScrollStepperItem.h"

#include "SoravaHoroStage.h"
#include "component/TapButton.h"
#include "engine/Image.h"
#include "engine/TextField.h"
#include "manager/SoravaHoroAM.h"
#include "toolkit/Events.h"
#include "toolkit/ScrollContainer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {
constexpr float kArrowScale = 2;
constexpr float kLineHeight = 2;
}  // namespace

ScrollStepperItem::ScrollStepperItem(std::vector<std::string> values, float columnWidth)
    : columnWidth_(columnWidth) {
  listItem_.reserve(values.size() + 2);
  listItem_.emplace_back();
  for (std::string& v : values) listItem_.push_back(std::move(v));
  listItem_.emplace_back();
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
  }
  addChild(scroller);

  for (int k = 1; k <= 2; ++k) {
    auto line = engine::make<engine::Quad>(columnWidth_, kLineHeight, kAccentColor);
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
  btn_down->setPosition((columnWidth_ + btn_down->width()) / 2,
                        top + item_h * kVisibleRows + btn_down->height());
  addChild(btn_down);

  upListener_ = core::Subscription(*btn_up, engine::events::kTriggered, [this](core::Event&) { stepBy(-1); });
  downListener_ =
      core::Subscription(*btn_down, engine::events::kTriggered, [this](core::Event&) { stepBy(1); });
  settleListener_ =
      core::Subscription(*scroller, toolkit::events::kScrollComplete, [this](core::Event&) { settle(); });
}

ScrollStepperItem::~ScrollStepperItem() = default;

engine::TextFormat ScrollStepperItem::rowFormat() {
  return SoravaHoroTheme::textFormat(38, 0xFFFFFF, engine::HAlign::Center, engine::VAlign::Center);
}

float ScrollStepperItem::steph() const {
  return scroller->maxVerticalScrollPosition() / numlistscroll_;
}

int ScrollStepperItem::nearestRow() const {
  const float s = steph();
  if (s <= 0) return 0;
  // Halves go up.
  return static_cast<int>(std::floor(scroller->verticalScrollPosition() / s + 0.5f));
}

void ScrollStepperItem::settle() {
  const float m = scroller->maxVerticalScrollPosition();
  const float target = std::clamp(nearestRow() * steph(), 0.f, m);
  scroller->scrollToPosition(target, kSettleTime);
}

void ScrollStepperItem::stepBy(int rows) {
  scroller->stopScrolling();
  const float m = scroller->maxVerticalScrollPosition();
  const float target = std::clamp((nearestRow() + rows) * steph(), 0.f, m);
  scroller->scrollToPosition(target, kStepTime);
}

void ScrollStepperItem::hold() {
  scroller->stopScrolling();
  SelectIndex(SelectIndex());
}

void ScrollStepperItem::onStageChanged(engine::Stage* stage) {
  engine::Container::onStageChanged(stage);
  if (!stage && scroller && !isDisposed()) hold();
}

int ScrollStepperItem::SelectIndex() const {
  return std::max(0, nearestRow());
}

void ScrollStepperItem::SelectIndex(int index) {
  scroller->setVerticalScrollPosition(static_cast<float>(index) * steph());
}

std::string ScrollStepperItem::SelectItem() const {
  if (listItem_.empty()) return {};
  const std::size_t k = std::min(listItem_.size() - 1, static_cast<std::size_t>(SelectIndex()) + 1);
  return listItem_[k];
}

void ScrollStepperItem::SelectItem(const std::string& value) {
  if (value.empty()) return;
  const auto it = std::find(listItem_.begin(), listItem_.end(), value);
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
  listItem_.clear();
  Container::dispose();
}
