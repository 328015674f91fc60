// What a phone user expects, in the app's own binary against the reference service, through the script
// mode: the back key closes the topmost pop-up before it leaves a screen, the history's newest entry opens
// its reading, Enter reads the number, and the readings show their grade at the top.

#include "AppDriver.h"
#include "LayoutCheck.h"
#include "TestServer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace {

using nlohmann::json;

const json* findNode(const json& node, const std::function<bool(const json&)>& match) {
  const json* hit = match(node) ? &node : nullptr;
  if (node.contains("children"))
    for (const json& child : node["children"])
      if (const json* h = findNode(child, match)) hit = h;
  return hit;
}

class PhoneE2ETest : public e2e::E2EFixture {
 protected:
  PhoneE2ETest() : E2EFixture("soravahoro-phone-e2e-") {}
  ~PhoneE2ETest() override { app_.reset(); }

  void start() {
    const std::string host = startService();
    ASSERT_FALSE(host.empty());
    app_ = std::make_unique<e2e::App>(host, dir_);
    ok("screen chooseastro 30");
    ok("wait 1");
  }
  void ok(const std::string& command) { app_->ok(command); }
  json tree() {
    const json d = app_->dump();
    return d.contains("tree") ? d["tree"] : json::object();
  }
  std::string screen() { return app_->dump().value("screen", ""); }
  const json* named(const json& t, const std::string& name) {
    return findNode(t, [&](const json& n) { return n.value("name", "") == name; });
  }
  bool shows(const std::string& cls) {
    const json t = tree();
    return e2e::findClass(t, cls) != nullptr;
  }
  void tapNamed(const std::string& name) {
    const json t = tree();
    const json* n = named(t, name);
    ASSERT_NE(n, nullptr) << "nothing named " << name << " on " << screen();
    const auto& b = (*n)["bounds"];
    const double x = std::clamp(b[0].get<double>() + b[2].get<double>() / 2, 1.0, 719.0);
    const double y = std::clamp(b[1].get<double>() + b[3].get<double>() / 2, 1.0, 1279.0);
    ok("tap " + std::to_string(std::lround(x)) + " " + std::to_string(std::lround(y)));
  }
  // Runs frames until the object named `name` shows a text; that text.
  std::string untilNamedText(const std::string& name) {
    for (int i = 0; i < 300; ++i) {
      const json t = tree();
      if (const json* n = named(t, name); n && !n->value("text", "").empty()) return n->value("text", "");
      ok("frames 10");
    }
    ADD_FAILURE() << name << " shows no text";
    return {};
  }

  // Against a scripted service instead of the reference one.
  void startScripted(apitest::TestServer& server) {
    server.reply("/api/VerifyAccount", apitest::Reply::json(R"({"Token":"tok","version":"110"})"));
    server.reply("/api/notification", apitest::Reply::json(R"({"notify":[]})"));
    server.reply("/api/banner", apitest::Reply::json(R"({"image_url":null})"));
    server.reply("/api/RegisterStep1", apitest::Reply::json(R"({"memberid":"7","zodiac":"มะเมีย"})"));
    server.reply("/api/RegisterStep2", apitest::Reply::json(R"({"zodiac":"มังกร"})"));
    app_ = std::make_unique<e2e::App>(server.url(), dir_);
    ok("screen chooseastro 30");
    ok("wait 1");
  }
  // The layout check on what is shown now.
  void expectLaidOut(const std::string& state) {
    const json d = app_->dump();
    for (const layoutcheck::Finding& f : layoutcheck::check(d, state, {})) ADD_FAILURE() << f.message;
  }
  // For the README: with SORAVAHORO_SHOTS set (scripts/screenshots.sh), a half-size shot of what is
  // shown, copied there.
  void shoot(const std::string& name) {
    const char* to = std::getenv("SORAVAHORO_SHOTS");
    if (!to || !*to) return;
    ok("shot " + name + " 2");
    std::error_code ec;
    std::filesystem::copy_file(dir_ / (name + ".png"), std::filesystem::path(to) / (name + ".png"),
                               std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) ADD_FAILURE() << "shot " << name << ": " << ec.message();
  }
  bool showsNamed(const std::string& name) {
    const json t = tree();
    return named(t, name) != nullptr;
  }

