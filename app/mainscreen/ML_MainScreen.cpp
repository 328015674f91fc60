#include "mainscreen/ML_MainScreen.h"

#include "SoravaHoroEvents.h"
#include "SoravaHoroStage.h"
#include "api/AvailableClipListAPI.h"
#include "api/DailyReminder.h"
#include "api/ML_PredictTextAPI.h"
#include "component/BusySign.h"
#include "component/ML_InfoItem.h"
#include "component/ML_PredictItem.h"
#include "component/ML_ShareCard.h"
#include "component/TapButton.h"
#include "core/Log.h"
#include "engine/Events.h"
#include "engine/Stage.h"
#include "engine/Tween.h"
#include "mainscreen/KeptReading.h"
#include "manager/AnimPopUpManager.h"
#include "manager/DataManager.h"
#include "manager/SoravaHoroAM.h"
#include "settings/BuildSettings.h"
#include "theme/SoravaHoroTheme.h"
#include "toolkit/ScrollText.h"
#include "util/FormatTime.h"
#include "util/ThaiUtil.h"

#include <cmath>
#include <numbers>
#include <utility>

namespace {
// What a reader hears for a sign of the wheel: the animal of the year, or the day of birth.
std::string signName(int fid, int index) {
  static const char* const animals[] = {"ปีชวด",   "ปีฉลู",   "ปีขาล", "ปีเถาะ", "ปีมะโรง", "ปีมะเส็ง",
                                        "ปีมะเมีย", "ปีมะแม", "ปีวอก", "ปีระกา", "ปีจอ",    "ปีกุน"};
  static const char* const days[] = {"วันอาทิตย์", "วันจันทร์", "วันอังคาร", "วันพุธ", "วันพฤหัสบดี", "วันศุกร์", "วันเสาร์"};
  if (fid == 1) return index >= 0 && index < 12 ? animals[index] : "";
  return index >= 0 && index < 7 ? days[index] : "";
}
using S = SoravaHoroStage;

const char* const kNoConnection = "ไม\uF70Aสามารถเชื่อมต\uF70Aอระบบ";
const char* const kStripTitle = "โหราศาสตร\uF70E";
const char* const kOfflineStrip = "ออฟไลน์: แตะวงล้อเพื่อดูคำทำนายที่บันทึกไว้";
const char* const kStripHint = "กดเพื่อดูคำทำนายย\uF70Bอนหลัง";
// The intro texts around the year of the readings.
const char* const kIntro12[] = {
    "ทำนายชะตาผู\uF70Bเกิดใน 12 นักษัตร\nการทำนายนี้เจาะลึกให\uF70Bเป\uF712นแบบรายวันตลอดป\uF702 ",
    "\nแตะป\uF702นักษัตรของท\uF70Aาน แล\uF70Bวแตะอีกครั้งเพื่ออ\uF70Aานคำทำนาย"};
const char* const kIntro7[] = {"ทำนายชะตาตามวันเกิด \nการทำนายนี้เจาะลึกให\uF70Bเป\uF712นแบบรายวันตลอดป\uF702 ",
                               " \nแตะวันเกิดของท\uF70Aาน แล\uF70Bวแตะอีกครั้งเพื่ออ\uF70Aานคำทำนาย"};
constexpr float kCornerMargin = 20;
constexpr float kStripLeft = 20;
constexpr float kStripTextX = 128;
constexpr float kStripTextWidth = 330;  // to the astrologer's left edge
// The second line of the intro starts below the info button; the wheel's top icon stands below the last.
constexpr float kIntroTop = 44;
constexpr float kIntroBottom = 300;
constexpr float kClipNameSize = 32;
constexpr float kClipNameTop = 58;         // below the ink of the strip's title
constexpr float kClipNameHeight = 2 * 54;  // two lines at 32

// A line of the bottom strip in a box of its own, from its top left.
std::shared_ptr<engine::TextField> stripText(const std::string& text, float size, float y, float height,
                                             float width) {
  auto field = engine::make<engine::TextField>(width, height, text, SoravaHoroTheme::textFormat(size));
  field->setWordWrap(false);
  field->setAutoScale(true);
  field->setMinFontSize(SoravaHoroTheme::kMinTextSize);
  field->setEllipsis(true);
  field->setPosition(kStripTextX, y);
  field->setTouchable(false);
  return field;
}

// The pivot at the middle of the object's own size, halves taken to the nearest whole point.
void centrePivot(engine::DisplayObject& object, float width, float height) {
  object.setPivot(std::round(width / 2), std::round(height / 2));
}
}  // namespace

