#pragma once
// The credit pop-up of the daily horoscope: who gives the readings of the current fid, and the discipline.
// Built once from the fid of the moment it is created.

#include "component/InfoPanel.h"

#include <string>

class ML_InfoItem : public InfoPanel {
 public:
  ML_InfoItem();

  // The credit of a reading (fid 1, 2 or 3): the astrologer's line, then the discipline; "" for another fid.
  static std::string creditOf(int fid);

  std::string className() const override { return "ML_InfoItem"; }
};
