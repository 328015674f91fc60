/*
 * Takes a ten-digit mobile number from the user and sends it on to be read. The button and the
 * keypad's Enter share one handler, which checks the length, stores the number in DataManager and
 * its memory, then leaves for the reading screen. That screen takes the number from DataManager
 * rather than from an argument, so it has to be stored before leaving.
 */
#include "mainscreen/BRC_MainScreen.h"

#include "SoravaHoroStage.h"
#include "manager/DataManager.h"
#include "manager/SoravaHoroAM.h"
#include "theme/SoravaHoroTheme.h"
#include "toolkit/Button.h"
#include "toolkit/Events.h"
#include "toolkit/TextInput.h"

namespace {
const char* const kEnterNumber = "กรุณากรอกหมายเลขโทรศัพท\uF70E";
const char* const kWrongNumber = "หมายเลขโทรศัพท\uF70Eไม\uF70Aถูกต\uF70Bอง";
const char* const kReadLabel = "ไขรหัสพลังตัวเลข";
const char* const kDesignLabel = "ออกแบบเบอร\uF70E";
constexpr int kDigits = 10;

}  // namespace

BRC_MainScreen::BRC_MainScreen() : NumberScreen("BRC_MainScreen") {}

BRC_MainScreen::~BRC_MainScreen() = default;

void BRC_MainScreen::initialize() {
  addDimLayer();

  auto picture = SoravaHoroAM::makePicture("brc_main", 720, 520);
  picture->setTouchable(false);
  picture->setPosition(0, 60);
  addChild(picture);

  addInfo();

  input_number = engine::make<toolkit::TextInput>();
  input_number->setStyleName(SoravaHoroTheme::MOBILE_TEXTINPUT);
  input_number->setName("number");
  input_number->setSemanticLabel("เบอร์โทรศัพท์มือถือ 10 หลัก");
  input_number->setMaxChars(kDigits);
  input_number->setRestrict("0123456789");
  input_number->setNumericKeypad(true);
  // A new visit from the hub starts with the number read last, kept across restarts.
  DataManager& core = DataManager::core();
  // CurrentMobileNumber wins while it is set, so coming back from the reading shows the number
  // just read.
  input_number->setText(core.CurrentMobileNumber.empty() ? core.Memory.lastNumber()
                                                         : core.CurrentMobileNumber);
  input_number->setPosition(110, 610);
  input_number->setSize(500, 96);
  addChild(input_number);
  // Enter on the keypad reads the number, as the button does.
  listen(*input_number, toolkit::events::kEnter, [this](core::Event&) { onPredict(); });

  btn_predict = arrowButton(kReadLabel, 110, 760, 500, 100);
  btn_predict->setName("predict");
  listen(*btn_predict, engine::events::kTriggered, [this](core::Event&) { onPredict(); });

  btn_wangber = arrowButton(kDesignLabel, 110, 900, 500, 100);
  btn_wangber->setName("wangber");
  btn_wangber->setEnabled(false);  // nothing enables the designer yet
  listen(*btn_wangber, engine::events::kTriggered,
         [this](core::Event&) { leaveTo(SoravaHoroStage::SCREEN_BRC_WANGBER); });
}

void BRC_MainScreen::onPredict() {
  // Either message leaves the screen open with the typed digits still in the field, ready for
  // another try.
  auto message = [this](const char* text) { ShowMessageBox(text, [this] { HideMessageBox(); }); };
  const std::string number = input_number->text();
  if (number.empty()) {
    message(kEnterNumber);
    return;
  }
  // size() counts bytes, which equals digits here because the field takes 0 to 9 alone. It also
  // stops typing at ten, so a shorter entry is what remains to be caught.
  if (number.size() < static_cast<std::size_t>(kDigits)) {
    message(kWrongNumber);
    return;
  }
  DataManager::core().CurrentMobileNumber = number;
  DataManager::core().Memory.keepLastNumber(number);
  leaveTo(SoravaHoroStage::SCREEN_BRC_PREDICT);
}

void BRC_MainScreen::onBack() {
  leaveTo(SoravaHoroStage::SCREEN_CHOOSE_ASTRO);
}