ML_MainScreen::ML_MainScreen()
    : AppScreen("MainScreen_FID" + std::to_string(DataManager::core().fid)),
      openChosen_(std::exchange(DataManager::core().OpenChosenClip, false)) {}

ML_MainScreen::~ML_MainScreen() = default;

engine::Point ML_MainScreen::slotOf(int i, int s, int n) {
  const double step = n > 0 ? 360.0 / n : 0;
  const double a = (90.0 + (i - s) * step) * std::numbers::pi / 180.0;
  return {static_cast<float>(S::CENTER_X + std::cos(a) * radious),
          static_cast<float>(kCenterY + std::sin(a) * radious)};
}

std::string ML_MainScreen::introText(int fid, int buddhistYear) {
  const char* const* parts = fid == 1 ? kIntro12 : kIntro7;
  return parts[0] + std::to_string(buddhistYear) + parts[1];
}

int ML_MainScreen::currentBuddhistYear() {
  return FormatTime::now().year + FormatTime::BUDDHIST_ERA_OFFSET;
}

std::shared_ptr<engine::Image> ML_MainScreen::picture(const std::string& name) {
  auto image = engine::make<engine::Image>(SoravaHoroAM::getTextureOrPlaceholder(name));
  image->setTouchable(false);
  return image;
}

void ML_MainScreen::initialize() {
  DataManager& data = DataManager::core();
  stage_ = stage();
  Num_Zodiac = data.fid == 1 ? 12 : 7;
  zodiacIndex = data.CurrentZodiacIndex;
  if (zodiacIndex < 0 || zodiacIndex >= Num_Zodiac) zodiacIndex = 0;  // a sign of another reading

  // Back to front.
  addCornerAndStrip();
  addWheelBack();
  addAstrologer(data.fid);
  addDiscAndSign();
  addTexts(data.fid);
  addWheelIcons();
  UpdateZodiac();
  makePopUps();

  offline_ = data.Offline && hasKeptReadings();
  if (offline_) ClipnameTxt->setText(ThaiUtil::fix(kOfflineStrip));
  // Opened from the daily reminder: its reading opens at once.
  if (data.OpenReading && data.OpenReading->first == data.fid && data.OpenReading->second == zodiacIndex) {
    data.OpenReading.reset();
    predictionOpened_ = true;
    openPrediction();
  }
  if (!availableclip_api) requestClips();
}

void ML_MainScreen::addCornerAndStrip() {
  const float w = static_cast<float>(S::STAGE_WIDTH);
  const float h = static_cast<float>(S::STAGE_HEIGHT);
  // Info button.
  btn_info = engine::make<TapButton>(SoravaHoroAM::getTextureOrPlaceholder("icon_info"));
  btn_info->setName("info");
  btn_info->setSemanticLabel("ข้อมูล");
  btn_info->setPosition(w - btn_info->width() - kCornerMargin, kCornerMargin);
  listen(*btn_info, engine::events::kTriggered, [this](core::Event&) {
    if (infopopup && !AnimPopUpManager::isPopUp(infopopup.get()))
      AnimPopUpManager::addPopUp(infopopup, true, false);
  });
  addChild(btn_info);

  // The invisible hit area over the bottom strip.
  btn_history = engine::make<TapButton>(SoravaHoroAM::getTextureOrPlaceholder("icon_info"), "",
                                        static_cast<int>(w), static_cast<int>(h - kStripTop));
  btn_history->setName("history");
  btn_history->setSemanticLabel("คำทำนายย้อนหลัง");
  btn_history->setPosition(0, kStripTop);
  btn_history->setAlpha(0);
  btn_history->AlphaWhenClick = false;
  btn_history->DimWhenClick = false;
  listen(*btn_history, engine::events::kTriggered, [this](core::Event&) { leaveTo(S::SCREEN_ML_HISTORY); });
  addChild(btn_history);

  // History icon.
  auto historyIcon = picture("icon_horo1");
  historyIcon->setPosition(kStripLeft, kStripTop + 40);
  addChild(historyIcon);
}

