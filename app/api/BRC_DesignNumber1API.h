#pragma once
// "api/DesignNumber1": mobile numbers designed from seven weighted wishes (the designer spreads 100 points).

#include "api/DesignNumberAPI.h"

class BRC_DesignNumber1API : public DesignNumberAPI {
 public:
  BRC_DesignNumber1API(int love, int work, int money, int scholar, int health, int luck, int travel);
};
