/*
 * Runs the hub: five invisible buttons over a drawn menu, a banner, the settings and reminder
 * pop-ups, the text size switch and, when offline, a strip with a retry. choose() stores the
 * destination in DataManager and either leaves at once or first sends one or both registration
 * steps, after which goOn() reads the destination back. The banner loads on its own path, address
 * first and picture second, and its failure leaves the hub usable. Requests are members that their
 * handlers release, and onLeave() releases those still running.
 */
#include "mainscreen/ChooseAstroScreen.h"

#include "SoravaHoroEvents.h"
#include "SoravaHoroStage.h"
#include "api/BannerAPI.h"
#include "api/DailyReminder.h"
#include "api/GetNotificationAPI.h"
#include "api/RegisterStep2API.h"
#include "api/RegisterStepAPI.h"
#include "api/VerifyAccountAPI.h"
#include "component/MemberItem.h"
#include "component/TimePickItem.h"
#include "core/Log.h"
#include "engine/Gpu.h"
#include "engine/Image.h"
#include "engine/TextField.h"
#include "mainscreen/InitialScreen.h"
#include "manager/AnimPopUpManager.h"
#include "manager/DataManager.h"
#include "manager/SoravaHoroAM.h"
#include "manager/TextSizeSetting.h"
#include "platform/Services.h"
#include "theme/SoravaHoroTheme.h"
#include "toolkit/Button.h"
#include "util/ThaiUtil.h"

namespace {
// These two already hold private-use code points for the fonts and go to the message box
// unchanged. The message texts further down are plain Thai and pass through ThaiUtil::fix() where
// they are shown.
const char* const kPleaseWait = "กรุณารอสักครู\uF70A ...";
const char* const kFailRegister = "ลงทะเบียนไม\uF70Aสำเร็จ กรุณาลองใหม\uF70Aอีกครั้ง";

// The hub's silent registration of a new device.
const char* const kSkipName = DataManager::SKIP_REGISTER_NAME;
// The same day in two notations: the Thai wording counts in the Buddhist era, 1990 + 543 = 2533.
// Change both together. The hour travels apart from them, in kSkipBirthTime.
const char* const kSkipBirth = "1990-01-01T00:00:00";
const char* const kSkipBirthDate = "1 มกราคม 2533";
const char* const kSkipBirthTime = "07:00:00";
const char* const kBirthplace = "กรุงเทพมหานคร";

const char* const kMemberLabel = "ตั้งค่า";
const char* const kReminderPickTitle = "เลือกเวลาเตือน";
const char* const kOfflineNote = "ออฟไลน์: แสดงคำทำนายที่บันทึกไว้";
const char* const kRetryLabel = "ลองใหม่";
const char* const kCannotConnect = "ไม่สามารถเชื่อมต่อระบบ";
const char* const kPleaseUpdate = "กรุณาอัปเดตเวอร์ชัน";
const char* const kForgetQuestion = "ลืมข้อมูลของฉัน? เลขที่อ่านล่าสุด คำทำนายที่บันทึกไว้ และเวลาเตือนจะถูกลบ";
const char* const kForgotten = "ลบข้อมูลของคุณแล้ว";
const char* const kCannotForget = "ลบข้อมูลไม่สำเร็จ";
// The settings button, left of the hub's title; the offline strip over the banner's place.
constexpr float kMemberX = 20, kMemberY = 196, kMemberW = 130, kMemberH = 88;
constexpr float kStripY = 20, kStripH = 150;
// The large-text switch: right of the title, between the banner and the first card.
constexpr float kTextSizeX = 590, kTextSizeY = 196, kTextSizeW = 110, kTextSizeH = 96;

// The five choices are drawn in the picture: a reader hears their titles.
const char* const kChoiceLabels[] = {"เบอร์มงคล", "ดวงรายวัน 12 นักษัตร", "ดวงรายวันไพ่ทาโรต์", "ดวงรายวันยูเรเนียน",
                                     "ดูดวงคู่รัก"};

// An invisible button over something the background or the banner already shows. Its label is
// empty, so callers give it a semantic label for screen readers.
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
  // Lives as long as the process, not the screen: coming back to the hub does not send the second
  // step again.
  static bool tried = false;
  return tried;
}
}  // namespace