void ML_MainScreen::addWheelBack() {
  const float cx = static_cast<float>(S::CENTER_X);
  // The wheel ring: two lower half rings, the second turned up.
  for (int k = 0; k < 2; ++k) {
    auto arc = picture("arc_zodiac");
    arc->setPivot(std::round(arc->width() / 2), 0);
    arc->setScale(3);
    arc->setPosition(cx, kCenterY + 2);
    if (k == 1) arc->setRotation(static_cast<float>(std::numbers::pi));
    addChild(arc);
  }

  // Spotlight, falling from the centre onto the selected slot.
  auto spotlight = picture("spotlight");
  spotlight->setPivot(std::round(spotlight->width() / 2), 0);
  spotlight->setScale(2);
  spotlight->setPosition(cx, kCenterY + 20);
  spotlight->setAlpha(0.7f);
  spotlight->setBlendMode(engine::BlendMode::Screen);
  addChild(spotlight);
}

void ML_MainScreen::addAstrologer(int fid) {
  const float w = static_cast<float>(S::STAGE_WIDTH);
  const float h = static_cast<float>(S::STAGE_HEIGHT);
  // The astrologer of the reading.
  auto astrologer = picture("Astrologer" + std::to_string(fid));
  astrologer->setScale(1.2f);
  astrologer->setPosition(w - astrologer->width(), h - astrologer->height());
  addChild(astrologer);
}

void ML_MainScreen::addDiscAndSign() {
  const float cx = static_cast<float>(S::CENTER_X);
  // The disc that opens the prediction.
  btn_zodiac_bg = engine::make<TapButton>(SoravaHoroAM::getTextureOrPlaceholder("zodiac_bg"));
  btn_zodiac_bg->setName("disc");
  btn_zodiac_bg->setSemanticLabel("เปิดคำทำนาย");
  centrePivot(*btn_zodiac_bg, btn_zodiac_bg->width(), btn_zodiac_bg->height());
  btn_zodiac_bg->setScale(2);
  btn_zodiac_bg->setPosition(cx, kCenterY);
  btn_zodiac_bg->setBlendMode(engine::BlendMode::Screen);
  listen(*btn_zodiac_bg, engine::events::kTriggered, [this](core::Event&) {
    predictionOpened_ = true;
    openPrediction();
  });
  addChild(btn_zodiac_bg);

  // The large and the highlighted form of the selected sign.
  ZodiacBigIcon = picture("iconBig" + std::to_string(zodiacIndex));
  ZodiacBigIcon->setScale(2);
  ZodiacBigIcon->setPosition(cx, kCenterY);
  addChild(ZodiacBigIcon);
  ZodiacSelectIcon = picture("iconSelect" + std::to_string(zodiacIndex));
  ZodiacSelectIcon->setPosition(cx, kSelectY);
  addChild(ZodiacSelectIcon);
}

