// Start-up and the hub inside the real screen flow, against a scripted service on loopback.

#include "AppTestSupport.h"
#include "SoravaHoroMain.h"
#include "TestCertificate.h"
#include "TestServer.h"
#include "component/MessageBoxItem.h"
#include "core/Utf.h"
#include "engine/Thai.h"
#include "mainscreen/ChooseAstroScreen.h"
#include "manager/AnimPopUpManager.h"
#include "manager/DataManager.h"
#include "manager/SoravaHoroAM.h"
#include "platform/Services.h"
#include "toolkit/Button.h"
#include "toolkit/ScreenNavigator.h"

#include <nlohmann/json.hpp>

#include <unistd.h>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using apitest::Reply;

// Each test scripts the service, then calls start(), which builds the whole app on the test stage.
// Calling start() again in the same test acts as a relaunch: stored data and the server's request
// counts carry over, so counts add up across starts.
class OnboardingTest : public apptest::AppTest {
 protected:
  void SetUp() override {
    DataManager::HOST = server.url();
    useGeneratedAssets();
  }
  void verifyAnswers(const std::string& body) { server.reply("/api/VerifyAccount", Reply::json(body)); }
  // Answers that lead from start-up through both registration steps. A later reply for the same
  // path takes the earlier one's place, so a test calls this first and then overrides what it
  // needs, or calls it again to undo a failure.
  void answerNormally() {
    verifyAnswers(R"({"Token":"tok","version":"110"})");
    server.reply("/api/notification",
                 Reply::json(R"({"notify":[{"message":"ข่าวดี","date":"2030-01-02T09:30น."},
                                           {"message":"วันพระ","date":"2030-01-03T07:00"}]})"));
    server.reply("/api/banner", Reply::json(R"({"image_url":null})"));
    server.reply("/api/RegisterStep1", Reply::json(R"({"memberid":"42","zodiac":"มะเมีย"})"));
    server.reply("/api/RegisterStep2", Reply::json(R"({"zodiac":"มังกร"})"));
  }
  // A start of the app, as after launching it.
  void start() {
    // A relaunch must find what was saved in the stores but none of the state held in memory. The
    // old app leaves the stage and is released before the pop-up manager and the static data are
    // reset, so it does not run on into the fresh state.
    if (main) {
      main->removeFromParent(true);
      main.reset();
      AnimPopUpManager::shutdown();
      AnimPopUpManager::attachStage(stage_.get());
      DataManager::resetForTesting();
      ChooseAstroScreen::resetForTesting();
    }
    main = engine::make<SoravaHoroMain>();
    stage_->addChild(main);
    // An ASSERT in a helper ends the helper and not the test that called it.
    ASSERT_TRUE(runUntil([&] { return main->started(); }));
  }
  // Both conditions are needed before tapping: the id alone could match while the change of screen
  // is still animating.
  bool settledOn(const std::string& id) {
    return main->navigator()->activeScreenId() == id && !main->navigator()->isTransitionActive();
  }
  // The message shown, as plain Thai (the box shows it shaped for the fonts).
  std::string message() const {
    PopUpMessageBox* box = AnimPopUpManager::msg_popup();
    // No box gives an empty string, so waiting for a non-empty message waits for a box to open.
    return box ? core::u8(engine::plainThai(core::u16(box->text()))) : std::string();
  }
  bool exitRequested() const { return services_->app().exitRequested(); }
  std::vector<std::string> scheduledIds() const {
    std::vector<std::string> ids;
    for (const auto& n : services_->notifications().scheduled()) ids.push_back(n.id);
    return ids;
  }
  ChooseAstroScreen* hub() const {
    // Null while another screen is active, so callers first wait for the hub to settle. A pointer
    // from here must not be kept across the next start().
    return dynamic_cast<ChooseAstroScreen*>(main->navigator()->activeScreen());
  }
  nlohmann::json body(const std::string& path) const { return nlohmann::json::parse(server.last(path).body); }

  apitest::TestServer server;
  // Declared after the server and so destroyed before it, which drops this reference to the app
  // while the server still exists.
  std::shared_ptr<SoravaHoroMain> main;
};

