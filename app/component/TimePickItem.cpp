/*
 * Sets up a picker with a column of hours, 00 to 23, and one of minutes, 00 to 59. The wanted time
 * is kept as two numbers, put on the columns by setFirstSelection(), and setData() joins the
 * selected rows' texts into the answer.
 */
#include "component/TimePickItem.h"

#include "SoravaHoroStage.h"
#include "engine/TextField.h"
#include "theme/SoravaHoroTheme.h"
#include "toolkit/ScrollContainer.h"
#include "util/ThaiUtil.h"

#include <algorithm>

namespace {
// Both ends are included, and one-digit numbers get a leading zero: 8 gives "08".
std::vector<std::string> twoDigitNumbers(int from, int to) {
  std::vector<std::string> out;
  for (int v = from; v <= to; ++v) out.push_back((v < 10 ? "0" : "") + std::to_string(v));
  return out;
}
}  // namespace

TimePickItem::TimePickItem(const std::string& title)
    : PickItem(ThaiUtil::fix(title), {twoDigitNumbers(0, 23), twoDigitNumbers(0, 59)}, 0) {
  // The colon between the columns, level with the middle rows.
  const engine::TextFormat format =
      SoravaHoroTheme::textFormat(38, 0xFFFFFF, engine::HAlign::Center, engine::VAlign::Center);
  const float left = columnX(0) + kColumnWidth;
  const float gap = columnX(1) - left;
  auto colon = engine::make<engine::TextField>(gap, ScrollStepperItem::item_h, ":", format);
  // One row below the scroller's top is where the middle of the three visible rows begins.
  colon->setPosition(left, columnsTop() + hourStepper().scroller->y() + ScrollStepperItem::item_h);
  colon->setTouchable(false);
  addChild(colon);
}

void TimePickItem::setInitialTime(int hour, int minute) {
  hour_ = std::clamp(hour, 0, 23);
  minute_ = std::clamp(minute, 0, 59);
  // Before the picker is initialised the time is only stored, for setFirstSelection() to use
  // later.
  if (initialised()) setFirstSelection();
}

void TimePickItem::setFirstSelection() {
  // Both lists start at 0, so a number is also its row's index.
  hourStepper().SelectIndex(hour_);
  minuteStepper().SelectIndex(minute_);
}

core::EventData TimePickItem::setData() {
  return {{"tob", hourStepper().SelectItem() + ":" + minuteStepper().SelectItem()}};
}
