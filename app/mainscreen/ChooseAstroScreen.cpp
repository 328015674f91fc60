#include "mainscreen/ChooseAstroScreen.h"

#include "SoravaHoroEvents.h"
#include "SoravaHoroStage.h"
#include "api/BannerAPI.h"
#include "api/RegisterStep2API.h"
#include "api/RegisterStepAPI.h"
#include "core/Log.h"
#include "engine/Gpu.h"
#include "manager/DataManager.h"
#include "manager/SoravaHoroAM.h"
#include "manager/TextSizeSetting.h"
#include "platform/Services.h"
#include "toolkit/Button.h"

namespace {
const char* const kPleaseWait = "กรุณารอสักครู\uF70A ...";
const char* const kFailRegister = "ลงทะเบียนไม\uF70Aสำเร็จ กรุณาลองใหม\uF70Aอีกครั้ง";

// The hub's silent registration of a new device.
const char* const kSkipName = DataManager::SKIP_REGISTER_NAME;
const char* const kSkipBirth = "1990-01-01T00:00:00";
const char* const kSkipBirthDate = "1 มกราคม 2533";
const char* const kSkipBirthTime = "07:00:00";
const char* const kBirthplace = "กรุงเทพมหานคร";

// The large-text switch: right of the title, between the banner and the first card.
constexpr float kTextSizeX = 590, kTextSizeY = 196, kTextSizeW = 110, kTextSizeH = 96;

// The five choices are drawn in the picture: a reader hears their titles.
const char* const kChoiceLabels[] = {"เบอร์มงคล", "ดวงรายวัน 12 นักษัตร", "ดวงรายวันไพ่ทาโรต์", "ดวงรายวันยูเรเนียน",
                                     "ดูดวงคู่รัก"};

std::shared_ptr<toolkit::Button> hitArea(float x, float y, float w, float h) {
  auto button = engine::make<toolkit::Button>("");
  button->setPosition(x, y);
  button->setSize(w, h);
  button->setAlpha(0);
  return button;
}

// The banner's addresses come without a scheme: they take the service's own, so that an HTTPS service
// gives an HTTPS banner.
std::string serviceScheme() {
  const std::string& host = DataManager::HOST;
  const std::size_t end = host.find("://");
  return end == std::string::npos ? "http://" : host.substr(0, end + 3);
}

void exitApp() {
  if (platform::AppControl* app = platform::services().app) app->exitApp();
}

// Whether this start has tried to complete a registration left half-done already (once is enough: the
// member has an id and reads without the second zodiac).
bool& completionTried() {
  static bool tried = false;
  return tried;
}
}  // namespace

void ChooseAstroScreen::resetForTesting() {
  completionTried() = false;
}

ChooseAstroScreen::ChooseAstroScreen() : AppScreen("ChooseAstroScreen") {}

ChooseAstroScreen::~ChooseAstroScreen() = default;

void ChooseAstroScreen::initialize() {
  background = SoravaHoroAM::makePicture("chooseastro", 720, 1280);
  background->setTouchable(false);
  background->setSemanticLabel("SoravaHoro เลือกคำทำนาย");
  background->setSemanticRole(engine::SemanticRole::Heading);
  addChild(background);

  for (int place = 0; place < kChoices; ++place) {
    choices[place] =
        hitArea(kChoiceX, kChoiceY + kChoiceStep * static_cast<float>(place), kChoiceWidth, kChoiceHeight);
    choices[place]->setName("choice" + std::to_string(place + 1));
    choices[place]->setSemanticLabel(kChoiceLabels[place]);
    listen(*choices[place], engine::events::kTriggered, [this, place](core::Event&) { choose(place); });
    addChild(choices[place]);
  }

  banner_area = hitArea(0, 0, 1, 1);
  banner_area->setName("banner");
  banner_area->setSemanticLabel("ป้ายประชาสัมพันธ์");
  banner_area->setEnabled(false);
  listen(*banner_area, engine::events::kTriggered, [this](core::Event&) {
    if (!banner_link.empty() && platform::services().browser)
      platform::services().browser->openUrl(banner_link);
  });
  addChild(banner_area);

  btn_textsize = engine::make<toolkit::Button>("");
  btn_textsize->setName("textsize");
  btn_textsize->setPosition(kTextSizeX, kTextSizeY);
  btn_textsize->setSize(kTextSizeW, kTextSizeH);
  listen(*btn_textsize, engine::events::kTriggered, [this](core::Event&) {
    (void)TextSizeSetting::setLargeText(!TextSizeSetting::largeText());  // a refused write says so itself
    showTextSize();
  });
  addChild(btn_textsize);
  showTextSize();

  banner_api = std::make_unique<BannerAPI>();
  banner_api->addEventListener(appevents::kComplete, [this](core::Event&) { onBanner(true); });
  banner_api->addEventListener(appevents::kError, [this](core::Event&) { onBanner(false); });
  banner_api->load();
}

void ChooseAstroScreen::showTextSize() {
  const bool large = TextSizeSetting::largeText();
  btn_textsize->setLabel(large ? "ก-" : "ก+");
  btn_textsize->setSemanticLabel(large ? "ตัวอักษรใหญ่ เปิดอยู่" : "ตัวอักษรใหญ่ ปิดอยู่");
}