void ML_MainScreen::addTexts(int fid) {
  const float w = static_cast<float>(S::STAGE_WIDTH);
  const float h = static_cast<float>(S::STAGE_HEIGHT);
  // Intro.
  // Its first line (a short one) beside the info button, the others below the button and across the
  // stage, above the wheel's top icon: long lines wrap, and the text shrinks from 40 until it fits (not
  // below the app's smallest size).
  introTxt =
      engine::make<engine::TextField>(w - 2 * kCornerMargin, kIntroBottom - kIntroTop,
                                      introText(fid, currentBuddhistYear()), SoravaHoroTheme::textFormat(40));
  introTxt->setName("intro");
  introTxt->setAutoScale(true);
  introTxt->setMinFontSize(SoravaHoroTheme::kMinTextSize);
  introTxt->setEllipsis(true);
  introTxt->setBalanced(true);
  introTxt->setPosition(kCornerMargin, kIntroTop);
  introTxt->setTouchable(false);
  addChild(introTxt);

  // The bottom strip: the title, the clip's name on up to two lines (a longer name ends in
  // "…"), the hint; each line's marks clear of the next.
  // Boxes of their own: a large text shrinks back into its part of the strip.
  addChild(stripText(kStripTitle, 45, kStripTop, kClipNameTop, kStripTextWidth));
  ClipnameTxt = engine::make<engine::TextField>(kStripTextWidth, kClipNameHeight, "",
                                                SoravaHoroTheme::textFormat(kClipNameSize));
  ClipnameTxt->setName("clipname");
  ClipnameTxt->setAutoScale(true);
  ClipnameTxt->setMinFontSize(SoravaHoroTheme::kMinTextSize);
  ClipnameTxt->setEllipsis(true);
  ClipnameTxt->setBalanced(true);
  ClipnameTxt->setPosition(kStripTextX, kStripTop + kClipNameTop);
  ClipnameTxt->setTouchable(false);
  addChild(ClipnameTxt);
  // Until the day's clip list comes, the line shows that it waits.
  clipBusy_ = engine::make<BusySign>();
  clipBusy_->setName("clipbusy");
  clipBusy_->setPosition(kStripTextX, kStripTop + kClipNameTop + (kClipNameHeight - BusySign::kRingSize) / 2);
  addChild(clipBusy_);
  addChild(stripText(kStripHint, 45, kStripTop + kClipNameTop + kClipNameHeight,
                     h - (kStripTop + kClipNameTop + kClipNameHeight), w - kStripTextX - kCornerMargin));
}

void ML_MainScreen::addWheelIcons() {
  const float cx = static_cast<float>(S::CENTER_X);
  // The glow over the upper wheel.
  auto glow = picture("zodiac_glow");
  centrePivot(*glow, glow->width(), glow->height());
  glow->setScale(12);
  glow->setPosition(cx, kCenterY - 150);
  glow->setBlendMode(engine::BlendMode::Screen);
  addChild(glow);

  // The wheel icons.
  for (int i = 0; i < Num_Zodiac; ++i) {
    auto icon = engine::make<TapButton>(SoravaHoroAM::getTextureOrPlaceholder("icon" + std::to_string(i)));
    icon->setName("icon" + std::to_string(i));
    icon->setSemanticLabel(signName(DataManager::core().fid, i));
    icon->AlphaWhenClick = false;
    icon->DimWhenClick = true;
    centrePivot(*icon, icon->width(), icon->height());
    const engine::Point slot = slotOf(i, zodiacIndex, Num_Zodiac);
    icon->setPosition(slot.x, slot.y);
    icon->setAlpha(i == zodiacIndex ? 0.0f : 1.0f);
    listen(*icon, engine::events::kTriggered, [this, i](core::Event&) { onZodiacTap(i); });
    ZodiacIconList.push_back(icon);
    addChild(icon);
  }
  // A drag round the wheel turns it (after the icon under the finger has had the touch).
  listen(*this, engine::events::kTouch, [this](core::Event& e) { onWheelTouch(e); });
}

