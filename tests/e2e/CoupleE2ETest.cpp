// The couple match and the registration, driven through the app's binary headless: against the
// reference service (whose calendar decides the animals) and against a scripted service for failures.

#include "AppDriver.h"
#include "Subprocess.h"
#include "TestServer.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using apitest::Reply;

// Where the date picker's parts stand on the stage (a centred pop-up).
constexpr int kDayX = 230, kMonthX = 360, kYearX = 490, kMiddleRowY = 640;
constexpr int kSetX = 480, kSetY = 840;

bool hasClass(const nlohmann::json& node, const std::string& cls) {
  if (node.value("class", "") == cls) return true;
  if (node.contains("children"))
    for (const auto& child : node["children"])
      if (hasClass(child, cls)) return true;
  return false;
}

using e2e::App;

// Turns a picker column by whole rows (positive: to later values) with slow drags that rest before they
// are let go, so that the column settles on the row under the finger.
void turn(App& app, int x, int rows) {
  while (rows != 0) {
    const int step = std::clamp(rows, -8, 8);
    const int y = kMiddleRowY - 55 * step;
    app.ok("press " + std::to_string(x) + " " + std::to_string(kMiddleRowY));
    app.ok("frames 1");
    app.ok("move " + std::to_string(x) + " " + std::to_string(y));
    app.ok("wait 0.3");
    app.ok("release " + std::to_string(x) + " " + std::to_string(y));
    app.ok("wait 1.2");
    rows -= step;
  }
}

// The Buddhist-era year the picker starts on: the app's clock starts at the system's.
int thisBuddhistYear() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm.tm_year + 1900 + 543;
}

class CoupleE2ETest : public e2e::E2EFixture {
 protected:
  CoupleE2ETest() : E2EFixture("soravahoro-e2e-couple-") {}

  void answerNormally(apitest::TestServer& server) {
    server.reply("/api/VerifyAccount", Reply::json(R"({"Token":"tok","version":"110"})"));
    server.reply("/api/notification", Reply::json(R"({"notify":[]})"));
    server.reply("/api/banner", Reply::json(R"({"image_url":null})"));
    server.reply("/api/RegisterStep1", Reply::json(R"({"memberid":"7","zodiac":"มะเมีย"})"));
    server.reply("/api/RegisterStep2", Reply::json(R"({"zodiac":"ราศีเมษ"})"));
  }
  // The member profile as the app stored it.
  std::map<std::string, std::string> storedProfile() const {
    std::map<std::string, std::string> profile;
    for (const auto& entry : fs::recursive_directory_iterator(dir_ / "app")) {
      if (!entry.is_regular_file()) continue;
      sqlite3* db = nullptr;
      if (sqlite3_open_v2(entry.path().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT key, value FROM kv WHERE store = 'memberdata'", -1, &st,
                               nullptr) == SQLITE_OK) {
          while (sqlite3_step(st) == SQLITE_ROW) {
            const unsigned char* v = sqlite3_column_text(st, 1);
            profile[reinterpret_cast<const char*>(sqlite3_column_text(st, 0))] =
                v ? reinterpret_cast<const char*>(v) : "";
          }
        }
        sqlite3_finalize(st);
      }
      sqlite3_close(db);
    }
    return profile;
  }
  // Opens the picker from a field, picks day and month of 2567 BE (2024), and sets it. The picker starts
  // where it was left: dayFrom, monthFrom, yearFrom.
  void pick(App& app, int fieldY, int dayRows, int monthRows, int yearRows) {
    app.ok("tap 360 " + std::to_string(fieldY));
    app.ok("wait 0.8");
    turn(app, kDayX, dayRows);
    turn(app, kMonthX, monthRows);
    turn(app, kYearX, yearRows);
    app.ok("tap " + std::to_string(kSetX) + " " + std::to_string(kSetY));
    app.ok("wait 0.8");
  }
};

