#pragma once
// The prediction pop-up of the daily horoscope: the service's text for the current clip and the selected
// sign, a share button and a close strip. It emits "share" and "close" and never closes itself; both
// drop a pending request first, so a text that arrives later is never shown.

#include "component/InfoPanel.h"

#include <memory>

namespace toolkit {
class Button;
class ScrollText;
}  // namespace toolkit
class ML_PredictTextAPI;

class ML_PredictItem : public InfoPanel {
 public:
  ML_PredictItem();
  ~ML_PredictItem() override;

  // Starts loading the prediction of the current fid, clip and sign (DataManager, read now). The text
  // shown stays until the answer comes.
  void setZodiacValue();
  // Shows the no-prediction text at once, without asking the service (there is no clip to ask about).
  void showNoPrediction();
  bool isLoading() const { return predictapi != nullptr; }

  toolkit::ScrollText* predictTF = nullptr;  // the inherited text area
  std::shared_ptr<toolkit::Button> btn_share;
  std::unique_ptr<ML_PredictTextAPI> predictapi;

  std::string className() const override { return "ML_PredictItem"; }
  void dispose() override;

 private:
  void onAnswer(bool ok);

  core::ListenerId shareListener_ = 0;
  core::ListenerId closeFirst_ = 0;
};