void ChooseAstroScreen::resetForTesting() {
  completionTried() = false;
}

ChooseAstroScreen::ChooseAstroScreen() : AppScreen("ChooseAstroScreen") {}

ChooseAstroScreen::~ChooseAstroScreen() = default;

// Children added later lie above earlier ones, so the order here matters: the picture, the choice
// buttons over it, the banner's button, and then the settings button, the offline strip and the
// size switch.
void ChooseAstroScreen::initialize() {
  background = SoravaHoroAM::makePicture("chooseastro", 720, 1280);
  background->setTouchable(false);
  background->setSemanticLabel("SoravaHoro เลือกคำทำนาย");
  background->setSemanticRole(engine::SemanticRole::Heading);
  addChild(background);

  for (int place = 0; place < kChoices; ++place) {
    // The places are one step apart, counted down from kChoiceY. The place number is captured by
    // value for choose(), and the names count from 1, so place 0 is "choice1".
    choices[place] =
        hitArea(kChoiceX, kChoiceY + kChoiceStep * static_cast<float>(place), kChoiceWidth, kChoiceHeight);
    choices[place]->setName("choice" + std::to_string(place + 1));
    choices[place]->setSemanticLabel(kChoiceLabels[place]);
    listen(*choices[place], engine::events::kTriggered, [this, place](core::Event&) { choose(place); });
    addChild(choices[place]);
  }

  // Only a disabled button of one by one for now. onBannerPicture() gives it the picture's place
  // and size and enables it, so there is nothing to tap before a banner is visible.
  banner_area = hitArea(0, 0, 1, 1);
  banner_area->setName("banner");
  banner_area->setSemanticLabel("ป้ายประชาสัมพันธ์");
  banner_area->setEnabled(false);
  listen(*banner_area, engine::events::kTriggered, [this](core::Event&) {
    if (!banner_link.empty() && platform::services().browser)
      platform::services().browser->openUrl(banner_link);
  });
  addChild(banner_area);

  addMemberPopUps();
  if (DataManager::core().Offline) addOfflineStrip();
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

  // Asked for even when the hub opens offline. retry() later starts a new request only if this one
  // has ended without a picture.
  banner_api = std::make_unique<BannerAPI>();
  banner_api->addEventListener(appevents::kComplete, [this](core::Event&) { onBanner(true); });
  banner_api->addEventListener(appevents::kError, [this](core::Event&) { onBanner(false); });
  banner_api->load();
}

// The label offers the change a tap would make, "ก-" while large text is on, whereas the semantic
// label tells the present state. It reads the stored setting again, so a refused write leaves the
// button as it was.
void ChooseAstroScreen::showTextSize() {
  const bool large = TextSizeSetting::largeText();
  btn_textsize->setLabel(large ? "ก-" : "ก+");
  btn_textsize->setSemanticLabel(large ? "ตัวอักษรใหญ่ เปิดอยู่" : "ตัวอักษรใหญ่ ปิดอยู่");
}

