#pragma once
// The time picker: hours and minutes, two digits each. "set" carries `tob` ("08:30").

#include "component/PickItem.h"

#include <string>

class TimePickItem : public PickItem {
 public:
  static constexpr int kFirstHour = 8;
  static constexpr int kFirstMinute = 30;

  // title: plain Thai (the daily reminder asks for its own time, not a birth time).
  explicit TimePickItem(const std::string& title = "เลือกเวลาเกิด");

  // Where the columns stand when it opens (08:30 until set); the time already chosen, for instance.
  // Out-of-range values are held to the columns' ends.
  void setInitialTime(int hour, int minute);

  ScrollStepperItem& hourStepper() const { return *steppers[0]; }
  ScrollStepperItem& minuteStepper() const { return *steppers[1]; }

  std::string className() const override { return "TimePickItem"; }

 protected:
  void setFirstSelection() override;
  core::EventData setData() override;

 private:
  int hour_ = kFirstHour;
  int minute_ = kFirstMinute;
};
