// What the app keeps of its member: the sign and date of birth the screens open on, the readings kept
// for when the service cannot be reached, the daily reminder with the day's reading, and forgetting.

#include "AppTestSupport.h"
#include "SoravaHoroEvents.h"
#include "TestServer.h"
#include "api/DailyReminder.h"
#include "api/GetNotificationAPI.h"
#include "component/ML_PredictItem.h"
#include "component/MemberItem.h"
#include "component/TapButton.h"
#include "component/TimePickItem.h"
#include "core/Utf.h"
#include "engine/TextField.h"
#include "engine/Thai.h"
#include "mainscreen/BRC_MainScreen.h"
#include "mainscreen/BRC_PredictScreen.h"
#include "mainscreen/CP_MainScreen.h"
#include "mainscreen/ChooseAstroScreen.h"
#include "mainscreen/ML_MainScreen.h"
#include "manager/AnimPopUpManager.h"
#include "manager/DataManager.h"
#include "toolkit/Button.h"
#include "toolkit/ScrollContainer.h"
#include "toolkit/ScrollText.h"
#include "toolkit/TextInput.h"
#include "util/FormatTime.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <set>
#include <string>
#include <vector>

namespace {

using apitest::Reply;

std::string plain(const std::string& shaped) {
  return core::u8(engine::plainThai(core::u16(shaped)));
}

// Every text below a display object, as plain Thai.
void textsBelow(const engine::DisplayObject& object, std::vector<std::string>& out) {
  if (const auto* field = dynamic_cast<const engine::TextField*>(&object))
    out.push_back(plain(field->text()));
  if (const auto* container = dynamic_cast<const engine::Container*>(&object))
    for (int i = 0; i < container->numChildren(); ++i) textsBelow(*container->getChildAt(i), out);
}
bool showsText(const engine::DisplayObject& object, const std::string& part) {
  std::vector<std::string> texts;
  textsBelow(object, texts);
  for (const std::string& t : texts)
    if (t.find(part) != std::string::npos) return true;
  return false;
}

constexpr const char* kClips = R"({"texts":[{"id":11,"name":"clip A"}]})";

class MemberTest : public apptest::HubTest {
 protected:
  // A registered member born on dateOfBirth (a Thai date text), in the store before the start.
  void member(const std::string& dateOfBirth, const std::string& name = "สมชาย") {
    store()->setAll({{"memberid", std::string("42")},
                     {"udid", std::string("X1X2X3X4X5")},
                     {"dateofbirth", dateOfBirth},
                     {"timeofbirth", std::string("00:00")},
                     {"placeofbirth", std::string("")},
                     {"name", name},
                     {"zodiaca", std::string("มะเมีย")},
                     {"zodiacb", std::string("มังกร")}});
  }
  std::unique_ptr<platform::KeyValueStore> store() { return services_->stores().open("memberdata"); }
  MemberMemory& memory() { return DataManager::core().Memory; }

  ChooseAstroScreen* hub() { return dynamic_cast<ChooseAstroScreen*>(main->navigator()->activeScreen()); }
  template <typename T>
  T* choose(int place, const std::string& id) {
    tapOn(hub()->choices[static_cast<std::size_t>(place)].get());
    EXPECT_TRUE(runUntil([&] { return settledOn(id); })) << id;
    return dynamic_cast<T*>(main->navigator()->activeScreen());
  }
  void toHub() { ASSERT_NE(show<ChooseAstroScreen>("chooseastro"), nullptr); }
  // As a restart finds it: the core and the profile read anew from the store.
  void restartCore() {
    DataManager::resetForTesting();
    ChooseAstroScreen::resetForTesting();
    DataManager::HOST = server.url();
  }
  // The whole app anew on the same stores, as after a restart: true once it shows a screen past the first.
  void restartApp() {
    AnimPopUpManager::removeAllPopUp(true, false);
    AnimPopUpManager::HideMessageBox();
    stage_->removeChild(main.get(), true);
    main.reset();
    restartCore();
    main = engine::make<SoravaHoroMain>();
    stage_->addChild(main);
  }
  std::string popUpText(ML_MainScreen* screen) { return plain(screen->predictpopup->predictTF->text()); }
  const platform::LocalNotification* scheduled(const std::string& id) {
    scheduled_ = services_->notifications().scheduled();
    for (const auto& n : scheduled_)
      if (n.id == id) return &n;
    return nullptr;
  }
  static std::string localTime(std::chrono::system_clock::time_point t) {
    const DateTime d = FormatTime::localTime(t);
    return FormatTime::isoDate(d) + " " + FormatTime::formatHHMM(d);
  }

