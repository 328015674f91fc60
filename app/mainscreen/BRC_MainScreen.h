/*
 * Declares a screen whose input field and two buttons are made by initialize, not by the
 * constructor, so the public pointers stay null until the navigator initialises it.
 */
#pragma once
// The number entry: ten digits, then the reading.

#include "mainscreen/NumberScreen.h"

namespace toolkit {
class TextInput;
}

class BRC_MainScreen : public NumberScreen {
 public:
  BRC_MainScreen();
  ~BRC_MainScreen() override;

  std::shared_ptr<toolkit::TextInput> input_number;
  std::shared_ptr<toolkit::Button> btn_predict;
  std::shared_ptr<toolkit::Button> btn_wangber;

  std::string className() const override { return "BRC_MainScreen"; }

 protected:
  void initialize() override;
  void onBack() override;

 private:
  void onPredict();
};
