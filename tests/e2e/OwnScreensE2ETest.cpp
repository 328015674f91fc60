// Pieces that no button of the flow reaches, in the app's own binary, headless, driven through the
// script mode: the number designer (by its screen id) against the reference reading service, and the
// clip video player (by the script's playvdo) on a clip made at test time.

#include "AppDriver.h"
#include "ClipMaker.h"
#include "Subprocess.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The names of every visible object of a dumped tree.
void collectNames(const nlohmann::json& node, std::set<std::string>& names) {
  if (node.contains("name")) names.insert(node["name"].get<std::string>());
  if (node.contains("children"))
    for (const auto& child : node["children"]) collectNames(child, names);
}

void collectTexts(const nlohmann::json& node, std::vector<std::string>& texts) {
  if (node.contains("text")) texts.push_back(node["text"].get<std::string>());
  if (node.contains("children"))
    for (const auto& child : node["children"]) collectTexts(child, texts);
}

class OwnScreensE2ETest : public e2e::E2EFixture {
 protected:
  OwnScreensE2ETest() : E2EFixture("soravahoro-own-e2e-") {}
  ~OwnScreensE2ETest() override { app_.reset(); }

  void start() {
    const std::string host = startService();
    ASSERT_FALSE(host.empty());
    app_ = std::make_unique<e2e::App>(host, dir_);
  }
  std::string run(const std::string& command) { return app_->run(command); }
  void ok(const std::string& command) { app_->ok(command); }
  std::vector<std::string> texts() {
    const std::string reply = run("dump");
    std::vector<std::string> all;
    if (reply.rfind("ok ", 0) != 0) {
      ADD_FAILURE() << "dump -> " << reply;
      return all;
    }
    const nlohmann::json d = nlohmann::json::parse(reply.substr(3));
    if (d.contains("tree")) collectTexts(d["tree"], all);
    return all;
  }
  std::set<std::string> names() {
    const std::string reply = run("dump");
    std::set<std::string> all;
    if (reply.rfind("ok ", 0) != 0) {
      ADD_FAILURE() << "dump -> " << reply;
      return all;
    }
    const nlohmann::json d = nlohmann::json::parse(reply.substr(3));
    if (d.contains("tree")) collectNames(d["tree"], all);
    return all;
  }
  std::string log() const { return app_->log(); }

  std::unique_ptr<e2e::App> app_;
};

TEST_F(OwnScreensE2ETest, DesignsNumbersFromWishesReachedByItsScreenId) {
  start();
  ok("screen chooseastro 30");
  ok("changescreen brc_wangber");
  ok("screen brc_wangber 30");
  // Love 60, money 40: the first and third inputs.
  ok("tap 560 242");
  ok("type 60");
  ok("tap 560 416");
  ok("type 40");
  ok("key enter");
  std::vector<std::string> now = texts();
  EXPECT_NE(std::find(now.begin(), now.end(), "คุณต้องการเบอร์ที่เน้นด้านใด\nเหลือคะแนนที่ใส่ได้: 0"), now.end());
  ok("tap 360 1180");
  ok("until เบอร์มือถือ 20");
  ok("wait 1");

  now = texts();
  const std::regex mobile("0[0-9]{9}");
  const auto numbers = std::count_if(now.begin(), now.end(),
                                     [&](const std::string& t) { return std::regex_match(t, mobile); });
  EXPECT_GE(numbers, 1) << log();
  EXPECT_NE(std::find(now.begin(), now.end(), "ปิด"), now.end());

  ok("tap 360 1180");
  ok("screen brc_main 30");
  EXPECT_EQ(app_->quit(), 0);
}

TEST_F(OwnScreensE2ETest, PlaysPausesResumesAndStopsAClip) {
  fs::create_directories(dir_ / "app" / "VDO");
  std::string error;
  ASSERT_TRUE(
      cliptest::makeClip((dir_ / "app" / "VDO" / "clip.flv").string(), {320, 180, 20, 10, true}, &error))
      << error;
  start();
  ok("screen chooseastro 30");
  ok("playvdo clip");
  ok("wait 0.5");
  ok("shot video");
  EXPECT_TRUE(fs::file_size(dir_ / "video.png") > 0);
  std::set<std::string> shown = names();
  EXPECT_TRUE(shown.count("video") && shown.count("surface"));
  EXPECT_FALSE(shown.count("play"));

  ok("tap 360 640");  // pauses
  ok("wait 1");
  shown = names();
  EXPECT_TRUE(shown.count("play") && shown.count("stop"));
  ok("shot video-paused");
  ok("tap 360 640");  // the play control: resumes
  EXPECT_FALSE(names().count("play"));
  ok("wait 3");  // to the end of the clip
  EXPECT_FALSE(names().count("video"));

  ok("playvdo clip");
  ok("wait 0.3");
  ok("tap 360 640");
  ok("tap 664 56");  // the stop control
  EXPECT_FALSE(names().count("video"));
  ok("playvdo ../clip");  // no paths: ends at once
  ok("wait 0.2");
  EXPECT_FALSE(names().count("video"));
  EXPECT_NE(log().find("refused the clip name"), std::string::npos);

  EXPECT_EQ(app_->quit(), 0);
}

}  // namespace
