#include "component/ML_PredictItem.h"

#include "SoravaHoroEvents.h"
#include "SoravaHoroStage.h"
#include "toolkit/Button.h"
#include "toolkit/ScrollText.h"
#include "util/ThaiUtil.h"

namespace {
const char* const kShareLabel = "Share on Facebook";
const char* const kSharePictureLabel = "แชร\uF70Eรูป";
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
  // The promotion and, beside it, the reading as a picture.
  const float pictureWidth = 220;
  btn_share->setSize(w - pictureWidth - kShareGap, kShareHeight);
  shareListener_ = core::Subscription(*btn_share, engine::events::kTriggered, [this](core::Event&) {
    loading_ = false;
    dispatchEventWith(appevents::kShare);
  });
  // Above the close strip's invisible button in the list, but they do not overlap.
  addChildAt(btn_share, getChildIndex(btn_close.get()));

  btn_sharepicture = engine::make<toolkit::Button>(kSharePictureLabel);
  btn_sharepicture->setName("sharepicture");
  btn_sharepicture->setSemanticLabel("แชร์คำทำนายเป็นรูป");
  btn_sharepicture->setPosition(w - pictureWidth, shareTop);
  btn_sharepicture->setSize(pictureWidth, kShareHeight);
  sharePictureListener_ =
      core::Subscription(*btn_sharepicture, engine::events::kTriggered, [this](core::Event&) {
        loading_ = false;
        dispatchEventWith(kSharePicture);
      });
  addChildAt(btn_sharepicture, getChildIndex(btn_close.get()));

  // The panel emits "close" from its strip; this listener comes before any the screen adds.
  stopOnClose_ = core::Subscription(*this, appevents::kClose, [this](core::Event&) { loading_ = false; });
}

ML_PredictItem::~ML_PredictItem() = default;

void ML_PredictItem::awaitPrediction() {
  loading_ = true;
}

void ML_PredictItem::showPrediction(const std::string& text) {
  loading_ = false;
  predictTF->setText(ThaiUtil::fix(text));
  predictTF->setVerticalScrollPosition(0);
}

void ML_PredictItem::dispose() {
  loading_ = false;
  shareListener_.reset();
  sharePictureListener_.reset();
  stopOnClose_.reset();
  InfoPanel::dispose();
}
