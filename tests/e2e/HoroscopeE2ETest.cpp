// The daily horoscope in the app's own binary, headless through its script mode: the three readings
// against the reference service, and the failures against a scripted service.

#include "AppDriver.h"
#include "Subprocess.h"
#include "TestServer.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using apitest::Reply;
using nlohmann::json;

// Where the hub's three horoscope cards and the wheel's parts are, in stage points.
constexpr int kHubCardY[] = {0, 590, 780, 970};  // by fid
const char* const kDisc = "tap 360 634";
const char* const kClose = "tap 360 1215";
const char* const kShare = "tap 250 1070";
const char* const kHistory = "tap 200 1150";
const char* const kConfirm = "tap 360 625";

// The wheel icon i while the first one is selected (the slot geometry of the screen).
std::string tapIcon(int i, int icons) {
  const double a = (90.0 + i * 360.0 / icons) * std::numbers::pi / 180.0;
  return "tap " + std::to_string(static_cast<int>(std::lround(360 + std::cos(a) * 270))) + " " +
         std::to_string(static_cast<int>(std::lround(634 + std::sin(a) * 270)));
}

// The texts of every object of a class in a dumped tree.
void textsOf(const json& node, const std::string& cls, bool inside, std::vector<std::string>& out) {
  const bool here = inside || node.value("class", "") == cls;
  if (here && node.contains("text")) out.push_back(node["text"].get<std::string>());
  if (node.contains("children"))
    for (const auto& child : node["children"]) textsOf(child, cls, here, out);
}

class HoroscopeE2E : public e2e::E2EFixture {
 protected:
  ~HoroscopeE2E() override { app_.reset(); }

  void startApp(const std::string& host) { app_ = std::make_unique<e2e::App>(host, dir_); }
  std::string run(const std::string& command) { return app_->run(command); }
  void ok(const std::string& command) { app_->ok(command); }
  json dump() { return app_->dump(); }
  // The texts shown now inside objects of a class.
  std::vector<std::string> shownIn(const std::string& cls) {
    std::vector<std::string> texts;
    const json d = dump();
    if (d.contains("tree")) textsOf(d["tree"], cls, false, texts);
    return texts;
  }
  bool shows(const std::string& cls, const std::string& text) {
    for (const std::string& t : shownIn(cls))
      if (t.find(text) != std::string::npos) return true;
    return false;
  }
  int quit() { return app_->quit(); }
  std::string appLog() const { return app_->log(); }

  std::unique_ptr<e2e::App> app_;
};

// What the reference service says, asked directly.
class Reference {
 public:
  explicit Reference(const std::string& host) : client_(host) {
    token_ = post("VerifyAccount", {{"MemberId", "0"}, {"UDID", "356938035643809"}}).value("Token", "");
  }
  json post(const std::string& endpoint, json body) {
    if (!token_.empty()) body["token"] = token_;
    auto res = client_.Post("/api/" + endpoint, body.dump(), "application/json");
    EXPECT_TRUE(res && res->status == 200) << endpoint;
    return res ? json::parse(res->body, nullptr, false) : json();
  }
  json clips(int fid) { return post("AvailableClipList2", {{"fid", fid}})["texts"]; }
  std::string text(int fid, const json& clipId, int seq) {
    return post("ClipText2", {{"fid", fid}, {"clipId", clipId}, {"seq", seq}}).value("text", "");
  }

 private:
  httplib::Client client_;
  std::string token_;
};

