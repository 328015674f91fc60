// The number designer in the app's own binary, headless, reached by its screen id and driven through the
// script mode against the reference reading service.

#include "Subprocess.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

void collectTexts(const nlohmann::json& node, std::vector<std::string>& texts) {
  if (node.contains("text")) texts.push_back(node["text"].get<std::string>());
  if (node.contains("children"))
    for (const auto& child : node["children"]) collectTexts(child, texts);
}

class DesignerE2ETest : public ::testing::Test {
 protected:
  DesignerE2ETest() {
    dir_ = fs::temp_directory_path() / ("soravahoro-designer-e2e-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  ~DesignerE2ETest() override {
    app_.reset();
    service_.reset();
    std::error_code ignored;
    if (!HasFailure()) fs::remove_all(dir_, ignored);
  }

  void start() {
    service_ = std::make_unique<e2e::Subprocess>(
        SH_SERVICE_PATH,
        std::vector<std::string>{"--port", "0", "--db", (dir_ / "service.db").string(), "--quiet"},
        (dir_ / "service.log").string());
    std::string line;
    ASSERT_TRUE(service_->readLine(line));
    const std::string prefix = "listening on ";
    ASSERT_EQ(line.rfind(prefix, 0), 0u) << line;
    app_ = std::make_unique<e2e::Subprocess>(
        SH_APP_PATH,
        std::vector<std::string>{"--headless", "--host", line.substr(prefix.size()), "--data-dir",
                                 (dir_ / "app").string(), "--assets", SH_ASSETS_DIR, "--script", "-",
                                 "--shots", dir_.string()},
        (dir_ / "app.log").string());
  }
  std::string run(const std::string& command) {
    app_->send(command);
    std::string reply;
    if (!app_->readLine(reply)) reply = "(the app ended)";
    return reply;
  }
  void ok(const std::string& command) {
    const std::string reply = run(command);
    EXPECT_EQ(reply.rfind("ok", 0), 0u) << command << " -> " << reply << "\n" << log();
  }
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
  std::string log() const {
    std::ifstream f(dir_ / "app.log");
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
  }

  fs::path dir_;
  std::unique_ptr<e2e::Subprocess> service_;
  std::unique_ptr<e2e::Subprocess> app_;
};

TEST_F(DesignerE2ETest, DesignsNumbersFromWishesReachedByItsScreenId) {
  start();
  ok("screen chooseastro 30");
  ok("changescreen brc_wangber");
  ok("screen brc_wangber 30");
  // Love 60, money 40: the first and third inputs.
  ok("tap 560 408");
  ok("type 60");
  ok("tap 560 582");
  ok("type 40");
  ok("key enter");
  std::vector<std::string> now = texts();
  EXPECT_NE(std::find(now.begin(), now.end(), "คุณต้องการเบอร์ที่เน้นด้าน ?\nเหลือคะแนนที่ใส่ได้: 0"), now.end());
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
  app_->send("quit");
  std::string reply;
  app_->readLine(reply);
  EXPECT_EQ(app_->wait(), 0);
}

}  // namespace
