#pragma once
// The prediction pop-up of the daily horoscope: the text its screen hands it for the current clip and the
// selected sign, under its title, with the share buttons above the close button. It emits "share" and "close"
// and never closes itself; the screen owns the request and drops it on either, so a text that arrives later
// is never shown.

#include "component/BusySign.h"
#include "component/InfoPanel.h"

#include <memory>
#include <string>

namespace toolkit {
class Button;
class ScrollText;
}  // namespace toolkit

class ML_PredictItem : public InfoPanel {
 public:
  // The reading as a picture, asked for by its button beside the promotional share.
  static constexpr const char* kSharePicture = "sharepicture";

  ML_PredictItem();
  ~ML_PredictItem() override;

  // A prediction is on its way: the busy sign shows, over an empty text, until showPrediction() or
  // showFailure().
  void awaitPrediction();
  // Only shows the busy sign (the request is not sent yet).
  void showWaiting();
  // Shows a prediction as the service sent it (shaped for the fonts here) and stops waiting.
  void showPrediction(const std::string& text);
  // The prediction could not be fetched: says so, with a button that emits "retry".
  void showFailure();
  bool isLoading() const { return loading_; }
  // A reading (or the words for none) is shown: neither the busy sign nor the failure.
  bool hasReading() const;

  toolkit::ScrollText* predictTF = nullptr;  // the inherited text area
  std::shared_ptr<toolkit::Button> btn_share;
  std::shared_ptr<toolkit::Button> btn_retry;
  std::shared_ptr<BusySign> busy;
  std::shared_ptr<engine::TextField> failTF;
  std::shared_ptr<toolkit::Button> btn_sharepicture;

  std::string className() const override { return "ML_PredictItem"; }
  void dispose() override;

 private:
  bool loading_ = false;
  core::Subscription shareListener_;
  core::Subscription sharePictureListener_;
  core::Subscription stopOnClose_;
  core::Subscription retryListener_;
};
