#pragma once
// The registration: a name and a birth date, sent in the service's two registration steps; then the
// reading chosen before. The device's back key does nothing here.

#include "engine/TextField.h"
#include "mainscreen/AppScreen.h"

#include <memory>
#include <string>

namespace toolkit {
class Button;
class TextInput;
}  // namespace toolkit
class TapButton;
class DatePickItem;
class RegisterStepAPI;
class RegisterStep2API;

class RegisterScreen : public AppScreen {
 public:
  static constexpr int kMaxNameChars = 30;

  RegisterScreen();
  ~RegisterScreen() override;

  std::shared_ptr<toolkit::TextInput> input_name;
  std::shared_ptr<TapButton> btn_date;
  std::shared_ptr<engine::TextField> dateTF;
  std::shared_ptr<toolkit::Button> btn_register;
  std::shared_ptr<DatePickItem> datepicker;
  std::string dob;
  std::string tob = "00:00";
  std::unique_ptr<RegisterStepAPI> register_api;
  std::unique_ptr<RegisterStep2API> register2_api;

  std::string className() const override { return "RegisterScreen"; }

 protected:
  void initialize() override;
  void onLeave() override;

 private:
  void onRegister();
  void onStep1();
  void onFailure();
};