TEST_F(OnboardingTest, FirstStartIntroducesTheDeviceSchedulesAndReachesTheHub) {
  answerNormally();
  // A date far from today: the app must take it from its clock.
  services_->manualClock()->setWallStart(std::chrono::system_clock::now() + std::chrono::hours(24 * 365 * 2));
  start();
  ASSERT_TRUE(runUntil([&] { return settledOn("chooseastro"); }));

  const nlohmann::json verify = body("/api/VerifyAccount");
  // Zero is sent for a device without a member id. The request carries no token, as its answer is
  // what supplies one.
  EXPECT_EQ(verify["MemberId"], "0");
  EXPECT_EQ(verify["UDID"], services_->device().identity());
  EXPECT_FALSE(verify.contains("token"));
  EXPECT_EQ(DataManager::TOKEN, "tok");
  EXPECT_EQ(body("/api/notification")["token"], "tok");
  EXPECT_EQ(scheduledIds(), (std::vector<std::string>{"SoravaHoroscopeNotice100", "SoravaHoroscopeNotice1",
                                                      "SoravaHoroscopeNotice2", "SoravaHoroscopeNotice101",
                                                      "SoravaHoroscopeNotice102"}));
  // Seven days from the app's clock (not the system clock), as it stood when the screen initialised.
  const auto first = services_->notifications().scheduled().front();
  const auto ahead = first.fireTime - services_->clock().wallNow();
  // The app's clock has moved on since the notice was scheduled, so slightly under seven days
  // remain; up to a minute is allowed for that.
  EXPECT_GT(ahead, std::chrono::hours(24 * 7) - std::chrono::minutes(1));
  EXPECT_LE(ahead, std::chrono::hours(24 * 7));
  // This stored flag survives the relaunch and marks the first-start notice as already given. That
  // notice is the one with the id ending in 100, which is missing from the second list.
  auto flag = services_->stores().open("firstnotification")->get("notice");
  ASSERT_TRUE(flag.has_value());
  EXPECT_EQ(std::get<bool>(*flag), true);

  // The next start cancels everything, the first-start notice included, and does not schedule it again.
  start();
  ASSERT_TRUE(runUntil([&] { return settledOn("chooseastro"); }));
  EXPECT_EQ(scheduledIds(),
            (std::vector<std::string>{"SoravaHoroscopeNotice1", "SoravaHoroscopeNotice2",
                                      "SoravaHoroscopeNotice101", "SoravaHoroscopeNotice102"}));
}

struct VersionCase {
  const char* answer;
  bool stops;
};

class VersionGateTest : public OnboardingTest, public ::testing::WithParamInterface<VersionCase> {};

// An empty version lets the app go on, but a missing one stops it just as a different version
// does.
TEST_P(VersionGateTest, OnlyTheAppsVersionOrNoneLeadsOn) {
  const VersionCase c = GetParam();
  answerNormally();
  // Has to come after answerNormally(), which sets its own verification answer.
  verifyAnswers(c.answer);
  start();
  // Waits for either outcome, so a wrong one fails in the checks below and not by running out of
  // time.
  ASSERT_TRUE(runUntil([&] { return settledOn("chooseastro") || !message().empty(); }));
  if (!c.stops) {
    EXPECT_TRUE(settledOn("chooseastro"));
    return;
  }
  EXPECT_EQ(message(), "กรุณาอัปเดตเวอร์ชัน");
  // The extra time would let a start-up that carried on regardless show itself by changing the
  // screen or asking for the notifications.
  seconds(2);
  EXPECT_EQ(main->navigator()->activeScreenId(), "initial");
  EXPECT_EQ(server.count("/api/notification"), 0u);
  tapOn(AnimPopUpManager::msg_popup()->okButton());
  EXPECT_TRUE(exitRequested());
}