  std::unique_ptr<e2e::App> app_;
};

TEST_F(PhoneE2ETest, BackClosesTheTopmostPopUpBeforeTheScreen) {
  start();
  // The couple entry: back over the picker closes the picker and keeps the first date.
  tapNamed("choice5");
  ok("screen cp_main 30");
  tapNamed("date1");
  ok("wait 0.6");
  tapNamed("set");
  ok("wait 0.6");
  tapNamed("date2");
  ok("wait 0.6");
  ASSERT_TRUE(shows("DatePickItem"));
  expectLaidOut("second picker");
  shoot("phone-picker");
  ok("key back");
  ok("wait 0.6");
  EXPECT_EQ(screen(), "cp_main");
  EXPECT_FALSE(shows("DatePickItem"));
  expectLaidOut("back over the picker");
  shoot("phone-back-over-picker");
  // A message box with one button: back runs it.
  tapNamed("next");
  ok("frames 2");
  ASSERT_TRUE(shows("MessageBoxItem"));
  ok("key back");
  ok("frames 2");
  EXPECT_FALSE(shows("MessageBoxItem"));
  EXPECT_EQ(screen(), "cp_main");
  // Nothing open: the screen's own rule.
  ok("key back");
  ok("screen chooseastro 30");

  // The number entry: back over the info pop-up stays on the entry.
  tapNamed("choice1");
  ok("screen brc_main 30");
  tapNamed("info");
  ok("wait 0.6");
  ASSERT_TRUE(shows("BRC_InfoItem"));
  ok("key back");
  ok("wait 0.6");
  EXPECT_EQ(screen(), "brc_main");
  EXPECT_FALSE(shows("BRC_InfoItem"));
  EXPECT_EQ(app_->quit(), 0);
}

TEST_F(PhoneE2ETest, EnterReadsTheNumberAndTheGradeLeadsTheReading) {
  start();
  tapNamed("choice1");
  ok("screen brc_main 30");
  tapNamed("number");
  ok("type 0812345678");
  ok("key enter");
  ok("screen brc_predict 30");
  const std::string headline = untilNamedText("headline");
  EXPECT_NE(headline.find('%'), std::string::npos) << headline;
  // Above the first pair's block, under the number's plate.
  const json t = tree();
  const json* top = named(t, "headline");
  ASSERT_NE(top, nullptr);
  EXPECT_LT((*top)["bounds"][1].get<double>(), 600) << headline;
  EXPECT_EQ(app_->quit(), 0);
}

TEST_F(PhoneE2ETest, TheCoupleReadingOpensWithItsGrade) {
  start();
  tapNamed("choice5");
  ok("screen cp_main 30");
  tapNamed("date1");
  ok("wait 0.6");
  tapNamed("set");
  ok("wait 0.6");
  tapNamed("date2");
  ok("wait 0.6");
  tapNamed("down");
  ok("wait 0.5");
  tapNamed("set");
  ok("wait 0.6");
  tapNamed("next");
  ok("screen cp_predict 30");
  const json t = tree();
  const json* grade = named(t, "grade");
  ASSERT_NE(grade, nullptr);
  EXPECT_FALSE(grade->value("text", "").empty());
  EXPECT_LT((*grade)["bounds"][1].get<double>(), 400);
  EXPECT_EQ(app_->quit(), 0);
}

TEST_F(PhoneE2ETest, TheNewestClipOfTheHistoryOpensItsReading) {
  start();
  tapNamed("choice2");
  ok("screen ml_main 30");
  untilNamedText("clipname");
  tapNamed("history");
  ok("screen ml_history 30");
  EXPECT_EQ(app_->texts().count("ดวงใหม่"), 1u);
  tapNamed("clip0");
  ok("screen ml_main 30");
  ok("wait 0.6");
  EXPECT_TRUE(shows("ML_PredictItem"));
  EXPECT_EQ(app_->quit(), 0);
}

