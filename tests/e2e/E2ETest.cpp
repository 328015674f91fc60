// The app's own binary, headless, driven through its script mode: against the reference reading service
// for the walk through a reading, and against a scripted service for the failures.

#include "AppDriver.h"
#include "Subprocess.h"
#include "TestServer.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using apitest::Reply;

using e2e::App;
using e2e::findClass;

class E2ETest : public e2e::E2EFixture {
 protected:
  int members() const {
    sqlite3* db = nullptr;
    int count = -1;
    if (sqlite3_open_v2((dir_ / "service.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
      // The running service may hold the database for a moment (a write, a checkpoint): wait for it.
      sqlite3_busy_timeout(db, 10000);
      sqlite3_stmt* st = nullptr;
      if (sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM members", -1, &st, nullptr) == SQLITE_OK &&
          sqlite3_step(st) == SQLITE_ROW)
        count = sqlite3_column_int(st, 0);
      else
        ADD_FAILURE() << "cannot read the service's members: " << sqlite3_errmsg(db);
      sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return count;
  }
  // The scripted service's usual answers.
  void answerNormally(apitest::TestServer& server) {
    server.reply("/api/VerifyAccount", Reply::json(R"({"Token":"tok","version":"110"})"));
    server.reply("/api/notification", Reply::json(R"({"notify":[]})"));
    server.reply("/api/banner", Reply::json(R"({"image_url":null})"));
    server.reply("/api/RegisterStep1", Reply::json(R"({"memberid":"7","zodiac":"มะเมีย"})"));
    server.reply("/api/RegisterStep2", Reply::json(R"({"zodiac":"มังกร"})"));
    server.reply("/api/CheckNumberGrade", Reply::json(R"({"message":"ดีมาก"})"));
  }
  // From the hub to the reading of a number.
  void readNumber(App& app, const std::string& number) {
    app.ok("screen chooseastro 30");
    app.ok("tap 360 400");
    app.ok("screen brc_main 30");
    app.ok("tap 360 658");
    app.ok("type " + number);
    app.ok("tap 360 810");
    app.ok("screen brc_predict 30");
  }
};

TEST_F(E2ETest, FirstStartToANumberReadingAndBackToTheNightSky) {
  const std::string host = startService();
  App app(host, dir_);
  app.ok("screen initial 30");
  app.ok("screen chooseastro 30");
  app.ok("tap 360 400");
  EXPECT_TRUE(app.texts().count("กรุณารอสักครู่ ..."));  // the silent registration
  app.ok("screen brc_main 30");
  EXPECT_EQ(members(), 1);
  app.ok("tap 360 658");
  app.ok("type 0812345678");
  app.ok("tap 360 810");
  app.ok("screen brc_predict 30");
  app.ok("shot reading");

  const std::set<std::string> page = app.scrollThrough("แชร์บนเฟซบุ๊ก");
  for (int k = 1; k <= 6; ++k) EXPECT_TRUE(page.count("คำทำนายคู่ที่ " + std::to_string(k) + "-")) << k;
  for (const char* pair : {"23", "34", "45", "56", "67", "78"}) EXPECT_TRUE(page.count(pair)) << pair;
  EXPECT_FALSE(page.count("คำทำนายคู่ที่ 7-"));
  EXPECT_TRUE(page.count("สรุปว่าเบอร์นี้"));
  EXPECT_TRUE(page.count("แชร์บนเฟซบุ๊ก"));
  EXPECT_TRUE(page.count("ออกแบบเบอร์"));

  app.ok("key back");
  app.ok("screen brc_main 30");
  EXPECT_TRUE(app.texts().count("0812345678"));
  app.ok("key back");
  app.ok("screen chooseastro 30");
  app.ok("wait 0.5");
  // The night look: the town is back in the background.
  nlohmann::json d = app.dump();
  const nlohmann::json* night = findClass(d["tree"], "BG_Midnight");
  ASSERT_NE(night, nullptr);
  bool town = false;
  for (const auto& layer : (*night)["children"]) town |= layer["bounds"][1] == 864;
  EXPECT_TRUE(town);
  EXPECT_EQ(app.quit(), 0);
}

// psql's one-value answer to a statement, "" on failure.
std::string psql(const std::string& address, const std::string& statement) {
  const std::string command = "psql -X -q -t -A -v ON_ERROR_STOP=1 -d '" + address +
                              "' -c \"SET client_min_messages = warning; " + statement + "\" 2>&1";
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buf[256];
    while (std::fgets(buf, sizeof buf, pipe)) out += buf;
    if (::pclose(pipe) != 0) return "";
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

// Two service instances on one PostgreSQL database, as behind a load balancer: the app registers
// through one and, at its next start, is known to the other, which reads its number as the first did.
// Runs when the test command's throw-away PostgreSQL server is there (the pg.* entry), else skips.
TEST_F(E2ETest, TwoInstancesOnOneDatabaseServeTheAppInterchangeably) {
  std::string base;
  if (const char* file = std::getenv("SORAVAHORO_TEST_PG_FILE"); file && *file) {
    std::ifstream in(file);
    std::getline(in, base);
  }
  if (base.empty()) GTEST_SKIP() << "no PostgreSQL server for the tests";
  const std::string schema = "e2e" + std::to_string(::getpid());
  ASSERT_EQ(psql(base, "DROP SCHEMA IF EXISTS " + schema + " CASCADE; CREATE SCHEMA " + schema), "");
  const std::string db =
      base + (base.find('?') == std::string::npos ? "?" : "&") + "options=-csearch_path%3D" + schema;
  auto instance = [&](const std::string& name) {
    auto p = std::make_unique<e2e::Subprocess>(SH_SERVICE_PATH,
                                               std::vector<std::string>{"--port", "0", "--db", db, "--quiet"},
                                               (dir_ / (name + ".log")).string());
    std::string line;
    EXPECT_TRUE(p->readLine(line));
    const std::string prefix = "listening on ";
    EXPECT_EQ(line.rfind(prefix, 0), 0u) << line;
    return std::make_pair(std::move(p), line.substr(prefix.size()));
  };
  auto [a, hostA] = instance("service-a");
  auto [b, hostB] = instance("service-b");
  ASSERT_NE(hostA, hostB);

  std::set<std::string> firstPage, secondPage;
  {
    App app(hostA, dir_);
    app.ok("screen chooseastro 30");
    app.ok("tap 360 400");
    EXPECT_TRUE(app.texts().count("กรุณารอสักครู่ ..."));  // registered through instance A
    app.ok("screen brc_main 30");
    app.ok("tap 360 658");
    app.ok("type 0812345678");
    app.ok("tap 360 810");
    app.ok("screen brc_predict 30");
    firstPage = app.scrollThrough("แชร์บนเฟซบุ๊ก");
    EXPECT_EQ(app.quit(), 0);
  }
  {
    App app(hostB, dir_);
    app.ok("screen chooseastro 30");
    app.ok("tap 360 400");
    EXPECT_FALSE(app.texts().count("กรุณารอสักครู\uF70A ..."));  // known to instance B: no second registration
    app.ok("screen brc_main 30");
    app.ok("tap 360 658");
    app.ok("type 0812345678");
    app.ok("tap 360 810");
    app.ok("screen brc_predict 30");
    secondPage = app.scrollThrough("แชร์บนเฟซบุ๊ก");
    EXPECT_EQ(app.quit(), 0);
  }
  EXPECT_TRUE(firstPage.count("สรุปว่าเบอร์นี้"));
  EXPECT_EQ(firstPage, secondPage);  // the same verdict from either instance
  EXPECT_EQ(psql(base, "SELECT COUNT(*) FROM " + schema + ".members"), "1");
  a.reset();
  b.reset();
  psql(base, "DROP SCHEMA IF EXISTS " + schema + " CASCADE");
}

TEST_F(E2ETest, SecondStartSkipsTheRegistration) {
  const std::string host = startService();
  {
    App first(host, dir_);
    first.ok("screen chooseastro 30");
    first.ok("tap 360 400");
    first.ok("screen brc_main 30");
    EXPECT_EQ(first.quit(), 0);
  }
  App second(host, dir_);
  second.ok("screen chooseastro 30");
  second.ok("tap 360 400");
  EXPECT_FALSE(second.texts().count("กรุณารอสักครู\uF70A ..."));
  second.ok("screen brc_main 30");
  EXPECT_EQ(members(), 1);
  EXPECT_EQ(second.quit(), 0);
}

TEST_F(E2ETest, UnreachableServiceShowsTheMessageAndConfirmExits) {
  apitest::RefusingPort nobody;
  App app(nobody.url(), dir_);
  app.ok("until ไม่สามารถเชื่อมต่อระบบ 30");
  app.ok("tap 360 625");
  EXPECT_EQ(app.run("frames 2"), "(the app ended)");  // confirming ended the app by itself
  EXPECT_EQ(app.wait(), 0);
}

TEST_F(E2ETest, AnotherVersionAsksForTheUpdate) {
  apitest::TestServer server;
  answerNormally(server);
  server.reply("/api/VerifyAccount", Reply::json(R"({"Token":"tok","version":"111"})"));
  App app(server.url(), dir_);
  app.ok("until กรุณาอัปเดตเวอร์ชัน 30");
  app.ok("wait 1");
  EXPECT_EQ(app.dump().value("screen", ""), "initial");
  EXPECT_EQ(server.count("/api/notification"), 0u);
  EXPECT_EQ(app.quit(), 0);
}

TEST_F(E2ETest, FailedRegistrationIsTold) {
  apitest::TestServer server;
  answerNormally(server);
  server.reply("/api/RegisterStep1", Reply::json(R"({"memberid":""})"));
  App app(server.url(), dir_);
  app.ok("screen chooseastro 30");
  app.ok("tap 360 400");
  app.ok("until ลงทะเบียนไม่สำเร็จ กรุณาลองใหม่อีกครั้ง 30");
  EXPECT_EQ(app.quit(), 0);
}

TEST_F(E2ETest, FailedVerdictLeavesThePairsAndTheFooter) {
  apitest::TestServer server;
  answerNormally(server);
  server.reply("/api/CheckNumberGrade", Reply::withStatus(500));
  App app(server.url(), dir_);
  readNumber(app, "0812345678");
  const std::set<std::string> page = app.scrollThrough("แชร์บนเฟซบุ๊ก");
  EXPECT_TRUE(page.count("คำทำนายคู่ที่ 6-"));
  EXPECT_TRUE(page.count("แชร์บนเฟซบุ๊ก"));
  EXPECT_FALSE(page.count("สรุปว่าเบอร์นี้"));
  EXPECT_EQ(app.quit(), 0);
}

}  // namespace
