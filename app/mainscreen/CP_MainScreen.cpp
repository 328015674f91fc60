/*
 * Collects two birth dates and turns them into the data the couple reading shows. state_ runs from
 * Input through Checking (dates to stellas) and Matching (stellas to texts) to Leaving; onNext()
 * starts the chain, and onStella() and onMatch() each take up the answer of the request before
 * them. Both requests' error events, and a stella without an animal, end in onFailure(), which
 * either shows a kept reading or returns to Input. The results reach the reading screen through
 * DataManager's CP_ fields, so these are filled before leaveTo().
 */
#include "mainscreen/CP_MainScreen.h"

#include "SoravaHoroEvents.h"
#include "SoravaHoroStage.h"
#include "api/CP_CheckStellaAPI.h"
#include "api/CP_MatchStellaAPI.h"
#include "component/CP_StellaLoad.h"
#include "component/DatePickItem.h"
#include "component/TapButton.h"
#include "engine/Image.h"
#include "engine/Stage.h"
#include "mainscreen/KeptReading.h"
#include "manager/AnimPopUpManager.h"
#include "manager/DataManager.h"
#include "manager/SoravaHoroAM.h"
#include "theme/SoravaHoroTheme.h"
#include "toolkit/Button.h"
#include "util/FormatTime.h"

namespace {
const char* const kFillIn = "กรุณากรอกข\uF70Bอมูลให\uF70Bครบถ\uF70Bวน";
const char* const kPleaseWait = "กรุณารอสักครู\uF70A ...";
const char* const kFailStella = "ดูดวงคู\uF70Aไม\uF70Aสำเร็จ กรุณาลองใหม\uF70Aอีกครั้ง";
const char* const kNextLabel = "ทำนายดวงคู\uF70A";

// A field spans x 110 to 610. Its text starts 28 further in, at 138, and is 500 - 2 * 28 = 444
// wide, so the margin is equal on both sides.
constexpr float kFieldX = 110, kFieldW = 500, kFieldH = 80;
constexpr float kField1Y = 410, kField2Y = 640;
constexpr float kTextInset = 28;

// The chosen date is a separate text laid over a button with an empty label. It must stay
// untouchable, or it would take the taps meant for the button under it.
std::shared_ptr<engine::TextField> dateText(float y) {
  const engine::TextFormat format =
      SoravaHoroTheme::textFormat(36, 0x000000, engine::HAlign::Left, engine::VAlign::Center);
  auto field = engine::make<engine::TextField>(kFieldW - 2 * kTextInset, kFieldH, "", format);
  field->setPosition(kFieldX + kTextInset, y);
  field->setTouchable(false);
  return field;
}
}  // namespace

CP_MainScreen::CP_MainScreen() : AppScreen("CP_MainScreen") {}

CP_MainScreen::~CP_MainScreen() = default;

void CP_MainScreen::initialize() {
  root_input = engine::make<engine::Container>();
  addChild(root_input);

  if (engine::TexturePtr form = SoravaHoroAM::getTexture("couple")) {
    auto picture = engine::make<engine::Image>(form);
    picture->setTouchable(false);
    picture->setPosition(0, 160);
    root_input->addChild(picture);
  }

  const engine::TexturePtr field = SoravaHoroAM::getTextureOrPlaceholder("picker_button");
  btn_date1 = engine::make<TapButton>(field, "", static_cast<int>(kFieldW), static_cast<int>(kFieldH));
  btn_date1->setName("date1");
  btn_date1->setSemanticLabel("วันเกิดคนที่ 1");
  btn_date1->setPosition(kFieldX, kField1Y);
  root_input->addChild(btn_date1);
  btn_date2 = engine::make<TapButton>(field, "", static_cast<int>(kFieldW), static_cast<int>(kFieldH));
  btn_date2->setName("date2");
  btn_date2->setSemanticLabel("วันเกิดคนที่ 2");
  btn_date2->setPosition(kFieldX, kField2Y);
  root_input->addChild(btn_date2);
  date1TF = dateText(kField1Y);
  root_input->addChild(date1TF);
  date2TF = dateText(kField2Y);
  root_input->addChild(date2TF);

  btn_next = engine::make<toolkit::Button>(kNextLabel);
  btn_next->setName("next");
  btn_next->setPosition(kFieldX + 50, 790);
  btn_next->setSize(kFieldW - 100, 100);
  root_input->addChild(btn_next);

  listen(*btn_date1, engine::events::kTriggered, [this](core::Event&) { openPicker(0); });
  listen(*btn_date2, engine::events::kTriggered, [this](core::Event&) { openPicker(1); });
  listen(*btn_next, engine::events::kTriggered, [this](core::Event&) { onNext(); });

  // The first partner starts as the member, when their birth date is known.
  if (const std::optional<DateTime> birth = DataManager::core().memberBirthDate()) {
    // The parts are joined without zero padding: 5 January 1990 gives "1990-1-5". dob1 is the
    // value that is sent, while date1TF holds only the readable form, so the two are set together.
    dob1 =
        std::to_string(birth->year) + "-" + std::to_string(birth->month) + "-" + std::to_string(birth->day);
    date1TF->setText(FormatTime::formatDMonthYYYY(*birth));
  }

  datepicker = ownPopUp(engine::make<DatePickItem>());
  // The first partner is usually the member: the picker opens at the member's own birth date.
  datepicker->setInitialDate(memberBirthDate());
  listen(*datepicker, appevents::kSet, [this](core::Event& e) { onDateSet(e); });
  listen(*datepicker, appevents::kClose, [](core::Event&) { AnimPopUpManager::removeAllPopUp(); });
}

