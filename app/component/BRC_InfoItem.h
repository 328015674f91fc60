#pragma once
// The information pop-up of the three number screens.

#include "component/InfoPanel.h"

class BRC_InfoItem : public InfoPanel {
 public:
  BRC_InfoItem();
  std::string className() const override { return "BRC_InfoItem"; }
};