void ML_MainScreen::makePopUps() {
  infopopup = ownPopUp(engine::make<ML_InfoItem>());
  listen(*infopopup, appevents::kClose, [this](core::Event&) { closePopUps(); });
  predictpopup = ownPopUp(engine::make<ML_PredictItem>());
  listen(*predictpopup, appevents::kClose, [this](core::Event&) { closePopUps(); });
  listen(*predictpopup, appevents::kRetry, [this](core::Event&) {
    if (AnimPopUpManager::isPopUp(predictpopup.get())) loadPrediction();
  });
  // The promotional post does not carry the reading: it goes at once, and the reading still comes.
  listen(*predictpopup, appevents::kShare, [this](core::Event&) { onShare(); });
  listen(*predictpopup, ML_PredictItem::kSharePicture, [this](core::Event&) {
    // A card drawn now would carry no reading yet is reported as sent: say so and keep waiting.
    if (!predictpopup->hasReading()) {
      ShowMessageBox(ThaiUtil::fix(kPictureNotYet), [this] { HideMessageBox(); });
      return;
    }
    onSharePicture();
  });
}

void ML_MainScreen::onZodiacTap(int index) {
  if (index < 0 || index >= Num_Zodiac) return;
  if (index == zodiacIndex) {
    // The sign already chosen: its reading.
    predictionOpened_ = true;
    openPrediction();
    return;
  }
  zodiacIndex = index;
  UpdateZodiac();
}

int ML_MainScreen::signAfterDrag(int selected, int n, engine::Point from, engine::Point to) {
  const engine::Point c{static_cast<float>(S::CENTER_X), kCenterY};
  const double fromR = std::hypot(from.x - c.x, from.y - c.y);
  if (n <= 0 || fromR < radious * 0.5 || fromR > radious * 1.5) return selected;
  if (std::hypot(to.x - from.x, to.y - from.y) < kWheelDrag) return selected;
  double turn = std::atan2(to.y - c.y, to.x - c.x) - std::atan2(from.y - c.y, from.x - c.x);
  while (turn > std::numbers::pi) turn -= 2 * std::numbers::pi;
  while (turn < -std::numbers::pi) turn += 2 * std::numbers::pi;
  // The wheel turns with the finger; the sign that comes to the chosen slot is the nearest to it.
  const int steps = static_cast<int>(std::lround(turn / (2 * std::numbers::pi / n)));
  return ((selected - steps) % n + n) % n;
}

void ML_MainScreen::onWheelTouch(core::Event& event) {
  auto* touchEvent = dynamic_cast<engine::TouchEvent*>(&event);
  if (!touchEvent || hasLeft()) return;
  if (const engine::Touch* began = touchEvent->getTouch(*this, engine::TouchPhase::Began))
    dragFrom_ = began->locationIn(*this);
  const engine::Touch* ended = touchEvent->getTouch(*this, engine::TouchPhase::Ended);
  if (!ended || !dragFrom_) return;
  const engine::Point from = *dragFrom_;
  dragFrom_.reset();
  if (AnimPopUpManager::topOpenPopUp()) return;
  const int next = signAfterDrag(zodiacIndex, Num_Zodiac, from, ended->locationIn(*this));
  if (next == zodiacIndex) return;
  zodiacIndex = next;
  UpdateZodiac();
}

void ML_MainScreen::UpdateZodiac() {
  engine::Juggler* juggler = stage_ ? &stage_->juggler() : nullptr;
  auto fadeIn = [&](const std::shared_ptr<engine::Image>& image, const std::string& name) {
    image->setTexture(SoravaHoroAM::getTextureOrPlaceholder(name));
    image->readjustSize();
    centrePivot(*image, image->quadWidth(), image->quadHeight());
    if (juggler) {
      juggler->removeTweens(image.get());
      image->setAlpha(0);
      juggler->tween(image, kTweenTime).fadeTo(1);
    } else {
      image->setAlpha(1);
    }
  };
  fadeIn(ZodiacBigIcon, "iconBig" + std::to_string(zodiacIndex));
  fadeIn(ZodiacSelectIcon, "iconSelect" + std::to_string(zodiacIndex));

  for (int i = 0; i < Num_Zodiac; ++i) {
    const std::shared_ptr<TapButton>& icon = ZodiacIconList[static_cast<std::size_t>(i)];
    const engine::Point slot = slotOf(i, zodiacIndex, Num_Zodiac);
    const float alpha = i == zodiacIndex ? 0.0f : 1.0f;
    if (juggler) {
      juggler->removeTweens(icon.get());
      // Straight towards the slot, from wherever the icon stands now.
      juggler->tween(icon, kTweenTime).moveTo(slot.x, slot.y).fadeTo(alpha);
    } else {
      icon->setPosition(slot.x, slot.y);
      icon->setAlpha(alpha);
    }
  }
  DataManager::core().CurrentZodiacIndex = zodiacIndex;
}