void ChooseAstroScreen::choose(int place) {
  if (hasLeft() || !touchable()) return;
  setTouchable(false);  // one choice only; the screen stays so until it is left

  DataManager& core = DataManager::core();
  std::string target;
  switch (place) {
    case 0:
      core.CurrentMobileNumber = "";
      target = SoravaHoroStage::SCREEN_BRC_MAIN;
      break;
    case 1:
    case 2:
    case 3:
      core.CurrentAvailableClipIndex = 0;
      core.CurrentZodiacIndex = 0;
      core.fid = place;
      target = SoravaHoroStage::SCREEN_ML_MAIN;
      break;
    default:
      target = SoravaHoroStage::SCREEN_CP_MAIN;
      break;
  }
  core.Target_MainScreen = target;

  const std::string memberId = core.MemberData.memberid.value_or("");
  if (memberId.empty() || memberId == "0") {
    registerSilently();
    return;
  }
  // Registered, but the second step never came through (the service failed between the two): it is sent
  // once per start on the way to the reading, which follows whatever the answer.
  if (core.MemberData.zodiacb.value_or("").empty() && !completionTried()) {
    completionTried() = true;
    completing_ = true;
    ShowMessageBox(kPleaseWait);
    registerStep2();
    return;
  }
  leaveTo(target);
}

void ChooseAstroScreen::goOn() {
  leaveTo(DataManager::core().Target_MainScreen.value_or(SoravaHoroStage::SCREEN_CHOOSE_ASTRO));
}

void ChooseAstroScreen::registerSilently() {
  ShowMessageBox(kPleaseWait);
  const DataManager& core = DataManager::core();
  register_api = std::make_unique<RegisterStepAPI>(kSkipName, kSkipBirth, kSkipBirthDate, kSkipBirthTime,
                                                   RegisterStepAPI::Device{core.IMEI, core.MOBILE_MODEL});
  register_api->addEventListener(appevents::kComplete, [this](core::Event&) { onRegistered(true); });
  register_api->addEventListener(appevents::kError, [this](core::Event&) { onRegistered(false); });
  register_api->load();
}

void ChooseAstroScreen::onRegistered(bool ok) {
  releaseRequest(register_api);
  if (!ok) {
    failRegistration();
    return;
  }
  registerStep2();
}

void ChooseAstroScreen::registerStep2() {
  register2_api = std::make_unique<RegisterStep2API>(kBirthplace);
  register2_api->addEventListener(appevents::kComplete, [this](core::Event&) { onRegistered2(true); });
  register2_api->addEventListener(appevents::kError, [this](core::Event&) { onRegistered2(false); });
  register2_api->load();
}

void ChooseAstroScreen::onRegistered2(bool ok) {
  releaseRequest(register2_api);
  if (!ok && !completing_) {
    failRegistration();
    return;
  }
  // Completing a registration that has its member id: a failure is not the member's problem.
  if (!ok) core::debugLog("ChooseAstroScreen: the registration stays half-done for this start");
  HideMessageBox();
  goOn();
}

void ChooseAstroScreen::failRegistration() {
  HideMessageBox();
  ShowMessageBox(kFailRegister, [this] {
    HideMessageBox();
    exitApp();
  });
}

void ChooseAstroScreen::onBanner(bool ok) {
  std::string imageUrl, linkUrl;
  if (ok && banner_api) {
    imageUrl = banner_api->image_url;
    linkUrl = banner_api->link_url;
  }
  releaseRequest(banner_api);
  if (!ok) return;
  const std::string scheme = serviceScheme();
  banner_link = scheme + linkUrl;
  platform::HttpClient* http = platform::services().http;
  if (!http) return;
  pictureLoader_ = http->startPicture(scheme + imageUrl, [this](const platform::PictureOutcome& outcome) {
    pictureLoader_ = 0;
    onBannerPicture(outcome);
  });
}

void ChooseAstroScreen::onBannerPicture(const platform::PictureOutcome& outcome) {
  engine::AssetStore* store = SoravaHoroAM::store();
  if (!outcome.ok || outcome.bitmap.empty() || !store) {
    core::debugLog("banner picture not shown: " + outcome.error);
    return;
  }
  engine::TexturePtr texture = engine::Texture::fromBitmap(store->gpu(), outcome.bitmap);
  bannerPicture_ = texture->picture();
  banner_image = engine::make<engine::Image>(texture);
  banner_image->setTouchable(false);
  const float x = (static_cast<float>(SoravaHoroStage::STAGE_WIDTH) - banner_image->width()) / 2;
  banner_image->setPosition(x, 0);
  addChildAt(banner_image, getChildIndex(banner_area.get()));
  banner_area->setPosition(x, 0);
  banner_area->setSize(banner_image->width(), banner_image->height());
  banner_area->setEnabled(true);
}

void ChooseAstroScreen::onBack() {
  exitApp();
}

void ChooseAstroScreen::onLeave() {
  if (pictureLoader_ != 0) {
    if (platform::services().http) platform::services().http->abort(pictureLoader_);
    pictureLoader_ = 0;
  }
  releaseRequest(banner_api);
  releaseRequest(register_api);
  releaseRequest(register2_api);
  if (banner_image) banner_image->removeFromParent(true);
  if (bannerPicture_) bannerPicture_->release();
  bannerPicture_.reset();
}
