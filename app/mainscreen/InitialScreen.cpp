/*
 * Takes the app from the splash to its first working screen through a chain of requests, each
 * started by the answer to the one before. Account check, version gate, notification list and
 * reminder prefetch run in that order, and goOn() picks the screen at the end. A failed account
 * check either goes on with kept readings or ends in a message that closes the app. Handlers
 * release their finished request first, and onLeave() releases what is still pending.
 */
#include "mainscreen/InitialScreen.h"

#include "SoravaHoroEvents.h"
#include "SoravaHoroStage.h"
#include "api/DailyReminder.h"
#include "api/GetNotificationAPI.h"
#include "api/VerifyAccountAPI.h"
#include "component/InitialItem.h"
#include "core/Log.h"
#include "manager/DataManager.h"
#include "platform/Services.h"

#include <chrono>

namespace {
const char* const kCannotConnect = "ไม\uF70Aสามารถเชื่อมต\uF70Aอระบบ";
const char* const kPleaseUpdate = "กรุณาอัปเดตเวอร์ชัน";
const char* const kFirstStartText = "SoravaHoro แอปพลิเคชันดูดวง รวมศาสตร์ที่เชื่อกันว่าแม่นที่สุด พร้อมให้คุณพิสูจน์แล้ววันนี้";
constexpr auto kFirstStartDelay = std::chrono::milliseconds(604'800'000);  // seven days
// The splash stands a little above the middle of the stage.
constexpr float kSplashRaise = 60;

void exitApp() {
  if (platform::AppControl* app = platform::services().app) app->exitApp();
}
}  // namespace

InitialScreen::InitialScreen() : AppScreen("InitialScreen") {}

InitialScreen::~InitialScreen() = default;

void InitialScreen::initialize() {
  init_Item = engine::make<InitialItem>();
  init_Item->setPosition(
      static_cast<float>(SoravaHoroStage::CENTER_X) - InitialItem::kWidth / 2,
      (static_cast<float>(SoravaHoroStage::STAGE_HEIGHT) - InitialItem::kHeight) / 2 - kSplashRaise);
  addChild(init_Item);

  setUpNotifications();

  // The first use of the core: it is created now.
  DataManager& core = DataManager::core();
  // Both listeners go on before load(), so no answer can come unheard.
  verify_api = std::make_unique<VerifyAccountAPI>(core.MemberData, core.IMEI);
  verify_api->addEventListener(appevents::kComplete, [this](core::Event&) { onVerified(true); });
  verify_api->addEventListener(appevents::kError, [this](core::Event&) { onVerified(false); });
  verify_api->load();
}

void InitialScreen::setUpNotifications() {
  platform::Notifications* notifications = platform::services().notifications;
  if (!notifications || !notifications->supported()) return;
  // Comes before the flag is read, so it happens on later starts too, not just the first.
  notifications->cancelAll();

  std::unique_ptr<platform::KeyValueStore> store = platform::services().stores->open("firstnotification");
  const auto notice = store->get("notice");
  // A missing value, or one that is not a bool, counts as not yet noticed.
  const bool noticed = notice && std::holds_alternative<bool>(*notice) && std::get<bool>(*notice);
  if (noticed) return;

  platform::LocalNotification first;
  first.id = "SoravaHoroscopeNotice100";
  first.title = "SoravaHoro";
  first.text = kFirstStartText;
  first.actionLabel = "ตกลง";
  first.badge = 1;
  first.iconKind = "message";
  first.fireTime = platform::wallNow() + kFirstStartDelay;
  notifications->schedule(first);
  // Stored after scheduling; if storing fails, the next start schedules the notice again under the
  // same id.
  if (auto error = store->set("notice", true))
    core::debugLog("firstnotification: cannot store the flag: " + error->message);
}

void InitialScreen::onVerified(bool ok) {
  releaseRequest(verify_api);
  // The offline case must come before the general failure, which ends in closing the app.
  if (!ok && canGoOffline()) {
    // The member and what was read before are here: the hub shows them until the service answers.
    DataManager::core().Offline = true;
    // This path skips onNotificationsDone(), so the reminder is scheduled here.
    DailyReminder::schedule();
    goOn();
    return;
  }
  if (!ok) {
    ShowMessageBox(kCannotConnect, [] { exitApp(); });
    return;
  }
  DataManager::core().Offline = false;
  const std::optional<std::string>& version = DataManager::VERSION;
  // A missing version stops the start just as a different one does, while an empty one passes:
  // with kAppVersion "110", "110" and "" go on, "111" does not.
  if (!version || (!version->empty() && *version != kAppVersion)) {
    ShowMessageBox(kPleaseUpdate, [] { exitApp(); });
    return;
  }
  notification_api = std::make_unique<GetNotificationAPI>();
  // Success and failure lead to the same step: a failed list does not hold up the start.
  notification_api->addEventListener(appevents::kComplete, [this](core::Event&) { onNotificationsDone(); });
  notification_api->addEventListener(appevents::kError, [this](core::Event&) { onNotificationsDone(); });
  notification_api->load();
}

void InitialScreen::onNotificationsDone() {
  releaseRequest(notification_api);
  // The list put the morning reminders back: the member's own time replaces them, with today's reading.
  reminder_ = std::make_unique<DailyReminder>();
  reminder_->addEventListener(appevents::kComplete, [this](core::Event&) { goOn(); });
  reminder_->prefetch();
}

bool InitialScreen::canGoOffline() {
  DataManager& core = DataManager::core();
  // The stored id: VerifyAccount makes a new device's "" a "0" in memory only.
  const std::string id = core.MemberData.memberid.value_or("");
  // Both an id and readings are needed: "" or "0" is refused even with readings kept, and "57" is
  // refused without them.
  return !id.empty() && id != "0" && core.Memory.hasReadings();
}

void InitialScreen::goOn() {
  // A prefetch that completes after the screen was left must not switch screens again.
  if (hasLeft()) return;
  DataManager& core = DataManager::core();
  // The pair holds the reading's fid and its sign index. It stays set here because ML_MainScreen
  // compares it with fid and sign, opens the reading and then clears it.
  if (core.OpenReading) {
    core.fid = core.OpenReading->first;
    core.CurrentZodiacIndex = core.OpenReading->second;
    core.CurrentAvailableClipIndex = 0;
    core.Target_MainScreen = SoravaHoroStage::SCREEN_ML_MAIN;
    leaveTo(SoravaHoroStage::SCREEN_ML_MAIN);
    return;
  }
  leaveTo(SoravaHoroStage::SCREEN_CHOOSE_ASTRO);
}

void InitialScreen::onBack() {
  exitApp();
}

void InitialScreen::onLeave() {
  if (reminder_) reminder_->release();
  releaseRequest(verify_api);
  releaseRequest(notification_api);
}