// Handles a tap on place 0 to 4: the mobile number, the three daily readings, the couple.
// DataManager is filled for the target before any request is sent, because the registration
// handlers end in goOn() and know nothing of the place.
void ChooseAstroScreen::choose(int place) {
  if (hasLeft() || !touchable()) return;
  setTouchable(false);  // one choice only; the screen stays so until it is left

  DataManager& core = DataManager::core();
  std::string target;
  switch (place) {
    case 0:
      // Starts the number screen without a number from an earlier visit.
      core.CurrentMobileNumber = "";
      target = SoravaHoroStage::SCREEN_BRC_MAIN;
      break;
    case 1:
    case 2:
    case 3:
      core.CurrentAvailableClipIndex = 0;
      // For the three daily readings the place itself, 1 to 3, serves as fid, so reordering the
      // choices would change which reading opens.
      core.fid = place;
      // The wheel opens on the member's own sign when their birth date is known.
      core.CurrentZodiacIndex = core.firstSign(place);
      target = SoravaHoroStage::SCREEN_ML_MAIN;
      break;
    default:
      target = SoravaHoroStage::SCREEN_CP_MAIN;
      break;
  }
  // goOn() reads this after the registration requests, when the local target is gone.
  core.Target_MainScreen = target;

  // A missing id, an empty one and "0" all mean that the device is not registered yet.
  const std::string memberId = core.MemberData.memberid.value_or("");
  if (memberId.empty() || memberId == "0") {
    registerSilently();
    return;
  }
  // Registered, but the second step never came through (the service failed between the two): it is sent
  // once per start on the way to the reading, which follows whatever the answer.
  if (core.MemberData.zodiacb.value_or("").empty() && !completionTried()) {
    // Set before the request is sent, so that a failure counts as the one attempt too. completing_
    // then tells onRegistered2() to go on to the reading even if the step fails.
    completionTried() = true;
    completing_ = true;
    ShowMessageBox(kPleaseWait);
    registerStep2();
    return;
  }
  leaveTo(target);
}

// Builds the settings button and its two pop-ups. The reminder listener uses timepicker, which is
// created below it; that works because the listener runs only on a later event from the settings
// pop-up.
void ChooseAstroScreen::addMemberPopUps() {
  btn_member = engine::make<toolkit::Button>(ThaiUtil::fix(kMemberLabel));
  btn_member->setName("member");
  btn_member->setPosition(kMemberX, kMemberY);
  btn_member->setSize(kMemberW, kMemberH);
  listen(*btn_member, engine::events::kTriggered, [this](core::Event&) { openMember(); });
  addChild(btn_member);

  memberpopup = ownPopUp(engine::make<MemberItem>());
  listen(*memberpopup, appevents::kClose, [](core::Event&) { AnimPopUpManager::removeAllPopUp(); });
  listen(*memberpopup, MemberItem::kReminderEvent, [this](core::Event&) {
    // The settings pop-up is taken down before the time picker goes up, so the two are not
    // stacked. If the screen has been left in the meantime, no new pop-up is opened over the next
    // one.
    AnimPopUpManager::removeAllPopUp();
    if (hasLeft()) return;
    // At the time already chosen, and back there after a cancelled turn of the columns.
    const std::optional<MemberMemory::ClockTime> time = DataManager::core().Memory.reminder();
    // Both columns come from the same source: the stored time, or the picker's first hour and
    // first minute when no reminder is kept.
    timepicker->setInitialTime(time ? time->hour : TimePickItem::kFirstHour,
                               time ? time->minute : TimePickItem::kFirstMinute);
    AnimPopUpManager::addPopUp(timepicker, true, true);
  });
  listen(*memberpopup, MemberItem::kForgetEvent, [this](core::Event&) { askForget(); });
  timepicker = ownPopUp(engine::make<TimePickItem>(kReminderPickTitle));
  listen(*timepicker, appevents::kSet, [this](core::Event& e) { onReminderSet(e.get("tob")); });
  listen(*timepicker, appevents::kClose, [](core::Event&) { AnimPopUpManager::removeAllPopUp(); });
}

// Does nothing while either of the two pop-ups is up. The stored reminder is read on each opening,
// so the pop-up shows a time chosen a moment ago.
void ChooseAstroScreen::openMember() {
  if (hasLeft() || AnimPopUpManager::isPopUp(memberpopup.get()) ||
      AnimPopUpManager::isPopUp(timepicker.get()))
    return;
  const std::optional<MemberMemory::ClockTime> time = DataManager::core().Memory.reminder();
  // formatHHMM() is given a full DateTime, so the clock time is set into an arbitrary day, of
  // which only hour and minute matter here. No reminder is passed on as nullopt.
  memberpopup->showReminder(
      time ? std::optional(FormatTime::formatHHMM(DateTime{2000, 1, 1, time->hour, time->minute}))
           : std::nullopt);
  AnimPopUpManager::addPopUp(memberpopup, true, true);
}