  std::vector<platform::LocalNotification> scheduled_;
};

TEST_F(MemberTest, WheelsAndTheCoupleEntryOpenOnTheMembersOwnBirthDate) {
  struct Case {
    const char* dateOfBirth;
    const char* name;
    int animal, weekday;  // -1: the first sign (no date of the member's own)
    const char* dob;
  };
  // 5 March 1990: a Horse, a Monday; 29 February 2000: a Dragon, a Tuesday; 1 January 1984 (plain Thai
  // February elsewhere): a Rat, a Sunday. The silent registration's date is no one's.
  const Case cases[] = {{"5 มีนาคม 2533", "สมชาย", 6, 1, "1990-3-5"},
                        {"29 กุมภาพันธ\uF70E 2543", "สมหญิง", 4, 2, "2000-2-29"},
                        {"1 มกราคม 2527", "สมศรี", 0, 0, "1984-1-1"},
                        {"1 มกราคม 2533", "skip register", -1, -1, ""},
                        {"31 กุมภาพันธ\uF70E 2533", "สมปอง", -1, -1, ""}};
  server.reply("/api/AvailableClipList2", Reply::json(kClips));
  bool first = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dateOfBirth);
    member(c.dateOfBirth, c.name);
    if (first) {
      startToHub();
      first = false;
    } else {
      restartCore();
    }
    ML_MainScreen* wheel = choose<ML_MainScreen>(1, "ml_main");
    ASSERT_NE(wheel, nullptr);
    EXPECT_EQ(wheel->zodiacIndex, c.animal < 0 ? 0 : c.animal);
    toHub();
    wheel = choose<ML_MainScreen>(3, "ml_main");
    ASSERT_NE(wheel, nullptr);
    EXPECT_EQ(wheel->zodiacIndex, c.weekday < 0 ? 0 : c.weekday);
    toHub();

    CP_MainScreen* couple = choose<CP_MainScreen>(4, "cp_main");
    ASSERT_NE(couple, nullptr);
    EXPECT_EQ(couple->dob1, c.dob);
    EXPECT_EQ(couple->dob2, "");
    if (c.animal >= 0) {
      EXPECT_EQ(plain(couple->date1TF->text()), plain(c.dateOfBirth));
    }
    toHub();
  }
}