TEST_F(HoroscopeE2E, EachReadingShowsItsSignsTextAndTheHistoryLeadsBackToAnEarlierClip) {
  const std::string host = startService();
  Reference service(host);
  startApp(host);
  ok("screen chooseastro 30");

  struct Walk {
    int fid, icons, sign;
  };
  for (const Walk w : {Walk{1, 12, 3}, Walk{2, 7, 2}, Walk{3, 7, 5}}) {
    SCOPED_TRACE("fid " + std::to_string(w.fid));
    const json clips = service.clips(w.fid);
    ASSERT_GE(clips.size(), 3u);
    const int seq = w.sign + 1;

    ok("tap 360 " + std::to_string(kHubCardY[w.fid]));
    ok("screen ml_main 30");
    ok("until " + clips[0]["name"].get<std::string>() + " 30");
    ok(tapIcon(w.sign, w.icons));
    ok("wait 0.6");
    ok(kDisc);
    const std::string first = service.text(w.fid, clips[0]["id"], seq);
    ASSERT_FALSE(first.empty());
    ok("until " + first.substr(0, first.find('\n')) + " 30");
    EXPECT_TRUE(shows("ML_PredictItem", first));
    EXPECT_TRUE(shows("ML_PredictItem", "บนเฟซบุ"));
    EXPECT_TRUE(shows("ML_PredictItem", "คำทำนายประจำวัน"));  // the title on its plate
    ok("wait 0.6");
    if (w.fid == 1) {
      // The share button where it shows, over the close button: it asks first; back answers no and
      // leaves the reading open.
      ok(kShare);
      ok("until คุณต้องการแชร์บนเฟซบุ๊กไหม 10");
      ok("key back");
      ok("wait 0.6");
      EXPECT_TRUE(shows("ML_PredictItem", first));
    }
    ok(kClose);
    ok("wait 0.6");
    EXPECT_TRUE(shownIn("ML_PredictItem").empty());

    ok(kHistory);
    ok("screen ml_history 30");
    ok("until " + clips[2]["name"].get<std::string>() + " 10");
    ok("tap 360 680");  // the third entry
    ok("screen ml_main 30");
    const std::string third = service.text(w.fid, clips[2]["id"], seq);
    ASSERT_NE(third, first);
    ok("until " + third.substr(0, third.find('\n')) + " 30");
    EXPECT_TRUE(shows("ML_PredictItem", third));  // opened by itself, for the same sign
    EXPECT_TRUE(shows("ML_MainScreen", clips[2]["name"].get<std::string>()));
    ok("wait 0.6");
    ok(kClose);
    ok("wait 0.6");

    // The sign and the clip stayed: the disc reads the third clip for the same sign again.
    ok(kDisc);
    ok("until " + third.substr(0, third.find('\n')) + " 30");
    ok("wait 0.6");
    ok(kClose);
    ok("wait 0.6");
    ok("key back");
    ok("screen chooseastro 30");
  }
  ok("shot hub");
  EXPECT_EQ(quit(), 0);
}

TEST_F(HoroscopeE2E, FailuresAreToldAndALateTextIsNeverShown) {
  apitest::TestServer server;
  server.reply("/api/VerifyAccount", Reply::json(R"({"Token":"tok","version":"110"})"));
  server.reply("/api/notification", Reply::json(R"({"notify":[]})"));
  server.reply("/api/banner", Reply::json(R"({"image_url":null})"));
  server.reply("/api/RegisterStep1", Reply::json(R"({"memberid":"7","zodiac":"มะเมีย"})"));
  server.reply("/api/RegisterStep2", Reply::json(R"({"zodiac":"มังกร"})"));
  server.reply("/api/AvailableClipList2", Reply::withStatus(500));
  startApp(server.url());
  ok("screen chooseastro 30");

  // The clip list fails: the message, and its confirm leads to the hub.
  ok("tap 360 590");
  ok("screen ml_main 30");
  ok("until ไม่สามารถเชื่อมต่อระบบ 30");
  ok(kConfirm);
  ok("screen chooseastro 30");

  // The prediction fails: said so, with a retry.
  server.reply("/api/AvailableClipList2", Reply::json(R"({"texts":[{"id":11,"name":"วันนี้"}]})"));
  server.reply("/api/ClipText2", Reply::withStatus(500));
  ok("tap 360 780");
  ok("screen ml_main 30");
  ok("until วันนี้ 30");
  ok(kDisc);
  ok("until โหลดคำทำนายไม่สำเร็จ กรุณาลองใหม่อีกครั้ง 30");
  ok("wait 0.6");
  ok(kClose);
  ok("wait 0.6");

  // Closed while pending: the text that comes afterwards is never shown.
  server.reply("/api/ClipText2", Reply::held(R"({"text":"ข้อความมาช้า"})"));
  const std::size_t asked = server.count("/api/ClipText2");
  ok(kDisc);
  for (int i = 0; i < 300 && server.count("/api/ClipText2") == asked; ++i) ok("frames 1");
  ASSERT_EQ(server.count("/api/ClipText2"), asked + 1);
  ok("wait 0.6");
  ok(kClose);
  ok("wait 0.6");
  server.reply("/api/ClipText2", Reply::json(R"({"text":"ทันเวลา"})"));
  server.releaseHung();
  ok("wait 1");
  ok(kDisc);
  EXPECT_FALSE(shows("ML_PredictItem", "ข้อความมาช้า"));
  ok("until ทันเวลา 30");
  EXPECT_FALSE(shows("ML_PredictItem", "ข้อความมาช้า"));
  EXPECT_EQ(quit(), 0);
}

}  // namespace
