#pragma once
// The information pop-up of the couple reading: what the couple match does, how to use it, what it is.

#include "component/InfoPanel.h"

class CP_InfoItem : public InfoPanel {
 public:
  CP_InfoItem();
  std::string className() const override { return "CP_InfoItem"; }
};