// Accepts only five characters with a colon in the middle; anything else closes the picker and
// leaves the stored reminder alone.
void ChooseAstroScreen::onReminderSet(const std::string& tob) {
  AnimPopUpManager::removeAllPopUp();
  // "08:30"
  if (tob.size() == 5 && tob[2] == ':') {
    // "08:30" splits into characters 0 to 1, giving 8, and 3 to 4, giving 30. The leading zero
    // does no harm, since atoi() reads decimal.
    const MemberMemory::ClockTime time{std::atoi(tob.substr(0, 2).c_str()),
                                       std::atoi(tob.substr(3, 2).c_str())};
    // The time is stored first and the schedule made afterwards, since schedule() is not handed
    // the time.
    DataManager::core().Memory.keepReminder(time);
    DailyReminder::schedule();
  }
}

// Closes the settings pop-up, then asks; nothing is erased before the first button is tapped. The
// outcome comes in a second message box once the question is hidden.
void ChooseAstroScreen::askForget() {
  AnimPopUpManager::removeAllPopUp();
  ShowMessageBox(
      ThaiUtil::fix(kForgetQuestion),
      [this] {
        HideMessageBox();
        DataManager& core = DataManager::core();
        // The result is negated because forget() reports failure with a value that tests true.
        // After a failure the notices and the current number stay as they were.
        const bool forgotten = !core.Memory.forget();
        // Forgotten, the morning reminders of the list stand again (until the next start fetches it).
        if (forgotten) {
          if (platform::Notifications* n = platform::services().notifications; n && n->supported()) {
            // Taken once, so that both notices are reckoned from the same moment.
            const auto now = platform::wallNow();
            n->schedule(GetNotificationAPI::notice(GetNotificationAPI::kReminderId1,
                                                   GetNotificationAPI::kReminderText,
                                                   GetNotificationAPI::reminderTime(now, 1)));
            n->schedule(GetNotificationAPI::notice(GetNotificationAPI::kReminderId2,
                                                   GetNotificationAPI::kReminderText,
                                                   GetNotificationAPI::reminderTime(now, 2)));
          }
          // The number last read is also held in memory outside Memory, so it has to be cleared
          // separately.
          core.CurrentMobileNumber.clear();
        }
        ShowMessageBox(ThaiUtil::fix(forgotten ? kForgotten : kCannotForget), [this] { HideMessageBox(); });
      },
      [this] { HideMessageBox(); });
}

// Covers the place of the banner with a note and a retry button. onRetryVerified() removes the
// whole strip once the service answers.
void ChooseAstroScreen::addOfflineStrip() {
  offline_strip = engine::make<engine::Container>();
  offline_strip->setName("offline");
  offline_strip->setPosition(20, kStripY);
  // On a stage 720 wide w is 680: the note takes 20 to 460 and the button 470 to 660, which leaves
  // 20 at the right edge. Vertically the button sits at (150 - 100) / 2 = 25.
  const float w = static_cast<float>(SoravaHoroStage::STAGE_WIDTH) - 40;
  auto back = engine::make<engine::Quad>(w, kStripH, 0x05081C);
  back->setAlpha(0.85f);
  back->setTouchable(false);
  offline_strip->addChild(back);
  engine::TextFormat format = SoravaHoroTheme::textFormat(38);
  format.vAlign = engine::VAlign::Center;
  auto note = engine::make<engine::TextField>(w - 240, kStripH - 20, ThaiUtil::fix(kOfflineNote), format);
  note->setName("offlinenote");
  note->setAutoScale(true);
  note->setMinFontSize(SoravaHoroTheme::kMinTextSize);
  note->setTouchable(false);
  note->setPosition(20, 10);
  offline_strip->addChild(note);
  btn_retry = engine::make<toolkit::Button>(ThaiUtil::fix(kRetryLabel));
  btn_retry->setName("retry");
  btn_retry->setSize(190, 100);
  btn_retry->setPosition(w - 210, (kStripH - 100) / 2);
  listen(*btn_retry, engine::events::kTriggered, [this](core::Event&) { retry(); });
  offline_strip->addChild(btn_retry);
  addChild(offline_strip);
}