TEST_F(CoupleE2ETest, TwoDatesEitherSideOfAChineseNewYearToTheReadingAndBack) {
  const std::string host = startService();
  App app(host, dir_);
  app.ok("screen chooseastro 30");
  app.ok("tap 360 1160");
  app.ok("screen cp_main 30");
  app.ok("tap 360 840");
  EXPECT_TRUE(app.texts().count("กรุณากรอกข้อมูลให้ครบถ้วน"));
  app.ok("tap 360 625");
  app.ok("wait 0.3");

  // The Chinese New Year of 2024 fell on 10 February: the 9th is still the rabbit's year.
  pick(app, 450, 8, 1, 2567 - (thisBuddhistYear() - 30));
  pick(app, 680, 1, 0, 0);
  std::set<std::string> form = app.texts();
  EXPECT_TRUE(form.count("9 กุมภาพันธ์ 2567")) << app.dump().dump();
  EXPECT_TRUE(form.count("10 กุมภาพันธ์ 2567"));
  app.ok("shot couple-entry");

  app.ok("tap 360 840");
  bool circling = false;
  for (int i = 0; i < 200 && !circling; ++i) {
    app.ok("frames 2");
    nlohmann::json d = app.dump();
    circling = d.value("screen", "") == "cp_main" && hasClass(d["tree"], "CP_StellaLoad");
  }
  EXPECT_TRUE(circling);
  app.ok("screen cp_predict 30");
  app.ok("wait 0.5");
  std::set<std::string> reading = app.texts();
  EXPECT_TRUE(reading.count("คำทำนายของคุณคือ"));
  EXPECT_TRUE(reading.count("ปีเถาะ"));
  // Then the other partner, the pair and the three texts, further down the list.
  for (int i = 0; i < 6; ++i) {
    app.ok("drag 360 1100 360 500 0.3");
    app.ok("wait 0.8");
    std::set<std::string> now = app.texts();
    reading.insert(now.begin(), now.end());
  }
  int longTexts = 0;
  for (const std::string& t : reading) longTexts += t.size() > 90;
  EXPECT_GE(longTexts, 3);
  EXPECT_TRUE(reading.count("ปีมะโรง"));
  EXPECT_TRUE(hasClass(app.dump()["tree"], "CP_StellaLoad"));

  app.ok("tap 664 56");
  app.ok("wait 0.8");
  EXPECT_TRUE(hasClass(app.dump()["tree"], "CP_InfoItem"));
  // It says what the couple match does: its title on the plate, how to enter the dates, that it is fun.
  const std::set<std::string> info = app.texts();
  EXPECT_TRUE(info.count("ดูดวงคู่รัก"));
  bool told = false;
  for (const std::string& t : info)
    told = told || (t.find("วันเกิดของคนรัก") != std::string::npos && t.find("ทำนายดวงคู่") != std::string::npos &&
                    t.find("เพื่อความสนุก") != std::string::npos);
  EXPECT_TRUE(told);
  app.ok("tap 360 1215");
  app.ok("wait 0.8");
  EXPECT_FALSE(hasClass(app.dump()["tree"], "CP_InfoItem"));

  app.ok("key back");
  app.ok("screen cp_main 30");
  form = app.texts();
  EXPECT_FALSE(form.count("9 กุมภาพันธ์ 2567"));
  EXPECT_FALSE(form.count("10 กุมภาพันธ์ 2567"));
  app.ok("key back");
  app.ok("screen chooseastro 30");
  EXPECT_EQ(app.quit(), 0);
}