TEST_F(MemberTest, AMemberWithReadingsKeptOpensOnTheHubWithoutTheServiceAndSeesThemWithTheirDay) {
  pinDate(2026, 12, 26, 10, 0);
  member("5 มีนาคม 2533");
  server.reply("/api/AvailableClipList2", Reply::json(kClips));
  server.reply("/api/ClipText2", Reply::json(R"({"text":"ม้าวิ่งเร็ว\nโชคดี"})"));
  startToHub();
  ML_MainScreen* wheel = choose<ML_MainScreen>(1, "ml_main");
  ASSERT_TRUE(runUntil([&] { return wheel->clipsArrived(); }));
  tapOn(wheel->btn_zodiac_bg.get());
  ASSERT_TRUE(runUntil([&] { return popUpText(wheel).find("ม้าวิ่งเร็ว") != std::string::npos; }));
  seconds(0.6);

  // A failed text after the reading was kept: the kept one, with its day, and no "no prediction".
  server.reply("/api/ClipText2", Reply::withStatus(500));
  tapOn(wheel->predictpopup->btn_close.get());
  seconds(0.6);
  pinDate(2026, 12, 27, 10, 0);
  tapOn(wheel->btn_zodiac_bg.get());
  ASSERT_TRUE(
      runUntil([&] { return !wheel->predictpopup->isLoading() && server.count("/api/ClipText2") == 2; }));
  frames(2);
  EXPECT_NE(popUpText(wheel).find("26 ธันวาคม 2569"), std::string::npos) << popUpText(wheel);
  EXPECT_NE(popUpText(wheel).find("ม้าวิ่งเร็ว"), std::string::npos);
  seconds(0.6);
  tapOn(wheel->predictpopup->btn_close.get());
  seconds(0.6);

  // The next start finds no service: the hub all the same, with the note and a retry.
  toHub();
  restartCore();
  for (const char* path : {"/api/VerifyAccount", "/api/AvailableClipList2", "/api/ClipText2", "/api/banner"})
    server.reply(path, Reply::withStatus(503));
  restartApp();
  ASSERT_TRUE(runUntil([&] { return main->started() && settledOn("chooseastro"); }));
  ChooseAstroScreen* offline = hub();
  ASSERT_NE(offline->offline_strip, nullptr);
  EXPECT_TRUE(showsText(*offline->offline_strip, "ออฟไลน์"));
  EXPECT_EQ(message(), "");

  wheel = choose<ML_MainScreen>(1, "ml_main");
  ASSERT_NE(wheel, nullptr);
  EXPECT_EQ(wheel->zodiacIndex, 6);
  ASSERT_TRUE(runUntil([&] { return !wheel->availableclip_api; }));
  EXPECT_EQ(message(), "");  // no dead end
  tapOn(wheel->btn_zodiac_bg.get());
  ASSERT_TRUE(runUntil(
      [&] { return !wheel->availableclip_api && AnimPopUpManager::isPopUp(wheel->predictpopup.get()); }));
  frames(2);
  EXPECT_NE(popUpText(wheel).find("26 ธันวาคม 2569"), std::string::npos) << popUpText(wheel);
  EXPECT_NE(popUpText(wheel).find("ม้าวิ่งเร็ว"), std::string::npos);
  seconds(0.6);
  tapOn(wheel->predictpopup->btn_close.get());
  seconds(0.6);

  // The retry: still out, the hub stays as it is; back, the strip goes.
  toHub();
  offline = hub();
  tapOn(offline->btn_retry.get());
  ASSERT_TRUE(runUntil([&] { return !offline->verify_api && message() != "Please wait ..."; }));
  EXPECT_EQ(plain(message()), "ไม่สามารถเชื่อมต่อระบบ");
  tapOn(AnimPopUpManager::msg_popup()->okButton());
  ASSERT_NE(offline->offline_strip, nullptr);
  server.reply("/api/VerifyAccount", Reply::json(R"({"Token":"t2","version":"110"})"));
  tapOn(offline->btn_retry.get());
  ASSERT_TRUE(runUntil([&] { return !offline->offline_strip; }));
  EXPECT_FALSE(DataManager::core().Offline);

  // A real "must update" after a retry still stops the app.
  restartCore();
  server.reply("/api/VerifyAccount", Reply::withStatus(503));
  restartApp();
  ASSERT_TRUE(runUntil([&] { return main->started() && settledOn("chooseastro") && hub()->offline_strip; }));
  server.reply("/api/VerifyAccount", Reply::json(R"({"Token":"t3","version":"120"})"));
  tapOn(hub()->btn_retry.get());
  ASSERT_TRUE(runUntil([&] { return !hub()->verify_api && message() != "Please wait ..."; }));
  EXPECT_EQ(plain(message()), "กรุณาอัปเดตเวอร์ชัน");
}

TEST_F(MemberTest, WithoutAMemberOrAnyReadingKeptTheStartStillStopsAtItsMessage) {
  server.reply("/api/VerifyAccount", Reply::withStatus(503));
  for (const bool registered : {false, true}) {
    SCOPED_TRACE(registered);
    if (registered) member("5 มีนาคม 2533");
    if (!main) {
      restartCore();
      useGeneratedAssets();
      main = engine::make<SoravaHoroMain>();
      stage_->addChild(main);
    } else {
      restartApp();
    }
    ASSERT_TRUE(runUntil([&] { return main->started() && message() != ""; }));
    EXPECT_EQ(plain(message()), "ไม่สามารถเชื่อมต่อระบบ");
    EXPECT_FALSE(DataManager::core().Offline);
    AnimPopUpManager::HideMessageBox();
  }
}

