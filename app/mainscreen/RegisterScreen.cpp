/*
 * Collects a name and a birth date and registers them with two requests run one after the other.
 * The date picker fills dob and the visible date together, and onRegister starts the first request
 * only when name and dob are both present. Success of the first step starts the second, whose
 * success leaves for the chosen reading. A failure of either step goes to onFailure, which clears
 * both requests so that the user can try again.
 */
#include "mainscreen/RegisterScreen.h"

#include "SoravaHoroEvents.h"
#include "SoravaHoroStage.h"
#include "api/RegisterStep2API.h"
#include "api/RegisterStepAPI.h"
#include "component/DatePickItem.h"
#include "component/TapButton.h"
#include "engine/Image.h"
#include "manager/AnimPopUpManager.h"
#include "manager/DataManager.h"
#include "manager/SoravaHoroAM.h"
#include "theme/SoravaHoroTheme.h"
#include "toolkit/Button.h"
#include "toolkit/TextInput.h"

namespace {
const char* const kFillIn = "กรุณากรอกข\uF70Bอมูลให\uF70Bครบถ\uF70Bวน";
const char* const kPleaseWait = "Please wait ...";
const char* const kFailRegister = "Fail to register.";
const char* const kNamePrompt = "ชื่อ";
const char* const kRegisterLabel = "ลงทะเบียน";
const char* const kBirthplace = "กรุงเทพมหานคร";

constexpr float kFieldX = 110, kFieldW = 500;
constexpr float kNameY = 430, kNameH = 96;
constexpr float kDateY = 610, kDateH = 80;
constexpr float kRegisterY = 790, kRegisterH = 100;
constexpr float kTextInset = 28;
}  // namespace

RegisterScreen::RegisterScreen() : AppScreen("RegisterScreen") {}

RegisterScreen::~RegisterScreen() = default;

void RegisterScreen::initialize() {
  // Added first so that it lies behind the controls; without the texture the form is still built.
  if (engine::TexturePtr background = SoravaHoroAM::getTexture("register")) {
    auto picture = engine::make<engine::Image>(background);
    picture->setTouchable(false);
    addChild(picture);
  }

  btn_register = engine::make<toolkit::Button>(kRegisterLabel);
  btn_register->setName("register");
  btn_register->setPosition(kFieldX, kRegisterY);
  btn_register->setSize(kFieldW, kRegisterH);
  addChild(btn_register);
  if (engine::TexturePtr arrowTexture = SoravaHoroAM::getTexture("icon_button_arrow")) {
    auto arrow = engine::make<engine::Image>(arrowTexture);
    arrow->setTouchable(false);
    // Keeps the arrow 16 from the button's right edge and centred on its height.
    arrow->setPosition(kFieldX + kFieldW - arrow->width() - 16,
                       kRegisterY + (kRegisterH - arrow->height()) / 2);
    addChild(arrow);
  }

  input_name = engine::make<toolkit::TextInput>();
  input_name->setName("name");
  input_name->setSemanticLabel("ชื่อ");
  input_name->setPrompt(kNamePrompt);
  input_name->setMaxChars(kMaxNameChars);
  input_name->setPosition(kFieldX, kNameY);
  input_name->setSize(kFieldW, kNameH);
  addChild(input_name);

  btn_date = engine::make<TapButton>(SoravaHoroAM::getTextureOrPlaceholder("picker_button"), "",
                                     static_cast<int>(kFieldW), static_cast<int>(kDateH));
  btn_date->setName("date");
  btn_date->setSemanticLabel("วันเกิด");
  btn_date->setPosition(kFieldX, kDateY);
  addChild(btn_date);

  const engine::TextFormat format =
      SoravaHoroTheme::textFormat(36, 0x000000, engine::HAlign::Left, engine::VAlign::Center);
  // The text is inset on both sides of the date button: it starts at x 138 and is 444 wide.
  dateTF = engine::make<engine::TextField>(kFieldW - 2 * kTextInset, kDateH, "", format);
  dateTF->setPosition(kFieldX + kTextInset, kDateY);
  // The text lies over btn_date, so it has to let taps through for the picker to open.
  dateTF->setTouchable(false);
  addChild(dateTF);

  datepicker = ownPopUp(engine::make<DatePickItem>());
  // dob goes into the request while fulldate is what the user sees. Both are set here from the
  // same event, so they always describe one choice.
  listen(*datepicker, appevents::kSet, [this](core::Event& e) {
    AnimPopUpManager::removeAllPopUp();
    dob = e.get("dob");
    dateTF->setText(e.get("fulldate"));
  });
  listen(*datepicker, appevents::kClose, [](core::Event&) { AnimPopUpManager::removeAllPopUp(); });

  listen(*btn_date, engine::events::kTriggered, [this](core::Event&) {
    if (!AnimPopUpManager::isPopUp(datepicker.get())) AnimPopUpManager::addPopUp(datepicker, true, true);
  });
  listen(*btn_register, engine::events::kTriggered, [this](core::Event&) { onRegister(); });
}

void RegisterScreen::onRegister() {
  // A request of either step still under way blocks another start, so one registration runs at a
  // time.
  if (register_api || register2_api) return;
  // dob stays empty until a date is set in the picker, so an untouched date counts as missing.
  if (input_name->text().empty() || dob.empty()) {
    ShowMessageBox(kFillIn, [this] { HideMessageBox(); });
    return;
  }
  ShowMessageBox(kPleaseWait);
  btn_register->setTouchable(false);
  const DataManager& core = DataManager::core();
  // Date and time are joined into one value: a tob of "06:00" makes it end in "T06:00:00". The
  // shown date text and tob are also passed separately.
  register_api =
      std::make_unique<RegisterStepAPI>(input_name->text(), dob + "T" + tob + ":00", dateTF->text(), tob,
                                        RegisterStepAPI::Device{core.IMEI, core.MOBILE_MODEL});
  register_api->addEventListener(appevents::kComplete, [this](core::Event&) { onStep1(); });
  register_api->addEventListener(appevents::kError, [this](core::Event&) { onFailure(); });
  register_api->load();
}

// The wait message and the disabled button stay as they are between the steps, so the user sees
// one continuous operation.
void RegisterScreen::onStep1() {
  releaseRequest(register_api);
  register2_api = std::make_unique<RegisterStep2API>(kBirthplace);
  register2_api->addEventListener(appevents::kComplete, [this](core::Event&) {
    HideMessageBox();
    releaseRequest(register2_api);
    // Reached without a reading chosen (only the script mode can do that), the hub is where to go.
    leaveTo(DataManager::core().Target_MainScreen.value_or(SoravaHoroStage::SCREEN_CHOOSE_ASTRO));
  });
  register2_api->addEventListener(appevents::kError, [this](core::Event&) { onFailure(); });
  register2_api->load();
}

// Serves both steps, so it releases both requests whichever one failed. onRegister returns early
// while either pointer is set, so a retry depends on this.
void RegisterScreen::onFailure() {
  HideMessageBox();
  releaseRequest(register_api);
  releaseRequest(register2_api);
  // The button takes touches again only from this message's callback, so a new attempt cannot
  // start from it while the failure is still displayed.
  ShowMessageBox(kFailRegister, [this] {
    HideMessageBox();
    if (btn_register) btn_register->setTouchable(true);
  });
}

// The handlers of both requests capture this screen and can show messages or call leaveTo, so
// pending requests are dropped when it is left.
void RegisterScreen::onLeave() {
  releaseRequest(register_api);
  releaseRequest(register2_api);
  // A clip opened over this screen goes with it (silently: nobody listens for its "stop" any more).
  DataManager::core().StopVDO();
}