bool ML_MainScreen::hasCurrentClip() const {
  const DataManager& data = DataManager::core();
  return data.CurrentAvailableClipIndex >= 0 &&
         static_cast<std::size_t>(data.CurrentAvailableClipIndex) < data.AvailableClips.size();
}

void ML_MainScreen::openPrediction() {
  if (!predictpopup || hasLeft()) return;
  // Shown already (or still on the stage): one pop-up, one request.
  if (AnimPopUpManager::isPopUp(predictpopup.get())) return;
  showingKept_ = false;
  if (clipsArrived_) {
    loadPrediction();
  } else if (offline_) {
    // What was kept shows at once; the list is asked for again, and its reading replaces it.
    showKept();
    predictionWaits_ = true;
    requestClips();
  } else {
    // The clip this visit reads is not known yet: the text follows the list.
    predictionWaits_ = true;
    predictpopup->showWaiting();
  }
  AnimPopUpManager::addPopUp(predictpopup, true, false);
}

void ML_MainScreen::loadPrediction() {
  if (hasCurrentClip()) {
    setZodiacValue();
  } else {
    releaseRequest(predictapi);
    predictpopup->showPrediction(ML_PredictTextAPI::kNoPrediction);
  }
}

void ML_MainScreen::setZodiacValue() {
  if (!hasCurrentClip()) return;
  const DataManager& data = DataManager::core();
  const CAvailableClip& clip = data.AvailableClips[static_cast<std::size_t>(data.CurrentAvailableClipIndex)];
  releaseRequest(predictapi);
  predictapi = std::make_unique<ML_PredictTextAPI>(data.fid, clip.id, data.CurrentZodiacIndex + 1);
  predictapi->addEventListener(appevents::kComplete, [this](core::Event&) { onPrediction(true); });
  predictapi->addEventListener(appevents::kError, [this](core::Event&) { onPrediction(false); });
  predictpopup->awaitPrediction();
  predictapi->load();
}

void ML_MainScreen::onPrediction(bool ok) {
  DataManager& data = DataManager::core();
  if (!ok || !predictapi) {
    releaseRequest(predictapi);
    // Without the service the reading kept for this sign stands in (one already shown stays); with none
    // kept, the failure and its retry.
    if (showingKept_) return;
    if (data.Memory.daily(data.fid, data.CurrentZodiacIndex)) {
      showKept();
      return;
    }
    predictpopup->showFailure();
    return;
  }
  const std::string text = predictapi->perdicttext;
  releaseRequest(predictapi);
  showingKept_ = false;
  if (!text.empty() && text != ML_PredictTextAPI::kNoPrediction) {
    data.Memory.keepDaily(data.fid, data.CurrentZodiacIndex, {kept::today(), text});
    DailyReminder::schedule();  // its text may be this reading's now
  }
  predictpopup->showPrediction(text);
}

bool ML_MainScreen::hasKeptReadings() const {
  DataManager& data = DataManager::core();
  for (int sign = 0; sign < Num_Zodiac; ++sign)
    if (data.Memory.daily(data.fid, sign)) return true;
  return false;
}

void ML_MainScreen::showKept() {
  DataManager& data = DataManager::core();
  const std::optional<MemberMemory::Reading> reading = data.Memory.daily(data.fid, data.CurrentZodiacIndex);
  showingKept_ = reading.has_value();
  predictpopup->showPrediction(reading ? kept::note(reading->date) + "\n\n" + reading->text
                                       : std::string(ML_PredictTextAPI::kNoPrediction));
}