TEST_F(MemberTest, TheNumberAndTheCoupleKeptAreShownWhenTheirRequestsFail) {
  pinDate(2026, 12, 26, 10, 0);
  member("5 มีนาคม 2533");
  server.reply("/api/CheckNumberGrade", Reply::json(R"({"message":"เบอร์นี้ดีมาก"})"));
  server.reply("/api/CheckStella", Reply::json(R"({"stella1":7,"stella2":3})"));
  server.reply("/api/MatchStella", Reply::json(R"({"text1":"หนึ่ง","text2":"สอง","text3":"สาม"})"));
  startToHub();

  BRC_MainScreen* entry = choose<BRC_MainScreen>(0, "brc_main");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->input_number->text(), "");
  entry->input_number->setText("0812345678");
  tapOn(entry->btn_predict.get());
  ASSERT_TRUE(runUntil([&] { return settledOn("brc_predict"); }));
  auto* reading = dynamic_cast<BRC_PredictScreen*>(main->navigator()->activeScreen());
  ASSERT_TRUE(runUntil([&] { return !reading->checknumgradeapi; }));
  EXPECT_TRUE(showsText(*reading->container, "เบอร์นี้ดีมาก"));

  // Kept: the entry starts with it next time, and its verdict stands in when the service fails.
  toHub();
  entry = choose<BRC_MainScreen>(0, "brc_main");
  EXPECT_EQ(entry->input_number->text(), "0812345678");
  server.reply("/api/CheckNumberGrade", Reply::withStatus(500));
  pinDate(2026, 12, 28, 10, 0);
  tapOn(entry->btn_predict.get());
  ASSERT_TRUE(runUntil([&] { return settledOn("brc_predict"); }));
  reading = dynamic_cast<BRC_PredictScreen*>(main->navigator()->activeScreen());
  ASSERT_TRUE(runUntil([&] { return !reading->checknumgradeapi; }));
  EXPECT_TRUE(showsText(*reading->container, "เบอร์นี้ดีมาก"));
  EXPECT_TRUE(showsText(*reading->container, "26 ธันวาคม 2569"));
  // Another number has no verdict kept: none is made up.
  toHub();
  entry = choose<BRC_MainScreen>(0, "brc_main");
  entry->input_number->setText("0899999999");
  tapOn(entry->btn_predict.get());
  ASSERT_TRUE(runUntil([&] { return settledOn("brc_predict"); }));
  reading = dynamic_cast<BRC_PredictScreen*>(main->navigator()->activeScreen());
  ASSERT_TRUE(runUntil([&] { return !reading->checknumgradeapi; }));
  EXPECT_FALSE(showsText(*reading->container, "เบอร์นี้ดีมาก"));
  EXPECT_FALSE(showsText(*reading->container, "ออฟไลน์"));

  // The couple: the member and a partner, read, then read again without the service.
  for (const bool online : {true, false}) {
    SCOPED_TRACE(online);
    toHub();
    if (!online) {
      server.reply("/api/CheckStella", Reply::withStatus(500));
      server.reply("/api/MatchStella", Reply::withStatus(500));
    }
    CP_MainScreen* couple = choose<CP_MainScreen>(4, "cp_main");
    ASSERT_EQ(couple->dob1, "1990-3-5");
    couple->dob2 = "1992-7-1";
    tapOn(couple->btn_next.get());
    ASSERT_TRUE(runUntil([&] { return settledOn("cp_predict"); }, 6000));
    EXPECT_TRUE(showsText(*main->navigator()->activeScreen(), "สาม"));
    EXPECT_EQ(showsText(*main->navigator()->activeScreen(), "28 ธันวาคม 2569"), !online) << [&] {
      std::vector<std::string> texts;
      textsBelow(*main->navigator()->activeScreen(), texts);
      std::string all;
      for (const auto& t : texts) all += t + " | ";
      return all;
    }();
    EXPECT_EQ(DataManager::core().CP_Stella1, "7");
  }
}