// Both date buttons share one picker, so the field is noted in iCurrentDOB for onDateSet() to read
// later. The guard comes first: a tap while the picker is up, or while a request runs, must not
// redirect the date to the other field.
void CP_MainScreen::openPicker(int field) {
  if (state_ != State::Input || AnimPopUpManager::isPopUp(datepicker.get())) return;
  iCurrentDOB = field;
  AnimPopUpManager::addPopUp(datepicker, true, true);
}

// The event carries the date twice: "dob" for the requests and "fulldate" for the eye. Field 0 is
// the first partner; any other value fills the second.
void CP_MainScreen::onDateSet(const core::Event& event) {
  AnimPopUpManager::removeAllPopUp();
  if (iCurrentDOB == 0) {
    dob1 = event.get("dob");
    date1TF->setText(event.get("fulldate"));
  } else {
    dob2 = event.get("dob");
    date2TF->setText(event.get("fulldate"));
  }
}

// Starts the chain, from the button or from the retry in onFailure(). It does nothing outside
// State::Input, so a caller that wants a new attempt needs that state restored first.
void CP_MainScreen::onNext() {
  if (state_ != State::Input) return;
  if (dob1.empty() || dob2.empty()) {
    ShowMessageBox(kFillIn, [this] { HideMessageBox(); });
    return;
  }
  ShowMessageBox(kPleaseWait);
  btn_next->setTouchable(false);
  state_ = State::Checking;
  checkstella_api = std::make_unique<CP_CheckStellaAPI>(dob1, dob2);
  // The listeners are attached before load(), so that no answer can come ahead of them.
  checkstella_api->addEventListener(appevents::kComplete, [this](core::Event&) { onStella(); });
  checkstella_api->addEventListener(appevents::kError, [this](core::Event&) { onFailure(); });
  checkstella_api->load();
}

void CP_MainScreen::fadeInput(float alpha) {
  engine::Stage* stage = this->stage();
  if (!stage) return;
  stage->juggler().removeTweens(root_input.get());
  stage->juggler().tween(root_input, kInputFade).fadeTo(alpha);
}

// Second link of the chain. The stellas are copied out of the request before anything else,
// because both the failure path and the normal path release it.
void CP_MainScreen::onStella() {
  const std::string stella1 = checkstella_api->stella1;
  const std::string stella2 = checkstella_api->stella2;
  // A stella that names none of the twelve animals has neither a picture nor a reading: the answer is
  // as good as none.
  if (!CP_StellaLoad::animalIndex(stella1) || !CP_StellaLoad::animalIndex(stella2)) {
    onFailure();
    return;
  }
  HideMessageBox();
  DataManager& core = DataManager::core();
  core.CP_Stella1 = stella1;
  core.CP_Stella2 = stella2;
  releaseRequest(checkstella_api);
  state_ = State::Matching;
  fadeInput(0);
  root_loading = engine::make<CP_StellaLoad>(2.f);
  root_loading->setPosition(static_cast<float>(SoravaHoroStage::CENTER_X),
                            static_cast<float>(SoravaHoroStage::STAGE_HEIGHT) / 2 - 100);
  addChild(root_loading);
  matchstella_api = std::make_unique<CP_MatchStellaAPI>(core.CP_Stella1, core.CP_Stella2);
  matchstella_api->addEventListener(appevents::kComplete, [this](core::Event&) { onMatch(); });
  matchstella_api->addEventListener(appevents::kError, [this](core::Event&) { onFailure(); });
  matchstella_api->load();
}

