#include "component/DatePickItem.h"

#include "toolkit/Events.h"
#include "toolkit/ScrollContainer.h"
#include "util/FormatTime.h"

#include <algorithm>
#include <charconv>
#include <tuple>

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

// The months as the pickers show them; a row's place is its month.
const std::vector<std::string> kMonthAbbrev = {"ม.ค.", "ก.พ.", "มี.ค.", "เม.ย.", "พ.ค.", "มิ.ย.",
                                               "ก.ค.", "ส.ค.", "ก.ย.", "ต.ค.",  "พ.ย.", "ธ.ค."};

int currentBuddhistYear() {
  // The column always holds at least its first two years.
  return std::max(DatePickItem::kFirstYear + 1, FormatTime::now().year + FormatTime::BUDDHIST_ERA_OFFSET);
}
}  // namespace

DatePickItem::DatePickItem() : DatePickItem(currentBuddhistYear()) {}

DatePickItem::DatePickItem(int lastYear)
    : PickItem(kTitle, {numbers(1, 31), kMonthAbbrev, numbers(kFirstYear, lastYear)}, 2),
      lastYear_(lastYear) {
  // When a column comes to rest, the day column greys the days the month lacks and, standing on one,
  // follows to the month's last day.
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
  const int month = monthStepper().SelectIndex() + 1;
  // The days the month lacks show greyed and cannot be chosen.
  dayStepper().setChoosable(dayInMonth(year, month, 31));
  const int day = toInt(dayStepper().SelectItem(), 1);
  const DateTime fitted = latestAllowed(year, month, dayInMonth(year, month, day));
  if (fitted.month != month)
    monthStepper().scroller->scrollToPosition(
        static_cast<float>(fitted.month - 1) * ScrollStepperItem::item_h, ScrollStepperItem::kStepTime);
  if (fitted.day != day)
    dayStepper().scroller->scrollToPosition(static_cast<float>(fitted.day - 1) * ScrollStepperItem::item_h,
                                            ScrollStepperItem::kStepTime);
}

void DatePickItem::holdColumns() {
  // The columns may have been set by code since the last rest: the fit below decides the day.
  dayStepper().setChoosable(31);
  PickItem::holdColumns();
  // A day the month does not have, or one after today, stands on the day that is reported for it.
  const int year = toInt(yearStepper().SelectItem(), lastYear_) - FormatTime::BUDDHIST_ERA_OFFSET;
  const int month = monthStepper().SelectIndex() + 1;
  const int day = toInt(dayStepper().SelectItem(), 1);
  const DateTime fitted = latestAllowed(year, month, dayInMonth(year, month, day));
  if (fitted.month != month) monthStepper().SelectIndex(fitted.month - 1);
  if (fitted.day != day) dayStepper().SelectIndex(fitted.day - 1);
  dayStepper().setChoosable(dayInMonth(fitted.year, fitted.month, 31));
}

DateTime DatePickItem::latestAllowed(int gregorianYear, int month, int day) {
  // No one is born after today.
  const DateTime today = FormatTime::now();
  if (std::tie(gregorianYear, month, day) > std::tie(today.year, today.month, today.day))
    return DateTime{today.year, today.month, today.day};
  return DateTime{gregorianYear, month, day};
}

std::optional<DateTime> DatePickItem::parseDisplayDate(const std::string& text) {
  // "5 มีนาคม 2533": the day, the Thai month, the Buddhist-era year.
  const std::size_t a = text.find(' '), b = text.rfind(' ');
  if (a == std::string::npos || b == a) return std::nullopt;
  const int day = toInt(text.substr(0, a), 0);
  const int year = toInt(text.substr(b + 1), 0) - FormatTime::BUDDHIST_ERA_OFFSET;
  const std::string name = text.substr(a + 1, b - a - 1);
  const auto& months = FormatTime::Month_TH;
  const auto it = std::find(months.begin(), months.end(), name);
  if (it == months.end() || day < 1 || year + FormatTime::BUDDHIST_ERA_OFFSET < kFirstYear)
    return std::nullopt;
  const int month = static_cast<int>(it - months.begin()) + 1;
  if (dayInMonth(year, month, day) != day) return std::nullopt;
  return DateTime{year, month, day};
}

void DatePickItem::setInitialDate(std::optional<DateTime> date) {
  initialDate_ = date;
  if (initialised()) setFirstSelection();
}

void DatePickItem::setFirstSelection() {
  const DateTime today = FormatTime::now();
  // A member's own date, else a birth year of a typical adult user.
  DateTime date = initialDate_.value_or(DateTime{today.year - kTypicalAge, 1, 1});
  int year = std::clamp(date.year + FormatTime::BUDDHIST_ERA_OFFSET, kFirstYear, lastYear_);
  yearStepper().SelectItem(std::to_string(year));
  monthStepper().SelectIndex(std::clamp(date.month, 1, 12) - 1);
  dayStepper().SelectIndex(std::clamp(date.day, 1, 31) - 1);
  fitDay();
}

core::EventData DatePickItem::setData() {
  const int year = toInt(yearStepper().SelectItem(), lastYear_) - FormatTime::BUDDHIST_ERA_OFFSET;
  const int month = monthStepper().SelectIndex() + 1;
  const DateTime d = latestAllowed(year, month, dayInMonth(year, month, toInt(dayStepper().SelectItem(), 1)));
  const std::string dob =
      std::to_string(d.year) + "-" + std::to_string(d.month) + "-" + std::to_string(d.day);
  return {{"dob", dob}, {"fulldate", FormatTime::formatDMonthYYYY(d)}};
}

void DatePickItem::dispose() {
  if (isDisposed()) return;
  restListeners_.clear();
  PickItem::dispose();
}