void ML_MainScreen::onShare() {
  share_.onShare();
}

void ML_MainScreen::requestClips() {
  releaseRequest(availableclip_api);
  availableclip_api = std::make_unique<AvailableClipListAPI>(DataManager::core().fid);
  availableclip_api->addEventListener(appevents::kComplete, [this](core::Event&) { onClipList(true); });
  availableclip_api->addEventListener(appevents::kError, [this](core::Event&) { onClipList(false); });
  availableclip_api->load();
}

void ML_MainScreen::onSharePicture() {
  if (!stage_ || !predictpopup) return;
  const DataManager& data = DataManager::core();
  const int sign = data.CurrentZodiacIndex;
  ML_ShareCard card("icon" + std::to_string(sign), signName(data.fid, sign), ClipnameTxt->text(),
                    predictpopup->predictTF->text());
  const std::string name = "soravahoro-" + std::to_string(data.fid) + "-" + std::to_string(sign + 1) + ".png";
  sharePicture_.share(*stage_, card, ML_ShareCard::kBackground, name,
                      "คำทำนายจาก SoravaHoro " + std::string(buildsettings::kStoreLink));
  card.dispose();
}

void ML_MainScreen::onClipList(bool ok) {
  releaseRequest(availableclip_api);
  if (clipBusy_) {
    removeChild(clipBusy_.get(), true);
    clipBusy_.reset();
  }
  if (!ok && (offline_ || hasKeptReadings())) {
    // The readings kept from earlier visits stand in; opening the prediction tries the service again.
    offline_ = true;
    ClipnameTxt->setText(ThaiUtil::fix(kOfflineStrip));
    if (predictionWaits_) {
      predictionWaits_ = false;
      if (AnimPopUpManager::isPopUp(predictpopup.get()) && !showingKept_) showKept();
    }
    return;
  }
  if (!ok) {
    ShowMessageBox(kNoConnection, [this] {
      HideMessageBox();
      onBack();
    });
    return;
  }
  clipsArrived_ = true;
  offline_ = false;
  DataManager& data = DataManager::core();
  if (!hasCurrentClip() && !data.AvailableClips.empty()) {
    // The clip chosen earlier is no longer in the list: the newest one stands in, unopened.
    core::debugLog("ML_MainScreen: clip " + std::to_string(data.CurrentAvailableClipIndex) +
                   " is not in the list; showing the newest");
    data.CurrentAvailableClipIndex = 0;
  }
  ClipnameTxt->setText(
      hasCurrentClip() ? data.AvailableClips[static_cast<std::size_t>(data.CurrentAvailableClipIndex)].name
                       : std::string(ML_PredictTextAPI::kNoPrediction));

  if (predictionWaits_) {
    predictionWaits_ = false;
    if (AnimPopUpManager::isPopUp(predictpopup.get())) loadPrediction();
  } else if ((data.CurrentAvailableClipIndex != 0 || openChosen_) && hasCurrentClip() && !predictionOpened_) {
    predictionOpened_ = true;
    openPrediction();
  }
}

void ML_MainScreen::closePopUps() {
  predictionWaits_ = false;
  releaseRequest(predictapi);
  AnimPopUpManager::removeAllPopUp();
}

void ML_MainScreen::onBack() {
  leaveTo(S::SCREEN_CHOOSE_ASTRO);
}

void ML_MainScreen::onLeave() {
  releaseRequest(availableclip_api);
  releaseRequest(predictapi);
  if (stage_) {
    stage_->juggler().removeTweens(ZodiacBigIcon.get());
    stage_->juggler().removeTweens(ZodiacSelectIcon.get());
    for (const auto& icon : ZodiacIconList) stage_->juggler().removeTweens(icon.get());
  }
  ZodiacIconList.clear();
}