// Last link: stores the texts, a missing one as "", and keeps the whole couple in Memory under its
// two dates, where onFailure() can find it another time.
void CP_MainScreen::onMatch() {
  DataManager& core = DataManager::core();
  core.CP_Text1 = matchstella_api->text1.value_or("");
  core.CP_Text2 = matchstella_api->text2.value_or("");
  core.CP_Text3 = matchstella_api->text3.value_or("");
  // Marks the reading as fresh. A day left over from an earlier fallback would make the reading
  // screen print the note of a kept reading.
  core.CP_KeptDate.reset();
  core.Memory.keepCouple({kept::today(), dob1, dob2, core.CP_Stella1, core.CP_Stella2, core.CP_Text1,
                          core.CP_Text2, core.CP_Text3});
  releaseRequest(matchstella_api);
  state_ = State::Leaving;
  engine::Stage* stage = this->stage();
  if (!stage || !root_loading) return;
  stage->juggler().removeTweens(root_loading.get());
  // The screen is left only once the circling animals have faded out, one second later.
  // State::Leaving already blocks the picker and the next button meanwhile.
  stage->juggler().tween(root_loading, kLoadingFade).fadeTo(0).onComplete([this] {
    if (engine::Stage* s = this->stage(); s && root_loading) s->juggler().removeTweens(root_loading.get());
    leaveTo(SoravaHoroStage::SCREEN_CP_PREDICT);
  });
}

void CP_MainScreen::onFailure() {
  // These two dates were read before: without the service that reading stands in, with its day.
  DataManager& core = DataManager::core();
  if (const auto couple = core.Memory.couple(dob1, dob2);
      couple && CP_StellaLoad::animalIndex(couple->stella1) && CP_StellaLoad::animalIndex(couple->stella2)) {
    // Either request may be the one that failed, so both are released; while the stellas are being
    // checked matchstella_api is still empty.
    releaseRequest(checkstella_api);
    releaseRequest(matchstella_api);
    HideMessageBox();
    core.CP_Stella1 = couple->stella1;
    core.CP_Stella2 = couple->stella2;
    core.CP_Text1 = couple->text1;
    core.CP_Text2 = couple->text2;
    core.CP_Text3 = couple->text3;
    core.CP_KeptDate = couple->date;
    state_ = State::Leaving;
    leaveTo(SoravaHoroStage::SCREEN_CP_PREDICT);
    return;
  }
  // Undoes what onStella() did to the screen. After a failure of the first request the form is
  // still visible and root_loading is empty, so there is little to undo.
  fadeInput(1);
  if (root_loading) {
    if (engine::Stage* stage = this->stage()) stage->juggler().removeTweens(root_loading.get());
    removeChild(root_loading.get(), true);
    root_loading.reset();
  }
  HideMessageBox();
  // "ตกลง" asks again at once; "ยกเลิก" (and the back key) brings the form back with its dates.
  ShowMessageBox(
      kFailStella,
      [this] {
        HideMessageBox();
        if (btn_next) btn_next->setTouchable(true);
        onNext();
      },
      [this] {
        HideMessageBox();
        if (btn_next) btn_next->setTouchable(true);
      });
  // Set while the question is still open: the retry runs onNext(), which returns at once in any
  // other state.
  state_ = State::Input;
  releaseRequest(checkstella_api);
  releaseRequest(matchstella_api);
}

void CP_MainScreen::onBack() {
  leaveTo(SoravaHoroStage::SCREEN_CHOOSE_ASTRO);
}

// The requests' listeners hold this screen's pointer, so requests still running are given up when
// it is left.
void CP_MainScreen::onLeave() {
  releaseRequest(checkstella_api);
  releaseRequest(matchstella_api);
}
