// Every screen, with each pop-up it can open still open, leaves: whatever it opened closes, and nothing of
// it can be reached afterwards (a tap where a box's button stood runs nothing of the screen that is gone).

#include "AppTestSupport.h"
#include "SoravaHoroMain.h"
#include "TestServer.h"
#include "component/BRC_InfoItem.h"
#include "component/CP_InfoItem.h"
#include "component/DatePickItem.h"
#include "component/ML_InfoItem.h"
#include "component/ML_PredictItem.h"
#include "component/MessageBoxItem.h"
#include "component/TapButton.h"
#include "mainscreen/BRC_MainScreen.h"
#include "mainscreen/BRC_PredictScreen.h"
#include "mainscreen/BRC_WangBerScreen.h"
#include "mainscreen/CP_MainScreen.h"
#include "mainscreen/CP_PredictScreen.h"
#include "mainscreen/ChooseAstroScreen.h"
#include "mainscreen/InitialScreen.h"
#include "mainscreen/ML_HistoryScreen.h"
#include "mainscreen/ML_MainScreen.h"
#include "mainscreen/RegisterScreen.h"
#include "manager/AnimPopUpManager.h"
#include "manager/DataManager.h"
#include "toolkit/Button.h"
#include "toolkit/ScreenNavigator.h"
#include "toolkit/TextInput.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using apitest::Reply;

// Runs one parameterised test over a table of cases, each naming a screen, a way to open a pop-up
// on it and the screen to go to next. The test brings the app to that screen, runs the case's
// opener, notes what AnimPopUpManager holds, then calls leaveTo and waits until the target stands
// and the old screen is destroyed. Openers share the fixture's test server, so a reply has to be
// set before the tap or start that causes its request. At the end the noted pop-ups must be out of
// the manager and off the display tree.
class LeavingScreenTest;

// The opener runs only once its screen is shown, so whatever the start itself needs, such as the
// answer to its first request, cannot be set there. The test body sets it by the row's name
// instead.
struct LeaveCase {
  // Also compared in the test body: "InitialPleaseUpdate" and "WheelCannotConnect" get their own
  // service replies, so renaming either row changes its set-up.
  const char* name;
  // The screen's id ("initial": the first screen of a start, against a service that is not there).
  const char* screen;
  // Opens the pop-up on the screen shown; it is open when this returns.
  std::function<void(LeavingScreenTest&, toolkit::Screen*)> open;
  // Where the screen goes: by the back key when it leads somewhere, else by a change the screen asks for.
  const char* target;
  bool byBackKey;
};

// The openers in the table are lambdas outside the class, so everything they call has to be public
// here, including the two inherited helpers named in the using declarations.
class LeavingScreenTest : public apptest::HubTest, public ::testing::WithParamInterface<LeaveCase> {
 protected:
  // Good answers for the wheel and number screens, in place before the app starts. A later reply
  // for the same path takes over, which is how single rows make a request fail.
  void SetUp() override {
    server.reply("/api/AvailableClipList2", Reply::json(R"({"texts":[{"id":1,"name":"clip A"}]})"));
    server.reply("/api/ClipText2", Reply::json(R"({"text":"ดวงดี"})"));
    server.reply("/api/CheckNumberGrade", Reply::json(R"({"message":"เบอร์ดี"})"));
  }

 public:
  using AppTest::runUntil;
  using AppTest::tapOn;
  // A mismatch is only recorded and null is returned, since ASSERT cannot be used in a function
  // that returns a value. The row's screen id and the type asked for must therefore agree.
  template <typename T>
  T* as(toolkit::Screen* screen) {
    T* s = dynamic_cast<T*>(screen);
    EXPECT_NE(s, nullptr);
    return s;
  }
  // For pop-ups that show no message to wait on: a fixed 0.7 seconds passes instead of polling for
  // a text.
  void openAndSettle(engine::DisplayObject* button) {
    tapOn(button);
    seconds(0.7);
  }
  void waitForMessage(const std::string& text) {
    ASSERT_TRUE(runUntil([&] { return message() == text; }));
  }
  // Proves only that some box is up, not which one, so a row that cares about the text needs
  // waitForMessage.
  void waitForAnyMessage() {
    ASSERT_TRUE(runUntil([&] { return !message().empty(); }));
  }
  // Sends the event straight to the button without a touch, so it does not matter where the button
  // lies or whether it is on view.
  void trigger(engine::DisplayObject* button) { button->dispatchEventWith(engine::events::kTriggered); }
  // Goes through two boxes in turn, the question and then the outcome. The exact text in the
  // second wait keeps the question, if still up, from passing for the outcome.
  void confirmShare() {
    waitForMessage("คุณต\uF70Bองการแชร\uF70Eบนเฟซบุ\uF70Cกไหม");
    tapOn(AnimPopUpManager::msg_popup()->okButton());
    waitForMessage("แชร\uF70Eบนเฟซบุ\uF70Cกเรียบร\uF70Bอยแล\uF70Bว");
  }