// Verifies the account again from the hub. A non-empty verify_api means that a check is under way,
// so a second tap is ignored until the first has its answer.
void ChooseAstroScreen::retry() {
  if (verify_api || hasLeft()) return;
  ShowMessageBox(kPleaseWait);
  DataManager& core = DataManager::core();
  verify_api = std::make_unique<VerifyAccountAPI>(core.MemberData, core.IMEI);
  verify_api->addEventListener(appevents::kComplete, [this](core::Event&) { onRetryVerified(true); });
  verify_api->addEventListener(appevents::kError, [this](core::Event&) { onRetryVerified(false); });
  verify_api->load();
}

// Releases the request first, since retry() takes a filled verify_api as a check still running.
// The offline state is lifted only after both the answer and the version have passed.
void ChooseAstroScreen::onRetryVerified(bool ok) {
  releaseRequest(verify_api);
  HideMessageBox();
  if (!ok) {
    // Still out of reach: the hub and what it shows stay.
    ShowMessageBox(ThaiUtil::fix(kCannotConnect), [this] { HideMessageBox(); });
    return;
  }
  const std::optional<std::string>& version = DataManager::VERSION;
  // An empty version string lets the app go on; no version at all, or one that differs from
  // kAppVersion, ends in the update message, whose button closes the app.
  if (!version || (!version->empty() && *version != InitialScreen::kAppVersion)) {
    ShowMessageBox(ThaiUtil::fix(kPleaseUpdate), [] { exitApp(); });
    return;
  }
  DataManager::core().Offline = false;
  if (offline_strip) {
    removeChild(offline_strip.get(), true);
    offline_strip.reset();
    // The button was a child of the strip; this drops the screen's own reference to it as well.
    btn_retry.reset();
  }
  // Skipped while the request from initialize() is still open or when its picture is already up,
  // so the banner is not added twice.
  if (!banner_api && !banner_image) {
    banner_api = std::make_unique<BannerAPI>();
    banner_api->addEventListener(appevents::kComplete, [this](core::Event&) { onBanner(true); });
    banner_api->addEventListener(appevents::kError, [this](core::Event&) { onBanner(false); });
    banner_api->load();
  }
  // Success and error lead to the same handler: the daily prefetch follows whether or not the list
  // could be fetched.
  notification_api = std::make_unique<GetNotificationAPI>();
  notification_api->addEventListener(appevents::kComplete, [this](core::Event&) { onRetryNotifications(); });
  notification_api->addEventListener(appevents::kError, [this](core::Event&) { onRetryNotifications(); });
  notification_api->load();
}

// The reminder is a member, not a local, so that it outlives this call and onLeave() can release
// it.
void ChooseAstroScreen::onRetryNotifications() {
  releaseRequest(notification_api);
  reminder = std::make_unique<DailyReminder>();
  reminder->prefetch();
}

// Leaves for the destination choose() stored; without one it falls back to the hub.
void ChooseAstroScreen::goOn() {
  leaveTo(DataManager::core().Target_MainScreen.value_or(SoravaHoroStage::SCREEN_CHOOSE_ASTRO));
}

// First of two steps, sent with fixed personal data plus the device's own id and model. The wait
// message stays up across both steps and is hidden by onRegistered2() or failRegistration().
void ChooseAstroScreen::registerSilently() {
  ShowMessageBox(kPleaseWait);
  const DataManager& core = DataManager::core();
  register_api = std::make_unique<RegisterStepAPI>(kSkipName, kSkipBirth, kSkipBirthDate, kSkipBirthTime,
                                                   RegisterStepAPI::Device{core.IMEI, core.MOBILE_MODEL});
  register_api->addEventListener(appevents::kComplete, [this](core::Event&) { onRegistered(true); });
  register_api->addEventListener(appevents::kError, [this](core::Event&) { onRegistered(false); });
  register_api->load();
}

