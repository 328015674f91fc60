#include "component/DatePickItem.h"

#include "toolkit/Events.h"
#include "toolkit/ScrollContainer.h"
#include "util/FormatTime.h"

#include <algorithm>
#include <charconv>

namespace {
std::vector<std::string> numbers(int from, int to) {
  std::vector<std::string> out;
  for (int v = from; v <= to; ++v) out.push_back(std::to_string(v));
  return out;
}

int toInt(const std::string& text, int fallback) {
  int v = fallback;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  return ec == std::errc() && ptr == text.data() + text.size() ? v : fallback;
}

int currentBuddhistYear() {
  // The column always holds at least its first two years.
  return std::max(DatePickItem::kFirstYear + 1, FormatTime::now().year + FormatTime::BUDDHIST_ERA_OFFSET);
}
}  // namespace

DatePickItem::DatePickItem() : DatePickItem(currentBuddhistYear()) {}

DatePickItem::DatePickItem(int lastYear)
    : PickItem("Set date", {numbers(1, 31), numbers(1, 12), numbers(kFirstYear, lastYear)}, 2),
      lastYear_(lastYear) {
  // When a column comes to rest on a day the month does not have, the day column follows to the
  // month's last day.
  for (auto& stepper : steppers) {
    restListeners_.emplace_back(*stepper->scroller, toolkit::events::kScrollComplete,
                                [this](core::Event&) { fitDay(); });
  }
}

int DatePickItem::dayInMonth(int gregorianYear, int month, int day) {
  month = std::clamp(month, 1, 12);
  // Day 0 of the next month is the last day of this one.
  const int last = FormatTime::normalized(gregorianYear, month + 1, 0).day;
  return std::clamp(day, 1, last);
}

void DatePickItem::fitDay() {
  const int year = toInt(yearStepper().SelectItem(), lastYear_) - FormatTime::BUDDHIST_ERA_OFFSET;
  const int month = toInt(monthStepper().SelectItem(), 1);
  const int day = toInt(dayStepper().SelectItem(), 1);
  const int fitted = dayInMonth(year, month, day);
  if (fitted == day) return;
  ScrollStepperItem& days = dayStepper();
  days.scroller->scrollToPosition(static_cast<float>(fitted - 1) * ScrollStepperItem::item_h,
                                  ScrollStepperItem::kStepTime);
}

void DatePickItem::holdColumns() {
  PickItem::holdColumns();
  // A day the month does not have stands on the day that is reported for it.
  const int year = toInt(yearStepper().SelectItem(), lastYear_) - FormatTime::BUDDHIST_ERA_OFFSET;
  const int month = toInt(monthStepper().SelectItem(), 1);
  const int day = toInt(dayStepper().SelectItem(), 1);
  const int fitted = dayInMonth(year, month, day);
  if (fitted != day) dayStepper().SelectIndex(fitted - 1);
}

void DatePickItem::setFirstSelection() {
  yearStepper().SelectItem(std::to_string(lastYear_));
}

core::EventData DatePickItem::setData() {
  const int year = toInt(yearStepper().SelectItem(), lastYear_) - FormatTime::BUDDHIST_ERA_OFFSET;
  const int month = toInt(monthStepper().SelectItem(), 1);
  const int day = dayInMonth(year, month, toInt(dayStepper().SelectItem(), 1));
  const std::string dob = std::to_string(year) + "-" + std::to_string(month) + "-" + std::to_string(day);
  return {{"dob", dob}, {"fulldate", FormatTime::formatDMonthYYYY(DateTime{year, month, day})}};
}

void DatePickItem::dispose() {
  if (isDisposed()) return;
  restListeners_.clear();
  PickItem::dispose();
}