TEST_F(MemberTest, BrokenEntriesAreDroppedAndForgettingKeepsTheRegistration) {
  member("5 มีนาคม 2533");
  startToHub();
  MemberMemory& kept = memory();
  struct Broken {
    const char* key;
    const char* value;
  };
  const Broken broken[] = {{"reading.daily.1.6", "not json"},
                           {"reading.daily.1.6", R"(["a"])"},
                           {"reading.daily.1.6", R"({"date":"26-12-2026","text":"x"})"},
                           {"reading.daily.1.6", R"({"date":"2026-12-26","text":""})"},
                           {"reading.daily.1.6", R"({"date":"2026-13-26","text":"x"})"},
                           {"reading.number", R"({"number":"08123","date":"2026-12-26","text":"x"})"},
                           {"reading.number", R"({"number":"0812345678","date":"2026-12-26","text":7})"},
                           {"reading.couple", R"({"date":"2026-12-26","dob1":"1990-3-5"})"},
                           {"remindertime", "25:00"},
                           {"remindertime", "7:3"}};
  for (const Broken& b : broken) {
    SCOPED_TRACE(std::string(b.key) + " = " + b.value);
    ASSERT_FALSE(store()->set(b.key, std::string(b.value)));
    EXPECT_FALSE(kept.daily(1, 6));
    EXPECT_FALSE(kept.number("0812345678"));
    EXPECT_FALSE(kept.couple("1990-3-5", "1992-7-1"));
    EXPECT_FALSE(kept.reminder());
    EXPECT_FALSE(store()->get(b.key)) << "dropped";
  }
  // Neither is a stored number that is not one taken.
  ASSERT_FALSE(store()->set("lastnumber", std::string("08x")));
  EXPECT_EQ(kept.lastNumber(), "");

  kept.keepLastNumber("0812345678");
  kept.keepDaily(1, 6, {"2026-12-26", "ม้า"});
  kept.keepNumber("0812345678", {"2026-12-26", "ดี"});
  kept.keepCouple({"2026-12-26", "1990-3-5", "1992-7-1", "7", "3", "a", "b", "c"});
  kept.keepReminder({7, 30});
  EXPECT_TRUE(kept.hasReadings());

  // Forget me, from the hub's pop-up: asked first, then all of it goes, the registration stays.
  tapOn(hub()->btn_member.get());
  ASSERT_TRUE(AnimPopUpManager::isPopUp(hub()->memberpopup.get()));
  EXPECT_NE(plain(hub()->memberpopup->reminderText()).find("07:30"), std::string::npos);
  seconds(0.6);
  tapOn(hub()->memberpopup->btn_forget.get());
  ASSERT_NE(AnimPopUpManager::msg_popup(), nullptr);
  tapOn(AnimPopUpManager::msg_popup()->cancelButton());
  EXPECT_EQ(kept.lastNumber(), "0812345678");
  seconds(0.6);
  tapOn(hub()->btn_member.get());
  seconds(0.6);
  tapOn(hub()->memberpopup->btn_forget.get());
  ASSERT_NE(AnimPopUpManager::msg_popup(), nullptr);
  tapOn(AnimPopUpManager::msg_popup()->okButton());
  EXPECT_NE(plain(message()).find("ลบข้อมูล"), std::string::npos);
  EXPECT_EQ(kept.lastNumber(), "");
  EXPECT_FALSE(kept.daily(1, 6));
  EXPECT_FALSE(kept.hasReadings());
  EXPECT_FALSE(kept.reminder());
  EXPECT_FALSE(kept.lastDaily());
  std::vector<std::string> keys = store()->keys();
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, (std::vector<std::string>{"dateofbirth", "memberid", "name", "placeofbirth", "timeofbirth",
                                            "udid", "zodiaca", "zodiacb"}));
  EXPECT_EQ(DataManager::core().MemberData.memberid, "42");
  // The morning reminders stand again.
  const platform::LocalNotification* reminder = scheduled(GetNotificationAPI::kReminderId1);
  ASSERT_NE(reminder, nullptr);
  EXPECT_EQ(reminder->text, GetNotificationAPI::kReminderText);
}

// The reminder's picker asks for the reminder's time and opens where that time stands: the one kept from
// an earlier run, then each time chosen, also after its columns were turned and the picker cancelled.
TEST_F(MemberTest, TheRemindersPickerOpensAtTheTimeAlreadyChosen) {
  member("5 มีนาคม 2533");
  store()->setAll({{MemberMemory::kReminder, std::string("19:05")}});
  startToHub();
  TimePickItem* picker = hub()->timepicker.get();
  auto open = [&] {
    tapOn(hub()->btn_member.get());
    seconds(0.6);
    tapOn(hub()->memberpopup->btn_reminder.get());
    seconds(0.7);
    EXPECT_TRUE(AnimPopUpManager::isPopUp(picker));
    return picker->hourStepper().SelectItem() + ":" + picker->minuteStepper().SelectItem();
  };
  EXPECT_EQ(open(), "19:05");
  bool titled = false;
  for (const auto& child : picker->children())
    if (auto* t = dynamic_cast<const engine::TextField*>(child.get()))
      titled = titled || engine::plainThai(core::utf8ToUtf16Lossy(t->text())) == u"เลือกเวลาเตือน";
  EXPECT_TRUE(titled);

  picker->hourStepper().SelectItem("06");
  picker->minuteStepper().SelectItem("45");
  tapOn(picker->btn_set.get());
  seconds(0.7);
  EXPECT_EQ(memory().reminder(), (MemberMemory::ClockTime{6, 45}));
  EXPECT_EQ(open(), "06:45");
  picker->hourStepper().SelectItem("21");
  tapOn(picker->btn_cancel.get());
  seconds(0.7);
  EXPECT_EQ(open(), "06:45");
  tapOn(picker->btn_cancel.get());
  seconds(0.7);
}

