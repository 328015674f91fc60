#include "component/ML_HistoryThumb.h"

#include "SoravaHoroStage.h"
#include "engine/Image.h"
#include "engine/TextField.h"
#include "manager/SoravaHoroAM.h"
#include "theme/SoravaHoroTheme.h"

#include <cmath>

namespace {
const char* const kTitle = "ดวงประจำ";
constexpr std::uint32_t kLightBlue = 0x9FD8FF;
constexpr float kMargin = 30;
constexpr float kTextMargin = 15;  // between the texts and the picture, and the stage's edge
constexpr float kPictureTop = 15;
// The label's line at 52 (its glyphs keep clear of the box's lower 20 points, where the name starts).
constexpr float kTitleHeight = 87;
constexpr float kTitleAbove = 92;  // its box top above the picture's middle
constexpr float kTitleInkGap = 20;
constexpr float kWeekHeight = 2 * 54;  // two lines at 32

engine::TextFormat centred(float size, std::uint32_t color) {
  return SoravaHoroTheme::textFormat(size, color, engine::HAlign::Center, engine::VAlign::Center,
                                     SoravaHoroTheme::BOLD_FONT_NAME);
}
}  // namespace

ML_HistoryThumb::ML_HistoryThumb(const std::string& weekStr, bool fileExisted, bool odd)
    : tap_(toolkit::TapTracker::nearBounds(*this, MAX_DRAG_DIST)) {
  const float w = static_cast<float>(SoravaHoroStage::STAGE_WIDTH);
  // A quad the size of the entry, so that a press anywhere on it counts.
  auto area = engine::make<engine::Quad>(w, kHeight, 0x000000);
  area->setAlpha(0);
  addChild(area);

  thumb = engine::make<engine::Image>(SoravaHoroAM::getTextureOrPlaceholder("history_thumb"));
  const float tw = thumb->width(), th = thumb->height();
  const float pictureX = odd ? w - kMargin - tw : kMargin;
  thumb->setPosition(pictureX, kPictureTop);
  addChild(thumb);

  if (fileExisted) {
    playIcon = engine::make<engine::Image>(SoravaHoroAM::getTextureOrPlaceholder("icon_bigplay"));
    playIcon->setPivot(std::round(playIcon->width() / 2), std::round(playIcon->height() / 2));
    playIcon->setScale(2);
    playIcon->setPosition(pictureX + tw / 2 + 4, kPictureTop + th / 2);
    playIcon->setTouchable(false);
    addChild(playIcon);
  }

  // The texts beside the picture: left of it on odd entries, right of it otherwise. The label stays on one
  // line; the clip's name wraps onto two, shrinks from 44 to no less than the app's smallest size, and
  // a longer one ends in "…".
  const float boxWidth = w - tw - kMargin - 2 * kTextMargin;
  const float boxX = odd ? kTextMargin : pictureX + tw + kTextMargin;
  const float middle = kPictureTop + th / 2;
  titleTxt = engine::make<engine::TextField>(boxWidth, kTitleHeight, kTitle, centred(52, kLightBlue));
  titleTxt->setAutoScale(true);
  titleTxt->setMinFontSize(SoravaHoroTheme::kMinTextSize);
  titleTxt->setEllipsis(true);
  titleTxt->setWordWrap(false);
  titleTxt->setPosition(boxX, middle - kTitleAbove);
  titleTxt->setTouchable(false);
  addChild(titleTxt);
  weekTxt = engine::make<engine::TextField>(boxWidth, kWeekHeight, weekStr, centred(44, 0xFFFFFF));
  weekTxt->setAutoScale(true);
  weekTxt->setMinFontSize(SoravaHoroTheme::kMinTextSize);
  weekTxt->setEllipsis(true);
  weekTxt->setBalanced(true);
  weekTxt->setPosition(boxX, titleTxt->y() + kTitleHeight - kTitleInkGap);
  weekTxt->setTouchable(false);
  addChild(weekTxt);

  touchListener_ = core::Subscription(*this, engine::events::kTouch, [this](core::Event& e) { onTouch(e); });
}

ML_HistoryThumb::~ML_HistoryThumb() = default;

void ML_HistoryThumb::onTouch(core::Event& event) {
  auto* touchEvent = dynamic_cast<engine::TouchEvent*>(&event);
  if (!touchEvent) return;
  // Released covers the list taking the finger over to scroll: no choice.
  switch (tap_.handle(*touchEvent, *this)) {
    case toolkit::TapTracker::Change::None:
      break;
    case toolkit::TapTracker::Change::Pressed:
      setAlpha(0.8f);
      break;
    case toolkit::TapTracker::Change::Released:
      setAlpha(1);
      break;
    case toolkit::TapTracker::Change::Tapped:
      setAlpha(1);
      dispatchEventWith(engine::events::kTriggered, true);
      break;
  }
}

void ML_HistoryThumb::dispose() {
  touchListener_.reset();
  Container::dispose();
}
