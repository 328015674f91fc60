#pragma once
// The date picker: day, month and year of the Buddhist era. "set" carries `dob` (Gregorian year, month
// and day joined by "-", without leading zeros: "1990-3-5") and `fulldate` (the Thai display text,
// "5 มีนาคม 2533"); both always name the same real day, never one after today. The years run from 2450
// to the current year of the app's clock; the months show as Thai abbreviations; the days the month lacks
// show greyed and the day column skips them. It opens at the date
// its screen hands in (a member's own birth date), else on 1 January of a typical adult's birth year.

#include "component/PickItem.h"
#include "util/FormatTime.h"

#include <optional>

class DatePickItem : public PickItem {
 public:
  static constexpr int kFirstYear = 2450;
  // Years back from today of the first selection without a date of the member's own.
  static constexpr int kTypicalAge = 30;
  static constexpr const char* kTitle = "เลือกวันเกิด";

  DatePickItem();

  ScrollStepperItem& dayStepper() const { return *steppers[0]; }
  ScrollStepperItem& monthStepper() const { return *steppers[1]; }
  ScrollStepperItem& yearStepper() const { return *steppers[2]; }

  // The Buddhist-era year the column ends at (read once, when the picker is made).
  int lastYear() const { return lastYear_; }
  // The day of the month that the picked day stands for: a day past the end of the month (31 February)
  // becomes the month's last day, so that the date shown and the date sent are one real day.
  static int dayInMonth(int gregorianYear, int month, int day);
  // The date itself, or today for a later one.
  static DateTime latestAllowed(int gregorianYear, int month, int day);
  // A date in the display form of "fulldate" ("5 มีนาคม 2533"); none for any other text.
  static std::optional<DateTime> parseDisplayDate(const std::string& text);
  // Where the columns stand when the picker first shows (and at once when it has shown).
  void setInitialDate(std::optional<DateTime> date);

  std::string className() const override { return "DatePickItem"; }
  void dispose() override;

 protected:
  void setFirstSelection() override;
  void holdColumns() override;
  core::EventData setData() override;

 private:
  DatePickItem(int lastYear);
  void fitDay();

  int lastYear_;
  std::optional<DateTime> initialDate_;
  std::vector<core::Subscription> restListeners_;
};
