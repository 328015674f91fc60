#pragma once
// "api/DesignNumber2": mobile numbers designed from a position code and an occupation code.

#include "api/DesignNumberAPI.h"

class BRC_DesignNumber2API : public DesignNumberAPI {
 public:
  BRC_DesignNumber2API(int category, int occupation);
};
