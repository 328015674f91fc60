#pragma once
// The couple entry: the two partners' birth dates through one shared date picker, then the stellas of
// both dates and the match texts of the two stellas, one request after the other, while the two animals
// circle each other; then the couple reading.

#include "engine/TextField.h"
#include "mainscreen/AppScreen.h"

#include <memory>
#include <string>

namespace toolkit {
class Button;
}
class TapButton;
class DatePickItem;
class CP_StellaLoad;
class CP_CheckStellaAPI;
class CP_MatchStellaAPI;

class CP_MainScreen : public AppScreen {
 public:
  enum class State { Input, Checking, Matching, Leaving };
  static constexpr double kInputFade = 0.4;
  static constexpr double kLoadingFade = 1.0;

  CP_MainScreen();
  ~CP_MainScreen() override;

  std::shared_ptr<engine::Container> root_input;
  std::shared_ptr<TapButton> btn_date1;
  std::shared_ptr<TapButton> btn_date2;
  std::shared_ptr<engine::TextField> date1TF;
  std::shared_ptr<engine::TextField> date2TF;
  std::shared_ptr<toolkit::Button> btn_next;
  std::shared_ptr<DatePickItem> datepicker;
  int iCurrentDOB = 0;
  std::string dob1;
  std::string dob2;
  std::unique_ptr<CP_CheckStellaAPI> checkstella_api;
  std::unique_ptr<CP_MatchStellaAPI> matchstella_api;
  std::shared_ptr<CP_StellaLoad> root_loading;

  State state() const { return state_; }

  std::string className() const override { return "CP_MainScreen"; }

 protected:
  void initialize() override;
  void onBack() override;
  void onLeave() override;

 private:
  void openPicker(int field);
  void onDateSet(const core::Event& event);
  void onNext();
  void onStella();
  void onMatch();
  void onFailure();
  void fadeInput(float alpha);

  State state_ = State::Input;
};