TEST_F(MemberTest, TheReminderSaysTheFirstLineOfItsDaysReadingForTheMembersSignAndOpensIt) {
  pinDate(2026, 12, 26, 6, 0);
  member("5 มีนาคม 2533");  // a Horse, sign 6 of the zodiac year
  server.reply("/api/AvailableClipList2", Reply::json(kClips));
  server.reply("/api/ClipText2", Reply::json(R"({"text":"  \nวันนี้ม้าโชคดี\nบรรทัดที่สอง"})"));
  startToHub();

  // Picked on the hub, with the time picker.
  tapOn(hub()->btn_member.get());
  seconds(0.6);
  tapOn(hub()->memberpopup->btn_reminder.get());
  seconds(0.6);
  ASSERT_TRUE(AnimPopUpManager::isPopUp(hub()->timepicker.get()));
  hub()->timepicker->dispatchEventWith(appevents::kSet, false, {{"tob", "07:30"}});
  EXPECT_EQ(memory().reminder(), (MemberMemory::ClockTime{7, 30}));
  // No reading at hand yet: the app's own text, at the member's time, today and tomorrow.
  const platform::LocalNotification* first = scheduled(GetNotificationAPI::kReminderId1);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->text, GetNotificationAPI::kReminderText);
  EXPECT_EQ(localTime(first->fireTime), "2026-12-26 07:30");
  EXPECT_EQ(localTime(scheduled(GetNotificationAPI::kReminderId2)->fireTime), "2026-12-27 07:30");

  // Fetched ahead (the next start does so): the day's newest clip for the member's sign, kept.
  DailyReminder ahead;
  bool done = false;
  core::Subscription onDone(ahead, appevents::kComplete, [&](core::Event&) { done = true; });
  ahead.prefetch();
  ASSERT_TRUE(runUntil([&] { return done; }));
  const nlohmann::json asked = nlohmann::json::parse(server.last("/api/ClipText2").body);
  EXPECT_EQ(asked["fid"], 1);
  EXPECT_EQ(asked["clipId"], 11);
  EXPECT_EQ(asked["seq"], 7);
  first = scheduled(GetNotificationAPI::kReminderId1);
  EXPECT_EQ(first->text, "วันนี้ม้าโชคดี");
  EXPECT_EQ(scheduled(GetNotificationAPI::kReminderId2)->text, GetNotificationAPI::kReminderText);

  // After today's time the next one is tomorrow's, whose reading is not at hand.
  pinDate(2026, 12, 26, 8, 0);
  DailyReminder::schedule();
  EXPECT_EQ(localTime(scheduled(GetNotificationAPI::kReminderId1)->fireTime), "2026-12-27 07:30");
  EXPECT_EQ(scheduled(GetNotificationAPI::kReminderId1)->text, GetNotificationAPI::kReminderText);

  // A long first line is cut.
  memory().keepDaily(1, 6, {"2026-12-27", std::string(300, 'a')});
  EXPECT_EQ(DailyReminder::textFor("2026-12-27"), std::string(DailyReminder::kMaxText, 'a') + "…");

  // Opening it opens the reading of the member's sign, from any screen.
  ASSERT_NE(show<BRC_MainScreen>("brc_main"), nullptr);
  services_->notifications().opened(GetNotificationAPI::kReminderId1);
  ASSERT_TRUE(runUntil([&] { return settledOn("ml_main"); }));
  auto* wheel = dynamic_cast<ML_MainScreen*>(main->navigator()->activeScreen());
  EXPECT_EQ(wheel->zodiacIndex, 6);
  EXPECT_TRUE(AnimPopUpManager::isPopUp(wheel->predictpopup.get()));
  ASSERT_TRUE(runUntil([&] { return popUpText(wheel).find("วันนี้ม้าโชคดี") != std::string::npos; }));
  // Another notification opens nothing.
  toHub();
  services_->notifications().opened("SoravaHoroscopeNotice1");
  frames(30);
  EXPECT_TRUE(settledOn("chooseastro"));
}

}  // namespace
