#pragma once
// The date picker: day, month and year of the Buddhist era. "set" carries `dob` (Gregorian year, month
// and day joined by "-", without leading zeros: "1990-3-5") and `fulldate` (the Thai display text,
// "5 มีนาคม 2533"); both always name the same real day. The years run from 2450 to the current year of
// the app's clock, which is also the first selection, so the most recent year stays the default.

#include "component/PickItem.h"

class DatePickItem : public PickItem {
 public:
  static constexpr int kFirstYear = 2450;

  DatePickItem();

  ScrollStepperItem& dayStepper() const { return *steppers[0]; }
  ScrollStepperItem& monthStepper() const { return *steppers[1]; }
  ScrollStepperItem& yearStepper() const { return *steppers[2]; }

  // The Buddhist-era year the column ends at (read once, when the picker is made).
  int lastYear() const { return lastYear_; }
  // The day of the month that the picked day stands for: a day past the end of the month (31 February)
  // becomes the month's last day, so that the date shown and the date sent are one real day.
  static int dayInMonth(int gregorianYear, int month, int day);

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
  std::vector<core::Subscription> restListeners_;
};