TEST_F(CoupleE2ETest, RegistrationThroughTheScriptCommandIsKeptAfterARestart) {
  const std::string host = startService();
  {
    App app(host, dir_);
    app.ok("screen chooseastro 30");
    app.ok("tap 360 1160");  // the couple reading is the one chosen
    app.ok("screen cp_main 30");
    app.ok("changescreen register");
    app.ok("screen register 30");
    app.ok("tap 360 478");
    app.ok("type สมหญิง รักดี");
    pick(app, 650, 4, 2, 2533 - (thisBuddhistYear() - 30));
    EXPECT_TRUE(app.texts().count("5 มีนาคม 2533"));
    app.ok("tap 360 840");
    app.ok("screen cp_main 30");
    EXPECT_EQ(app.quit(), 0);
  }
  {
    App again(host, dir_);
    again.ok("screen chooseastro 30");
    again.ok("tap 360 1160");
    EXPECT_FALSE(again.texts().count("กรุณารอสักครู\uF70A ..."));  // a member already
    again.ok("screen cp_main 30");
    EXPECT_EQ(again.quit(), 0);
  }
  const std::map<std::string, std::string> profile = storedProfile();
  auto value = [&](const std::string& key) {
    const auto it = profile.find(key);
    return it == profile.end() ? std::string() : it->second;
  };
  EXPECT_EQ(value("name"), "สมหญิง รักดี");
  EXPECT_EQ(value("timeofbirth"), "00:00");
  EXPECT_FALSE(value("zodiaca").empty());
  EXPECT_FALSE(value("zodiacb").empty());
  EXPECT_FALSE(value("memberid").empty());
  // The date as shown, in the fonts' form (February would carry a presentation form; March does not).
  EXPECT_EQ(value("dateofbirth"), "5 มีนาคม 2533");
}

TEST_F(CoupleE2ETest, FailedStellaAndRegistrationAreToldAndCanBeRetried) {
  apitest::TestServer server;
  answerNormally(server);
  server.reply("/api/CheckStella", Reply::withStatus(500));
  server.reply("/api/MatchStella", Reply::json(R"({"text1":"a","text2":"b","text3":"c"})"));
  App app(server.url(), dir_);
  app.ok("screen chooseastro 30");
  app.ok("tap 360 1160");
  app.ok("screen cp_main 30");
  pick(app, 450, 0, 0, 0);
  pick(app, 680, 1, 0, 0);
  app.ok("tap 360 840");
  app.ok("until ดูดวงคู่ไม่สำเร็จ กรุณาลองใหม่อีกครั้ง 30");
  app.ok("key back");  // the box's cancel: the form with its dates
  app.ok("wait 0.3");
  EXPECT_TRUE(app.texts().count("2 มกราคม " + std::to_string(thisBuddhistYear() - 30)));
  server.reply("/api/CheckStella", Reply::json(R"({"stella1":"1","stella2":"2"})"));
  app.ok("tap 360 840");
  app.ok("screen cp_predict 30");
  EXPECT_EQ(server.count("/api/CheckStella"), 2u);
  EXPECT_TRUE(app.texts().count("ปีฉลู"));

  server.reply("/api/RegisterStep1", Reply::json(R"({"memberid":""})"));
  app.ok("changescreen register");
  app.ok("screen register 30");
  app.ok("tap 360 478");
  app.ok("type Noi");
  pick(app, 650, 0, 0, 0);
  app.ok("tap 360 840");
  app.ok("until ลงทะเบียนไม่สำเร็จ กรุณาลองใหม่อีกครั้ง 30");
  app.ok("tap 360 625");
  app.ok("wait 0.3");
  std::set<std::string> form = app.texts();
  EXPECT_TRUE(form.count("Noi"));
  EXPECT_TRUE(form.count("1 มกราคม " + std::to_string(thisBuddhistYear() - 30)));
  server.reply("/api/RegisterStep1", Reply::json(R"({"memberid":"8","zodiac":"มะเมีย"})"));
  app.ok("tap 360 840");
  app.ok("screen cp_main 30");
  EXPECT_EQ(server.count("/api/RegisterStep2"), 2u);  // the hub's silent registration and this one
  EXPECT_NE(server.last("/api/RegisterStep1")
                .body.find("\"DOB\":\"" + std::to_string(thisBuddhistYear() - 30 - 543) + "-1-1T00:00:00\""),
            std::string::npos);
  EXPECT_EQ(app.quit(), 0);
}

}  // namespace