INSTANTIATE_TEST_SUITE_P(Versions, VersionGateTest,
                         ::testing::Values(VersionCase{R"({"Token":"t","version":"110"})", false},
                                           VersionCase{R"({"Token":"t","version":""})", false},
                                           VersionCase{R"({"Token":"t","version":"111"})", true},
                                           VersionCase{R"({"Token":"t"})", true}));

TEST_F(OnboardingTest, UnreachableServiceStopsAtAMessageThatExits) {
  apitest::RefusingPort nobody;
  DataManager::HOST = nobody.url();
  start();
  ASSERT_TRUE(runUntil([&] { return !message().empty(); }));
  EXPECT_EQ(message(), "ไม่สามารถเชื่อมต่อระบบ");
  EXPECT_EQ(main->navigator()->activeScreenId(), "initial");
  EXPECT_EQ(AnimPopUpManager::msg_popup()->cancelButton(), nullptr);
  tapOn(AnimPopUpManager::msg_popup()->okButton());
  EXPECT_TRUE(exitRequested());
}

TEST_F(OnboardingTest, BackKeyDuringVerificationExitsWithoutAMessage) {
  server.reply("/api/VerifyAccount", Reply::of(Reply::Kind::Hang));
  start();
  // A few frames get the verification under way; as it hangs, the Back key finds the app still
  // waiting.
  frames(5);
  stage_->keyDown(engine::Key::Back);
  EXPECT_TRUE(exitRequested());
  EXPECT_TRUE(message().empty());
  server.releaseHung();
}

TEST_F(OnboardingTest, FirstChoiceRegistersSilentlyThenLaterChoicesGoStraightOn) {
  answerNormally();
  // Holding the first step open keeps the app in mid-registration, so the waiting message and the
  // blocked touches can be checked.
  server.reply("/api/RegisterStep1", Reply::of(Reply::Kind::Hang));
  start();
  ASSERT_TRUE(runUntil([&] { return settledOn("chooseastro"); }));
  DataManager::core().CurrentMobileNumber = "0800000000";
  tapOn(hub()->choices[0].get());
  EXPECT_EQ(message(), "กรุณารอสักครู่ ...");
  EXPECT_FALSE(hub()->touchable());
  tapOn(hub()->choices[4].get());  // further taps do nothing
  // Still the first choice's screen, as the second tap would have replaced the target. Choosing
  // also clears the mobile number left from before.
  EXPECT_EQ(DataManager::core().Target_MainScreen.value_or(""), "brc_main");
  EXPECT_EQ(DataManager::core().CurrentMobileNumber, "");

  // The id is a JSON number here and a string in answerNormally(); both end up as the string 42 in
  // the profile.
  server.reply("/api/RegisterStep1", Reply::json(R"({"memberid":42,"zodiac":"มะเมีย"})"));
  server.releaseHung();  // the hung answer ends with nothing; the app's transfer stalls and fails
  // Restart the choice on a fresh hub, with a service that answers.
  start();
  ASSERT_TRUE(runUntil([&] { return settledOn("chooseastro"); }));
  tapOn(hub()->choices[0].get());
  ASSERT_TRUE(runUntil([&] { return settledOn("brc_main"); }));
  const nlohmann::json step1 = body("/api/RegisterStep1");
  EXPECT_EQ(step1["name"], "skip register");
  EXPECT_EQ(step1["DOB"], "1990-01-01T00:00:00");
  EXPECT_EQ(step1["udid"], services_->device().identity());
  EXPECT_EQ(body("/api/RegisterStep2")["POB"], "กรุงเทพมหานคร");
  EXPECT_TRUE(message().empty());
  const CMemberData& profile = DataManager::core().MemberData;
  EXPECT_EQ(profile.memberid.value_or(""), "42");
  EXPECT_EQ(profile.name.value_or(""), "skip register");
  // The date is kept as Thai text with the Buddhist year, 1990 + 543 = 2533. The birth time kept
  // is 07:00:00, although the date sent carries midnight.
  EXPECT_EQ(profile.dateofbirth.value_or(""), "1 มกราคม 2533");
  EXPECT_EQ(profile.timeofbirth.value_or(""), "07:00:00");
  // This comes from the second step's answer; the first step's answer names a different zodiac.
  EXPECT_EQ(profile.zodiacb.value_or(""), "มังกร");

  // A later start knows the member: the horoscope choice opens at once.
  const std::size_t registrations = server.count("/api/RegisterStep1");
  start();
  ASSERT_TRUE(runUntil([&] { return settledOn("chooseastro"); }));
  EXPECT_EQ(body("/api/VerifyAccount")["MemberId"], "42");
  // A leftover index, which the choice must set back to 0.
  DataManager::core().CurrentZodiacIndex = 5;
  tapOn(hub()->choices[2].get());
  ASSERT_TRUE(runUntil([&] { return settledOn("ml_main"); }));
  EXPECT_EQ(server.count("/api/RegisterStep1"), registrations);
  EXPECT_EQ(DataManager::core().fid, 2);
  EXPECT_EQ(DataManager::core().CurrentZodiacIndex, 0);
}

