#include "component/ML_PredictItem.h"

#include "SoravaHoroStage.h"
#include "api/ML_PredictTextAPI.h"
#include "toolkit/Button.h"
#include "toolkit/ScrollText.h"
#include "util/ThaiUtil.h"

namespace {
const char* const kShareLabel = "Share on Facebook";
constexpr float kShareHeight = 100;
constexpr float kShareGap = 10;
}  // namespace

ML_PredictItem::ML_PredictItem() : InfoPanel("", false) {
  const float w = static_cast<float>(SoravaHoroStage::STAGE_WIDTH);
  const float stripTop = static_cast<float>(SoravaHoroStage::STAGE_HEIGHT) - kStripHeight;
  const float shareTop = stripTop - kShareGap - kShareHeight;

  predictTF = infoTF.get();
  predictTF->setSize(w, shareTop - kShareGap);

  btn_share = engine::make<toolkit::Button>(kShareLabel);
  btn_share->setName("share");
  btn_share->setPosition(0, shareTop);
  btn_share->setSize(w, kShareHeight);
  shareListener_ = btn_share->addEventListener(engine::events::kTriggered, [this](core::Event&) {
    releaseRequest(predictapi);
    dispatchEventWith("share");
  });
  // Above the close strip's invisible button in the list, but they do not overlap.
  addChildAt(btn_share, getChildIndex(btn_close.get()));

  // The panel emits "close" from its strip; this listener comes before any the screen adds.
  closeFirst_ = addEventListener(core::events::kClose, [this](core::Event&) { releaseRequest(predictapi); });
}

ML_PredictItem::~ML_PredictItem() = default;

void ML_PredictItem::setZodiacValue() {
  releaseRequest(predictapi);
  predictapi = std::make_unique<ML_PredictTextAPI>();
  predictapi->addEventListener(core::events::kComplete, [this](core::Event&) { onAnswer(true); });
  predictapi->addEventListener(core::events::kError, [this](core::Event&) { onAnswer(false); });
  predictapi->load();
}

void ML_PredictItem::showNoPrediction() {
  releaseRequest(predictapi);
  predictTF->setText(ML_PredictTextAPI::kNoPrediction);
}

void ML_PredictItem::onAnswer(bool ok) {
  if (!predictapi) return;
  predictTF->setText(ok ? ThaiUtil::fix(predictapi->perdicttext)
                        : std::string(ML_PredictTextAPI::kNoPrediction));
  predictTF->setVerticalScrollPosition(0);
  releaseRequest(predictapi);
}

void ML_PredictItem::dispose() {
  releaseRequest(predictapi);
  if (btn_share) btn_share->removeEventListener(shareListener_);
  removeEventListener(closeFirst_);
  InfoPanel::dispose();
}