TEST_F(PhoneE2ETest, ADragTurnsTheWheelAndATapOnTheChosenSignReadsIt) {
  start();
  tapNamed("choice2");
  ok("screen ml_main 30");
  untilNamedText("clipname");
  // The chosen sign's icon is the one hidden (the disc shows it large).
  auto hidden = [&] {
    const json t = tree();
    int found = -1;
    for (int i = 0; i < 12; ++i)
      if (const json* n = named(t, "icon" + std::to_string(i)); !n || n->value("alpha", 1.0) < 0.01)
        found = i;
    return found;
  };
  const int before = hidden();
  ASSERT_GE(before, 0);
  // From the chosen slot below the disc a quarter turn round to the left: the sign three places back
  // comes down.
  ok("drag 360 904 90 634 0.3");
  ok("wait 1");
  EXPECT_FALSE(shows("ML_PredictItem"));
  EXPECT_EQ(hidden(), (before + 9) % 12);
  ok("tap 360 904");
  ok("wait 0.6");
  EXPECT_TRUE(shows("ML_PredictItem"));
  EXPECT_EQ(app_->quit(), 0);
}

// Late failures: held by the service until released, then an error.
const apitest::Reply kLateFailure{apitest::Reply::Kind::Held, 500, "{}"};

TEST_F(PhoneE2ETest, TheVerdictShowsItWaitsAndAFailedOneOffersARetry) {
  apitest::TestServer server;
  const apitest::Reply& lateFailure = kLateFailure;
  server.reply("/api/CheckNumberGrade", lateFailure);
  startScripted(server);
  // The verdict, held by the service: the busy sign where it will go.
  tapNamed("choice1");
  ok("screen brc_main 30");
  tapNamed("number");
  ok("type 0899999999");  // one pair: the verdict close below it
  ok("key enter");
  ok("screen brc_predict 30");
  ok("drag 360 1200 360 200 0.2");
  ok("frames 30");
  EXPECT_TRUE(showsNamed("busy"));
  expectLaidOut("verdict waiting");
  shoot("phone-verdict-waiting");
  // It fails: said in Thai, with a retry.
  server.releaseHung();
  ok("until สรุปผลเบอร์นี้ไม่สำเร็จ กรุณาลองใหม่อีกครั้ง 30");
  EXPECT_FALSE(showsNamed("busy"));
  ok("frames 30");
  expectLaidOut("verdict failed");
  // (The retry below it, and what it sends, are the number screens' unit test.)
  shoot("phone-verdict-retry");
  EXPECT_EQ(app_->quit(), 0);
}

TEST_F(PhoneE2ETest, ThePredictionShowsItWaitsAndAFailedOneCanBeAskedAgain) {
  apitest::TestServer server;
  const apitest::Reply& lateFailure = kLateFailure;
  startScripted(server);
  server.reply("/api/AvailableClipList2", apitest::Reply::json(R"({"texts":[{"id":1,"name":"วันเสาร์"}]})"));
  server.reply("/api/ClipText2", lateFailure);
  tapNamed("choice2");
  ok("screen ml_main 30");
  untilNamedText("clipname");
  tapNamed("disc");
  ok("wait 0.6");
  EXPECT_TRUE(showsNamed("busy"));
  expectLaidOut("prediction waiting");
  shoot("phone-prediction-waiting");
  server.releaseHung();
  ok("until โหลดคำทำนายไม่สำเร็จ กรุณาลองใหม่อีกครั้ง 30");
  expectLaidOut("prediction failed");
  shoot("phone-prediction-retry");
  server.reply("/api/ClipText2", apitest::Reply::json(R"({"text":"ดวงดีมาก"})"));
  tapNamed("retry");
  ok("until ดวงดีมาก 30");
  EXPECT_FALSE(showsNamed("retry"));
  EXPECT_EQ(app_->quit(), 0);
}

}  // namespace