TEST_F(OnboardingTest, FailedRegistrationTellsAndExits) {
  answerNormally();
  // A member id of 0 counts as a refusal, and the second step is then not sent.
  server.reply("/api/RegisterStep1", Reply::json(R"({"memberid":0})"));
  start();
  ASSERT_TRUE(runUntil([&] { return settledOn("chooseastro"); }));
  tapOn(hub()->choices[4].get());
  ASSERT_TRUE(runUntil([&] { return message() == "ลงทะเบียนไม่สำเร็จ กรุณาลองใหม่อีกครั้ง"; }));
  EXPECT_EQ(server.count("/api/RegisterStep2"), 0u);
  tapOn(AnimPopUpManager::msg_popup()->okButton());
  EXPECT_TRUE(exitRequested());
  EXPECT_EQ(main->navigator()->activeScreenId(), "chooseastro");
}

// The service failed between the two registration steps: the next start completes the registration
// (the second step only, so the stored name and birth data stay) before it opens the chosen reading.
TEST_F(OnboardingTest, RegistrationLeftHalfDoneIsCompletedAtTheNextStart) {
  answerNormally();
  server.reply("/api/RegisterStep2", Reply::withStatus(500));
  start();
  ASSERT_TRUE(runUntil([&] { return settledOn("chooseastro"); }));
  tapOn(hub()->choices[4].get());
  ASSERT_TRUE(runUntil([&] { return message() == "ลงทะเบียนไม่สำเร็จ กรุณาลองใหม่อีกครั้ง"; }));
  // An id without a zodiacb is the stored sign of a half-done registration, and the next start
  // goes by it.
  EXPECT_EQ(DataManager::core().MemberData.memberid.value_or(""), "42");
  EXPECT_EQ(DataManager::core().MemberData.zodiacb.value_or(""), "");

  answerNormally();
  start();
  ASSERT_TRUE(runUntil([&] { return settledOn("chooseastro"); }));
  EXPECT_EQ(body("/api/VerifyAccount")["MemberId"], "42");
  tapOn(hub()->choices[4].get());
  ASSERT_TRUE(runUntil([&] { return settledOn("cp_main"); }));
  // The first step was not repeated; the second was sent twice, once failing with 500 and once
  // completing.
  EXPECT_EQ(server.count("/api/RegisterStep1"), 1u);
  EXPECT_EQ(server.count("/api/RegisterStep2"), 2u);
  EXPECT_EQ(DataManager::core().MemberData.zodiacb.value_or(""), "มังกร");
  EXPECT_EQ(DataManager::core().MemberData.name.value_or(""), "skip register");

  // Complete now: the start after goes straight on.
  start();
  ASSERT_TRUE(runUntil([&] { return settledOn("chooseastro"); }));
  tapOn(hub()->choices[4].get());
  ASSERT_TRUE(runUntil([&] { return settledOn("cp_main"); }));
  EXPECT_EQ(server.count("/api/RegisterStep2"), 2u);
}

