/*
 * Adds a share row to the information panel and shows one of three states in the space above it:
 * waiting, a reading or a failure. The show methods set the text, the busy sign, the failure line
 * and the retry button together, so no part of the former state stays behind. Taps leave as events
 * for the screen, which answers by calling the show methods; loading_ follows the request apart
 * from what is visible.
 */
#include "component/ML_PredictItem.h"

#include "SoravaHoroEvents.h"
#include "SoravaHoroStage.h"
#include "theme/SoravaHoroTheme.h"
#include "toolkit/Button.h"
#include "toolkit/ScrollText.h"
#include "util/ThaiUtil.h"

namespace {
const char* const kShareLabel = "แชร\uF70Eบนเฟซบุ\uF70Cก";
const char* const kSharePictureLabel = "แชร\uF70Eรูป";
const char* const kTitle = "คำทำนายประจำวัน";
const char* const kLoading = "กำลังโหลดคำทำนาย ...";
const char* const kFailed = "โหลดคำทำนายไม\uF70Aสำเร็จ กรุณาลองใหม\uF70Aอีกครั้ง";
const char* const kRetryLabel = "ลองใหม\uF70Aอีกครั้ง";
constexpr float kBusyWidth = 500;
constexpr float kBusyTop = 360;
}  // namespace

ML_PredictItem::ML_PredictItem() : InfoPanel(ThaiUtil::fix(kTitle), "") {
  const float w = static_cast<float>(SoravaHoroStage::STAGE_WIDTH);
  // The share row stands on the close button, as wide as it.
  const float shareTop = closeTop() - kButtonGap - kButtonHeight;
  const float rowWidth = w - 2 * kSide;

  predictTF = infoTF.get();
  // The base class sized the text to end above the close button; the share row takes 120 of that
  // height, 100 for its buttons and 20 for the gap.
  predictTF->setSize(w, shareTop - kButtonGap - textTop());

  btn_share = engine::make<toolkit::Button>(kShareLabel);
  btn_share->setName("share");
  btn_share->setPosition(kSide, shareTop);
  // The promotion and, beside it, the reading as a picture.
  const float pictureWidth = 220;
  // The two buttons and the gap between them add up to rowWidth, so the row ends flush with the
  // close button.
  btn_share->setSize(rowWidth - pictureWidth - kButtonGap, kButtonHeight);
  // Sharing leaves the reading coming.
  shareListener_ = core::Subscription(*btn_share, engine::events::kTriggered,
                                      [this](core::Event&) { dispatchEventWith(appevents::kShare); });
  addChild(btn_share);

  btn_sharepicture = engine::make<toolkit::Button>(kSharePictureLabel);
  btn_sharepicture->setName("sharepicture");
  // The visible label holds a private-use character for the fonts; the semantic label spells the
  // words in ordinary Thai letters.
  btn_sharepicture->setSemanticLabel("แชร์คำทำนายเป็นรูป");
  btn_sharepicture->setPosition(w - kSide - pictureWidth, shareTop);
  btn_sharepicture->setSize(pictureWidth, kButtonHeight);
  sharePictureListener_ = core::Subscription(*btn_sharepicture, engine::events::kTriggered,
                                             [this](core::Event&) { dispatchEventWith(kSharePicture); });
  addChild(btn_sharepicture);

  busy = engine::make<BusySign>(kLoading, kBusyWidth);
  busy->setName("busy");
  busy->setPosition((w - kBusyWidth) / 2, kBusyTop);
  busy->setVisible(false);
  addChild(busy);

  // The failure in the busy sign's place, over its retry.
  failTF = engine::make<engine::TextField>(
      kBusyWidth, 120.0f, kFailed,
      SoravaHoroTheme::textFormat(40, 0xFFFFFF, engine::HAlign::Center, engine::VAlign::Center));
  failTF->setName("failure");
  failTF->setPosition((w - kBusyWidth) / 2, kBusyTop);
  failTF->setTouchable(false);
  failTF->setVisible(false);
  addChild(failTF);

  btn_retry = engine::make<toolkit::Button>(kRetryLabel);
  btn_retry->setName("retry");
  btn_retry->setSize(kBusyWidth, kButtonHeight);
  // The failure's box is 120 high, which leaves 20 between it and the button.
  btn_retry->setPosition((w - kBusyWidth) / 2, kBusyTop + 140);
  btn_retry->setVisible(false);
  retryListener_ = core::Subscription(*btn_retry, engine::events::kTriggered, [this](core::Event&) {
    // Hidden before the event goes out: a second tap cannot ask again, and a listener that calls
    // showFailure() at once still gets its button back.
    btn_retry->setVisible(false);
    dispatchEventWith(appevents::kRetry);
  });
  addChild(btn_retry);

  // The panel emits "close" from its button; this listener comes before any the screen adds.
  stopOnClose_ = core::Subscription(*this, appevents::kClose, [this](core::Event&) { loading_ = false; });
}

ML_PredictItem::~ML_PredictItem() = default;

// Sets loading_ on top of the busy sign. showWaiting() alone leaves isLoading() as it was.
void ML_PredictItem::awaitPrediction() {
  loading_ = true;
  showWaiting();
}

// loading_ alone would not do: it is false after showWaiting() without a request, after a failure,
// and after a close that left the busy sign up.
bool ML_PredictItem::hasReading() const {
  return !loading_ && !busy->visible() && !failTF->visible();
}

void ML_PredictItem::showWaiting() {
  // Another sign's or clip's text would mislead while this one comes: the busy sign alone.
  predictTF->setText("");
  btn_retry->setVisible(false);
  failTF->setVisible(false);
  busy->setVisible(true);
}

void ML_PredictItem::showFailure() {
  loading_ = false;
  busy->setVisible(false);
  predictTF->setText("");
  failTF->setVisible(true);
  btn_retry->setVisible(true);
}

void ML_PredictItem::showPrediction(const std::string& text) {
  loading_ = false;
  busy->setVisible(false);
  btn_retry->setVisible(false);
  failTF->setVisible(false);
  predictTF->setText(ThaiUtil::fix(text));
  // Starts the new reading at its first line, wherever the last one was scrolled to.
  predictTF->setVerticalScrollPosition(0);
}

void ML_PredictItem::dispose() {
  loading_ = false;
  // The callbacks use this panel and its children, so they are released before the base class
  // disposes them.
  shareListener_.reset();
  sharePictureListener_.reset();
  stopOnClose_.reset();
  retryListener_.reset();
  InfoPanel::dispose();
}
