#pragma once
// The number reading: one block per distinct adjacent pair of the last seven digits, the service's
// verdict, the credit line, the share button and the (disabled) designer button.

#include "component/FacebookShare.h"
#include "mainscreen/NumberScreen.h"

#include <vector>

namespace toolkit {
class ScrollContainer;
}
class BRC_CheckNumGradeAPI;

class BRC_PredictScreen : public NumberScreen {
 public:
  BRC_PredictScreen();
  ~BRC_PredictScreen() override;

  // The pairs of a number to read, in the order they first occur (either order counts as the same pair).
  static std::vector<std::string> pairsToRead(const std::string& number);
  // The opening of a verdict that gives the number's grade (and percentage), "" when it names none.
  static std::string verdictHeadline(const std::string& verdict);

  std::shared_ptr<toolkit::ScrollContainer> container;
  std::unique_ptr<BRC_CheckNumGradeAPI> checknumgradeapi;
  std::shared_ptr<toolkit::Button> btn_ShareFB;
  std::shared_ptr<toolkit::Button> btn_wangber;

  // The share flow, over the reading.
  void onShare();

  std::string className() const override { return "BRC_PredictScreen"; }

 protected:
  void initialize() override;
  void onBack() override;
  void onLeave() override;

 private:
  void AddNormalPredict();
  void onVerdict(bool ok);
  void requestVerdict();
  // Puts the items where the verdict goes (after the pair blocks), in place of what stood there.
  void showInVerdictPlace(std::vector<engine::DisplayObjectPtr> items);

  int verdictIndex_ = 0;
  std::vector<engine::DisplayObjectPtr> verdictPlace_;
  std::vector<engine::DisplayObjectPtr> retired_;
  core::Subscription retryListener_;
  void addFooter();

  FacebookShare share_{popUps()};
};
