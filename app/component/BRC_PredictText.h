#pragma once
// The reading block of one digit pair: its heading, the pair in the accent colour, and the reading from
// the built-in table of 55 readings (one per unordered pair of digits).

#include "engine/DisplayObject.h"
#include "engine/TextField.h"

#include <memory>
#include <string>

class BRC_PredictText : public engine::Container {
 public:
  // The red of the digits on the number screens.
  static constexpr std::uint32_t kAccentColor = 0xE0303A;

  BRC_PredictText(int pairOrder, const std::string& pairNum);

  // The reading of a pair (either order); "" for a key that is not two digits.
  static std::string getPredictText(const std::string& pairNum);

  int pairOrder() const { return pairOrder_; }
  const std::string& pairNum() const { return pairNum_; }
  engine::TextField* heading() const { return heading_.get(); }
  engine::TextField* pair() const { return pair_.get(); }
  engine::TextField* reading() const { return reading_.get(); }

  std::string className() const override { return "BRC_PredictText"; }

 private:
  int pairOrder_;
  std::string pairNum_;
  std::shared_ptr<engine::TextField> heading_, pair_, reading_;
};
