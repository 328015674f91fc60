#pragma once
// The number designer: the user spreads 100 points over seven wishes (or, by the occupation method,
// picks a position and a business type or occupation), and the service proposes mobile numbers.
// The screen opens on the wishes step; the method step is built and cleared before the first frame.

#include "mainscreen/NumberScreen.h"
#include "toolkit/VerticalLayout.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {
class TextField;
}
namespace toolkit {
class ScrollContainer;
class TextInput;
class ToggleGroup;
}  // namespace toolkit
class BRC_DesignNumber1API;
class BRC_DesignNumber2API;

class BRC_WangBerScreen : public NumberScreen {
 public:
  // How long the result's "ปิด" is shown before it takes a tap: the second tap of a double tap on
  // "ต่อไป" that the answer overtook never skips the result.
  static constexpr double kCloseArmDelay = 0.5;

  BRC_WangBerScreen();
  ~BRC_WangBerScreen() override;

  // The choice lists, in the order of their codes.
  static const std::vector<std::string>& wishLabels();
  static const std::vector<std::string>& positionLabels();
  static const std::vector<std::string>& businessTypeLabels();
  static const std::vector<std::string>& occupationLabels();

  std::shared_ptr<engine::TextField> tf_title;
  std::shared_ptr<toolkit::ScrollContainer> container;
  std::unique_ptr<toolkit::ToggleGroup> radioGroup;
  // The seven weight inputs of the wishes step; none outside it.
  std::optional<std::vector<std::shared_ptr<toolkit::TextInput>>> aInputList;
  int category = 0;
  int occupation = 0;
  std::shared_ptr<toolkit::Button> btn_next;
  std::unique_ptr<BRC_DesignNumber1API> designNumber1API;
  std::unique_ptr<BRC_DesignNumber2API> designNumber2API;
  // Sends the last design request again (the failure's retry).
  std::function<void()> sendDesign_;
  toolkit::VerticalLayout layout;

  // The steps, each after ClearContainer (public so that the occupation method, which the flow never
  // shows, can be driven directly).
  void StepByChoose();
  void StepByWant();
  void StepByJobA();
  void StepByJobB1();
  void StepByJobB2();
  void ClearContainer();
  // The sum of the seven weights (an empty input counts 0); 0 outside the wishes step.
  int CalculateScore() const;

  std::string className() const override { return "BRC_WangBerScreen"; }

 protected:
  void initialize() override;
  void onBack() override;
  void onLeave() override;

 private:
  void setTitle(const std::string& text, bool placeSteps = true);
  void setNextAction(std::function<void()> action);
  void buildChoices(const std::string& title, const std::vector<std::string>& labels);
  int selectedPlace() const;
  void onWeightChanged(toolkit::TextInput& input);
  void submitWishes();
  void submitOccupation();
  void onDesigned(bool ok);
  void showResult(const std::vector<std::string>& numbers);

  core::Subscription nextListener_;
  std::uint64_t armClose_ = 0;
  bool closeArmed_ = false;
};