// A member with an id whose second step never came through: the hub tries it once per start, on the way to
// the reading, and neither a failure nor an answer without a zodiac stands between the member and the
// readings.
TEST_F(OnboardingTest, HalfDoneRegistrationIsTriedOncePerStartAndNeverLocksTheMemberOut) {
  // Seeded before the first start, so the app loads it like data from an earlier run. There is an
  // id but no zodiacb, which is the half-done state, and so the first step is not sent in this
  // test.
  ASSERT_FALSE(services_->stores()
                   .open("memberdata")
                   ->setAll({{"memberid", std::string("42")},
                             {"udid", std::string("X1X2X3X4X5")},
                             {"zodiaca", std::string("5")},
                             {"name", std::string("skip register")}}));
  answerNormally();
  struct Case {
    const char* name;
    Reply step2;
    // A running total, as the same server counts on through both cases: 1 after the first start, 2
    // after the second.
    std::size_t sentAfter;
  };
  const Case cases[] = {
      {"failed", Reply::withStatus(500), 1},
      {"no zodiac", Reply::json(R"({})"), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.reply("/api/RegisterStep2", c.step2);
    start();
    ASSERT_TRUE(runUntil([&] { return settledOn("chooseastro"); }));
    // The second visit within one start must open the reading without another try, so the expected
    // count is the same for both.
    for (int visit = 0; visit < 2; ++visit) {
      tapOn(hub()->choices[4].get());
      ASSERT_TRUE(runUntil([&] { return settledOn("cp_main"); })) << visit;
      EXPECT_TRUE(message().empty());
      EXPECT_FALSE(exitRequested());
      EXPECT_EQ(server.count("/api/RegisterStep2"), c.sentAfter) << visit;
      stage_->keyDown(engine::Key::Back);
      ASSERT_TRUE(runUntil([&] { return settledOn("chooseastro"); }));
    }
    EXPECT_EQ(DataManager::core().MemberData.memberid.value_or(""), "42");
    EXPECT_EQ(server.count("/api/RegisterStep1"), 0u);
  }
}

// A damaged installation without the hub's picture: a placeholder as large as the picture shows, so the
// five choices laid over it are not invisible.
TEST_F(OnboardingTest, MissingHubPictureShowsAVisiblePlaceholderOfItsSize) {
  namespace fs = std::filesystem;
  // The process id keeps test processes running side by side out of one another's directory, and
  // clearing it first removes leftovers.
  const fs::path assets = fs::temp_directory_path() / ("sh_assets_" + std::to_string(::getpid()));
  fs::remove_all(assets);
  fs::create_directories(assets);
  for (const fs::directory_entry& e : fs::directory_iterator(SH_ASSETS_DIR)) {
    if (e.path().filename() == "chooseastro.png") continue;
    fs::create_symlink(e.path(), assets / e.path().filename());
  }
  useAssets(assets.string());
  answerNormally();
  start();
  ASSERT_TRUE(runUntil([&] { return settledOn("chooseastro"); }));
  const engine::Image* picture = hub()->background.get();
  ASSERT_NE(picture, nullptr);
  // Size alone would not prove that anything is drawn, so the texture, visibility and opacity are
  // checked as well.
  ASSERT_NE(picture->texture(), nullptr);
  EXPECT_FLOAT_EQ(picture->width(), 720);
  EXPECT_FLOAT_EQ(picture->height(), 1280);
  EXPECT_TRUE(picture->visible());
  EXPECT_FLOAT_EQ(picture->alpha(), 1);
  // remove_all deletes the links themselves and does not follow them, so the real assets stay.
  fs::remove_all(assets);
}

TEST_F(OnboardingTest, BannerShowsAtTheTopAndOpensItsLink) {
  answerNormally();
  std::ifstream png(SH_ASSETS_DIR "/iconsprite/history_thumb.png", std::ios::binary);
  std::ostringstream bytes;
  bytes << png.rdbuf();
  server.reply("/banner.png", Reply::json(bytes.str()));
  // The service sends its addresses without a scheme, so it is stripped here.
  const std::string host = server.url().substr(std::string("http://").size());
  // In the raw string the two backslashes are JSON's escape for one, so the app receives the host
  // followed by a single backslash and the file name.
  server.reply("/api/banner",
               Reply::json(R"({"image_url":")" + host + R"(\\banner.png","link_url":"example.com/promo"})"));
  start();
  ASSERT_TRUE(runUntil([&] { return settledOn("chooseastro") && hub()->banner_image != nullptr; }));
  ChooseAstroScreen* screen = hub();
  EXPECT_EQ(screen->banner_link, "http://example.com/promo");
  EXPECT_EQ(server.count("/banner.png"), 1u);  // the backslash became a slash
  EXPECT_FLOAT_EQ(screen->banner_image->y(), 0);
  // Centred on a stage 720 wide: a picture 600 wide would start at 60.
  EXPECT_FLOAT_EQ(screen->banner_image->x(), (720 - screen->banner_image->width()) / 2);
  EXPECT_TRUE(screen->banner_area->isEnabled());
  EXPECT_FLOAT_EQ(screen->banner_area->width(), screen->banner_image->width());
  tapOn(screen->banner_area.get());
  ASSERT_NE(services_->recordingBrowser(), nullptr);
  EXPECT_EQ(services_->recordingBrowser()->urls(), std::vector<std::string>{"http://example.com/promo"});
}

// The banner's addresses come without a scheme and take the service's: a service that speaks only HTTPS
// gets its banner picture asked for over HTTPS, and the link opens as HTTPS.
TEST_F(OnboardingTest, AnHttpsServiceGivesAnHttpsBanner) {
  const apitest::TestCertificate certificate(dir_);
  ASSERT_TRUE(certificate.ok());
  apitest::TestServer secure(certificate);
  // The trusted certificate and the host must both be set before start(), which sends the first
  // request.
  trustOnly(certificate.caFile());
  DataManager::HOST = secure.url();
  ASSERT_EQ(DataManager::HOST.rfind("https://", 0), 0u);
  std::ifstream png(SH_ASSETS_DIR "/iconsprite/history_thumb.png", std::ios::binary);
  std::ostringstream bytes;
  bytes << png.rdbuf();
  const std::string host = secure.url().substr(std::string("https://").size());
  // answerNormally() scripts the plain server, so this one needs its own answers. No choice is
  // tapped, so the registration steps can be left out.
  secure.reply("/api/VerifyAccount", Reply::json(R"({"Token":"tok","version":"110"})"));
  secure.reply("/api/notification", Reply::json(R"({"notify":[]})"));
  secure.reply("/banner.png", Reply::json(bytes.str()));
  secure.reply("/api/banner",
               Reply::json(R"({"image_url":")" + host + R"(/banner.png","link_url":"example.com/promo"})"));
  start();
  ASSERT_TRUE(runUntil([&] { return settledOn("chooseastro") && hub()->banner_image != nullptr; }));
  EXPECT_EQ(secure.count("/banner.png"), 1u);
  EXPECT_EQ(hub()->banner_link, "https://example.com/promo");
}

TEST_F(OnboardingTest, BannerFailuresShowNothing) {
  answerNormally();
  server.reply("/api/banner", Reply::json(R"({"image_url":"127.0.0.1:9/x.png","link_url":""})"));
  start();
  ASSERT_TRUE(runUntil([&] { return settledOn("chooseastro"); }));
  // The hub settles without waiting for the banner, so the failing download gets time to end
  // before the checks.
  seconds(1);
  EXPECT_EQ(hub()->banner_image, nullptr);
  EXPECT_FALSE(hub()->banner_area->isEnabled());
  EXPECT_TRUE(hub()->banner_link.empty());
  EXPECT_TRUE(message().empty());
}

}  // namespace
