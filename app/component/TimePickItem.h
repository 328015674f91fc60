#pragma once
// The time picker: hours and minutes, two digits each. "set" carries `tob` ("08:30").

#include "component/PickItem.h"

class TimePickItem : public PickItem {
 public:
  TimePickItem();

  ScrollStepperItem& hourStepper() const { return *steppers[0]; }
  ScrollStepperItem& minuteStepper() const { return *steppers[1]; }

  std::string className() const override { return "TimePickItem"; }

 protected:
  void setFirstSelection() override;
  core::EventData setData() override;
};