  apitest::TestServer& service() { return server; }
};

const char* const kPleaseWait = "กรุณารอสักครู\uF70A ...";
const char* const kFillIn = "กรุณากรอกข\uF70Bอมูลให\uF70Bครบถ\uF70Bวน";

const LeaveCase kCases[] = {
    {"InitialCannotConnect", "initial",
     [](LeavingScreenTest& t, toolkit::Screen*) { t.waitForMessage("ไม\uF70Aสามารถเชื่อมต\uF70Aอระบบ"); },
     "chooseastro", false},
    {"InitialPleaseUpdate", "initial", [](LeavingScreenTest& t, toolkit::Screen*) { t.waitForAnyMessage(); },
     "chooseastro", false},
    {"HubPleaseWait", "chooseastro",
     [](LeavingScreenTest& t, toolkit::Screen* s) {
       // The request stays unanswered, so the wait box is still up and the call still pending when
       // the screen leaves.
       t.service().reply("/api/RegisterStep1", Reply::of(Reply::Kind::Hang));
       t.tapOn(t.as<ChooseAstroScreen>(s)->choices[4].get());
       t.waitForMessage(kPleaseWait);
     },
     "cp_main", false},
    {"HubFailToRegister", "chooseastro",
     [](LeavingScreenTest& t, toolkit::Screen* s) {
       // The service answers normally here, but a member id of 0 counts as a failed registration.
       // RegisterFailure reaches the same message through a status of 500.
       t.service().reply("/api/RegisterStep1", Reply::json(R"({"memberid":0})"));
       t.tapOn(t.as<ChooseAstroScreen>(s)->choices[4].get());
       t.waitForMessage("ลงทะเบียนไม\uF70Aสำเร็จ กรุณาลองใหม\uF70Aอีกครั้ง");
     },
     "cp_main", false},
    {"RegisterDatePicker", "register",
     [](LeavingScreenTest& t, toolkit::Screen* s) {
       t.openAndSettle(t.as<RegisterScreen>(s)->btn_date.get());
     },
     "cp_main", false},
    {"RegisterFillIn", "register",
     [](LeavingScreenTest& t, toolkit::Screen* s) {
       t.tapOn(t.as<RegisterScreen>(s)->btn_register.get());
       t.waitForMessage(kFillIn);
     },
     "cp_main", false},
    {"RegisterPleaseWait", "register",
     [](LeavingScreenTest& t, toolkit::Screen* s) {
       auto* screen = t.as<RegisterScreen>(s);
       t.service().reply("/api/RegisterStep1", Reply::of(Reply::Kind::Hang));
       screen->input_name->setText("สมชาย");
       // Set directly instead of through the picker, as year-month-day without leading zeros. Name
       // and date are both needed to get past the fill-in message and send the request.
       screen->dob = "1990-3-5";
       t.tapOn(screen->btn_register.get());
       t.waitForMessage(kPleaseWait);
     },
     "cp_main", false},
    {"RegisterFailure", "register",
     [](LeavingScreenTest& t, toolkit::Screen* s) {
       auto* screen = t.as<RegisterScreen>(s);
       t.service().reply("/api/RegisterStep1", Reply::withStatus(500));
       screen->input_name->setText("สมชาย");
       screen->dob = "1990-3-5";
       t.tapOn(screen->btn_register.get());
       t.waitForMessage("ลงทะเบียนไม\uF70Aสำเร็จ กรุณาลองใหม\uF70Aอีกครั้ง");
     },
     "cp_main", false},
    {"WheelInfo", "ml_main",
     [](LeavingScreenTest& t, toolkit::Screen* s) {
       t.openAndSettle(t.as<ML_MainScreen>(s)->btn_info.get());
     },
     "chooseastro", true},
    {"WheelPrediction", "ml_main",
     [](LeavingScreenTest& t, toolkit::Screen* s) {
       auto* screen = t.as<ML_MainScreen>(s);
       // The prediction depends on the clip list, so the tap waits until the list has come.
       ASSERT_TRUE(t.runUntil([&] { return screen->clipsArrived(); }));
       t.openAndSettle(screen->btn_zodiac_bg.get());
     },
     "chooseastro", true},
    {"WheelCannotConnect", "ml_main",
     [](LeavingScreenTest& t, toolkit::Screen*) { t.waitForMessage("ไม\uF70Aสามารถเชื่อมต\uF70Aอระบบ"); },
     "chooseastro", true},
    {"WheelShareQuestion", "ml_main",
     [](LeavingScreenTest& t, toolkit::Screen* s) {
       auto* screen = t.as<ML_MainScreen>(s);
       ASSERT_TRUE(t.runUntil([&] { return screen->clipsArrived(); }));
       t.openAndSettle(screen->btn_zodiac_bg.get());
       // This button belongs to the prediction pop-up, which is why that one has to be opened
       // first.
       t.tapOn(screen->predictpopup->btn_share.get());
       t.waitForMessage("คุณต\uF70Bองการแชร\uF70Eบนเฟซบุ\uF70Cกไหม");
     },
     "chooseastro", true},
    {"WheelShareOutcome", "ml_main",
     [](LeavingScreenTest& t, toolkit::Screen* s) {
       auto* screen = t.as<ML_MainScreen>(s);
       ASSERT_TRUE(t.runUntil([&] { return screen->clipsArrived(); }));
       t.openAndSettle(screen->btn_zodiac_bg.get());
       t.tapOn(screen->predictpopup->btn_share.get());
       t.confirmShare();
     },
     "chooseastro", true},
    {"HistoryInfo", "ml_history",
     [](LeavingScreenTest& t, toolkit::Screen* s) {
       t.openAndSettle(t.as<ML_HistoryScreen>(s)->btn_info.get());
     },
     "ml_main", true},
    {"NumberEntryInfo", "brc_main",
     [](LeavingScreenTest& t, toolkit::Screen* s) {
       t.openAndSettle(t.as<BRC_MainScreen>(s)->btn_info.get());
     },
     "chooseastro", true},
    {"NumberEntryMessage", "brc_main",
     [](LeavingScreenTest& t, toolkit::Screen* s) {
       auto* screen = t.as<BRC_MainScreen>(s);
       // The entry can open with a number already in it, so it is emptied to make sure the
       // missing-number message appears.
       screen->input_number->setText("");
       t.tapOn(screen->btn_predict.get());
       t.waitForMessage("กรุณากรอกหมายเลขโทรศัพท\uF70E");
     },
     "chooseastro", true},
    {"NumberReadingInfo", "brc_predict",
     [](LeavingScreenTest& t, toolkit::Screen* s) {
       t.openAndSettle(t.as<BRC_PredictScreen>(s)->btn_info.get());
     },
     "brc_main", true},
    {"NumberReadingShareQuestion", "brc_predict",
     [](LeavingScreenTest& t, toolkit::Screen* s) {
       auto* screen = t.as<BRC_PredictScreen>(s);
       // The share button is null until the reading has been built, so its existence is the sign
       // that it can be used.
       ASSERT_TRUE(t.runUntil([&] { return screen->btn_ShareFB != nullptr; }));
       t.trigger(screen->btn_ShareFB.get());
       t.waitForMessage("คุณต\uF70Bองการแชร\uF70Eบนเฟซบุ\uF70Cกไหม");
     },
     "brc_main", true},
    {"NumberReadingShareOutcome", "brc_predict",
     [](LeavingScreenTest& t, toolkit::Screen* s) {
       auto* screen = t.as<BRC_PredictScreen>(s);
       ASSERT_TRUE(t.runUntil([&] { return screen->btn_ShareFB != nullptr; }));
       t.trigger(screen->btn_ShareFB.get());
       t.confirmShare();
     },
     "brc_main", true},
    {"DesignerInfo", "brc_wangber",
     [](LeavingScreenTest& t, toolkit::Screen* s) {
       t.openAndSettle(t.as<BRC_WangBerScreen>(s)->btn_info.get());
     },
     "brc_main", true},
    {"DesignerSumMessage", "brc_wangber",
     [](LeavingScreenTest& t, toolkit::Screen* s) {
       t.tapOn(t.as<BRC_WangBerScreen>(s)->btn_next.get());
       t.waitForMessage("กรุณากรอกให\uF70Bผลรวมเท\uF70Aากับ 100");
     },
     "brc_main", true},
    {"CoupleDatePicker", "cp_main",
     [](LeavingScreenTest& t, toolkit::Screen* s) {
       t.openAndSettle(t.as<CP_MainScreen>(s)->btn_date1.get());
     },
     "chooseastro", true},
    {"CoupleFillIn", "cp_main",
     [](LeavingScreenTest& t, toolkit::Screen* s) {
       t.tapOn(t.as<CP_MainScreen>(s)->btn_next.get());
       t.waitForMessage(kFillIn);
     },
     "chooseastro", true},
    {"CouplePleaseWait", "cp_main",
     [](LeavingScreenTest& t, toolkit::Screen* s) {
       auto* screen = t.as<CP_MainScreen>(s);
       t.service().reply("/api/CheckStella", Reply::of(Reply::Kind::Hang));
       // Both dates must be set, or the fill-in message of CoupleFillIn would come up and no
       // request would be sent.
       screen->dob1 = "1990-1-5";
       screen->dob2 = "1992-12-25";
       t.tapOn(screen->btn_next.get());
       t.waitForMessage(kPleaseWait);
     },
     "chooseastro", true},
    {"CoupleFailure", "cp_main",
     [](LeavingScreenTest& t, toolkit::Screen* s) {
       auto* screen = t.as<CP_MainScreen>(s);
       t.service().reply("/api/CheckStella", Reply::withStatus(500));
       screen->dob1 = "1990-1-5";
       screen->dob2 = "1992-12-25";
       t.tapOn(screen->btn_next.get());
       t.waitForMessage("ดูดวงคู\uF70Aไม\uF70Aสำเร็จ กรุณาลองใหม\uF70Aอีกครั้ง");
     },
     "chooseastro", true},
    {"CoupleReadingInfo", "cp_predict",
     [](LeavingScreenTest& t, toolkit::Screen* s) {
       t.openAndSettle(t.as<CP_PredictScreen>(s)->btn_info.get());
     },
     "cp_main", true},
};