// The second step is sent only after the first has succeeded; a failure here ends the attempt.
void ChooseAstroScreen::onRegistered(bool ok) {
  releaseRequest(register_api);
  if (!ok) {
    failRegistration();
    return;
  }
  registerStep2();
}

// Reached in two ways: straight after the first step for a new device, or alone from choose() for
// a member whose second zodiac is still empty.
void ChooseAstroScreen::registerStep2() {
  register2_api = std::make_unique<RegisterStep2API>(kBirthplace);
  register2_api->addEventListener(appevents::kComplete, [this](core::Event&) { onRegistered2(true); });
  register2_api->addEventListener(appevents::kError, [this](core::Event&) { onRegistered2(false); });
  register2_api->load();
}

// The same failure has two outcomes. For a new device it ends in failRegistration(); with
// completing_ set it is only logged and the chosen reading opens.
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

// The only way on from this message is out of the app. The choices stay dead behind it, because
// choose() made the screen untouchable and nothing here restores that.
void ChooseAstroScreen::failRegistration() {
  HideMessageBox();
  ShowMessageBox(kFailRegister, [this] {
    HideMessageBox();
    exitApp();
  });
}

// The two addresses are copied before the request that owns them is released. On an error the hub
// simply stays without a banner.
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
    // Zero means that no picture is loading. It is cleared before the picture is handled, so
    // onLeave() does not abort a load that has already ended.
    pictureLoader_ = 0;
    onBannerPicture(outcome);
  });
}

// A failed download, an empty bitmap or a missing asset store is logged and leaves the banner
// button disabled.
void ChooseAstroScreen::onBannerPicture(const platform::PictureOutcome& outcome) {
  engine::AssetStore* store = SoravaHoroAM::store();
  if (!outcome.ok || outcome.bitmap.empty() || !store) {
    core::debugLog("banner picture not shown: " + outcome.error);
    return;
  }
  engine::TexturePtr texture = engine::Texture::fromBitmap(store->gpu(), outcome.bitmap);
  // Kept apart from the image, because this screen made the texture itself and onLeave() has to
  // release its picture.
  bannerPicture_ = texture->picture();
  banner_image = engine::make<engine::Image>(texture);
  banner_image->setTouchable(false);
  // Centres the picture: 600 wide on a stage of 720 gives x = 60. The button below gets the same
  // place and size, so taps count exactly where the picture is.
  const float x = (static_cast<float>(SoravaHoroStage::STAGE_WIDTH) - banner_image->width()) / 2;
  banner_image->setPosition(x, 0);
  // Inserted at the button's index, just beneath it. Added at the end instead, the picture would
  // cover the offline strip and the settings button.
  addChildAt(banner_image, getChildIndex(banner_area.get()));
  banner_area->setPosition(x, 0);
  banner_area->setSize(banner_image->width(), banner_image->height());
  banner_area->setEnabled(true);
}

// The hub is the bottom of the app, so the back key closes it.
void ChooseAstroScreen::onBack() {
  exitApp();
}

// Ends whatever could still call back into this screen: the picture download, the five requests
// and the reminder's prefetch. Each may be idle or running at this point.
void ChooseAstroScreen::onLeave() {
  if (pictureLoader_ != 0) {
    if (platform::services().http) platform::services().http->abort(pictureLoader_);
    pictureLoader_ = 0;
  }
  releaseRequest(banner_api);
  releaseRequest(register_api);
  releaseRequest(register2_api);
  releaseRequest(verify_api);
  releaseRequest(notification_api);
  if (reminder) reminder->release();
  // The image leaves the display list before its picture is released, so nothing on the stage
  // still draws from it.
  if (banner_image) banner_image->removeFromParent(true);
  if (bannerPicture_) bannerPicture_->release();
  bannerPicture_.reset();
}