TEST_P(LeavingScreenTest, WhatTheScreenOpenedClosesAndCannotReachItAfterwards) {
  const LeaveCase& c = GetParam();
  toolkit::Screen* screen = nullptr;
  if (std::string(c.screen) == "initial") {
    // A start against a service that is not there, or that reports another version.
    if (std::string(c.name) == "InitialPleaseUpdate") {
      // Must be set before the app is made below. InitialCannotConnect leaves HOST alone, so its
      // start finds no service.
      DataManager::HOST = server.url();
      server.reply("/api/VerifyAccount", Reply::json(R"({"Token":"t1","version":"111"})"));
    }
    useGeneratedAssets();
    // Built by hand because these starts stop at the first screen, while startToHub is for those
    // that reach the hub.
    main = engine::make<SoravaHoroMain>();
    stage_->addChild(main);
    ASSERT_TRUE(runUntil([&] { return main->started() && settledOn("initial"); }));
    screen = main->navigator()->activeScreen();
  } else {
    // Has to stand before the wheel is shown and asks for its clips, which is too early for the
    // opener to do.
    if (std::string(c.name) == "WheelCannotConnect")
      server.reply("/api/AvailableClipList2", Reply::withStatus(500));
    startToHub();
    ASSERT_FALSE(HasFatalFailure());
    // The screen is shown directly, skipping those that would have filled the core, so the values
    // are put in by hand before it opens.
    DataManager::core().fid = 1;
    DataManager::core().CurrentMobileNumber = "0812345678";
    DataManager::core().CP_Stella1 = "1";
    DataManager::core().CP_Stella2 = "2";
    DataManager::core().AvailableClips = {CAvailableClip("1", "clip A")};
    if (std::string(c.screen) != "chooseastro") screen = show<toolkit::Screen>(c.screen);
    // For "chooseastro" nothing is shown anew: the start already stands on the hub, so the active
    // screen is taken.
    if (!screen) screen = main->navigator()->activeScreen();
  }
  ASSERT_NE(screen, nullptr);
  c.open(*this, screen);
  // A failed ASSERT inside an opener or helper only returns from that function, so the test has to
  // stop itself here.
  ASSERT_FALSE(HasFatalFailure());

  // What is open now is the screen's.
  std::vector<engine::DisplayObjectPtr> opened = AnimPopUpManager::popUps();
  // With an empty list the loops below would pass without checking anything. The list also keeps
  // the pop-ups alive for those checks, so a pop-up that owned the screen would keep it from
  // expiring.
  ASSERT_FALSE(opened.empty());
  // The box's first button: the one whose action reaches into the screen, if any does.
  std::optional<engine::Rect> button;
  if (PopUpMessageBox* box = AnimPopUpManager::msg_popup()) {
    // The place is copied now, while the button is still laid out. It stays unset when there is no
    // message box or the box has neither button, and then no tap is made at the end.
    if (toolkit::Button* b = box->okButton() ? box->okButton() : box->cancelButton())
      button = b->bounds(nullptr);
  }
  // Expires when the last owner lets go of the screen. The raw pointer must not be used after
  // that.
  std::weak_ptr<engine::DisplayObject> gone = screen->sharedSelf();
  // Undoes the failure set for WheelCannotConnect, so that no new connection message on the next
  // screen is taken for one left over.
  server.reply("/api/AvailableClipList2", Reply::json(R"({"texts":[{"id":1,"name":"clip A"}]})"));

  // The back key closes the pop-up first (the phone tests walk that): the screen leaves as back would
  // make it leave with nothing open.
  dynamic_cast<AppScreen*>(screen)->leaveTo(c.target);
  ASSERT_TRUE(runUntil([&] { return settledOn(c.target) && gone.expired(); }));
  // Once the next screen stands, nothing of the old one lies over it (a first tap there counts).
  for (const engine::DisplayObjectPtr& popUp : opened)
    EXPECT_FALSE(AnimPopUpManager::isPopUp(popUp.get()))
        << popUp->className() << " still over the next screen";
  // Being out of the manager is required at once, but being off the display tree only after this
  // second, which leaves time for a closing to finish.
  seconds(1);
  for (const engine::DisplayObjectPtr& popUp : opened) {
    EXPECT_FALSE(AnimPopUpManager::isPopUp(popUp.get())) << popUp->className();
    EXPECT_EQ(popUp->parent(), nullptr) << popUp->className();
  }
  // These two also catch a box that was not in the noted list, such as one raised while leaving.
  EXPECT_EQ(AnimPopUpManager::msg_popup(), nullptr);
  EXPECT_TRUE(AnimPopUpManager::popUps().empty());
  // Drops the test's own references first, so the tap below meets the app without pop-ups kept
  // alive by the test.
  opened.clear();

  // Where the box's button stood, a tap reaches only the screen shown now.
  if (button) tap(button->x + button->width / 2, button->y + button->height / 2);
  // Gives an action set off by the tap time to show itself before the check.
  seconds(0.5);
  EXPECT_FALSE(services_->app().exitRequested());
}

// Each row becomes a test of its own, such as
// EveryScreen/LeavingScreenTest.WhatTheScreenOpenedClosesAndCannotReachItAfterwards/HubPleaseWait.
// Row names must therefore be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(EveryScreen, LeavingScreenTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<LeaveCase>& param) { return param.param.name; });

}  // namespace
