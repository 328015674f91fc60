// The daily reading shared as a picture from the app's own binary, headless, against a scripted service
// with fixed answers: the picture the desktop hands to the system, against its golden; and a picture that
// cannot be saved is told as a failure.

#include "AppDriver.h"
#include "TestServer.h"
#include "platform/PictureCodec.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace {

namespace fs = std::filesystem;
using apitest::Reply;
using nlohmann::json;

const char* const kClipName = "ดวงประจำวันศุกร์ที่ 25 ธันวาคม 2569";
const char* const kReading =
    "ช่วงนี้ดวงการงานของท่านเด่นขึ้น ผู้ใหญ่ให้การสนับสนุน มีโอกาสได้รับผิดชอบงานใหม่ที่ท้าทายความสามารถ\n"
    "การเงิน: มีรายรับเข้ามาสม่ำเสมอ ระวังการใช้จ่ายกับของฟุ่มเฟือย\n"
    "ความรัก: คนโสดมีโอกาสพบคนถูกใจจากที่ทำงาน คนมีคู่ควรใส่ใจความรู้สึกของอีกฝ่าย\n"
    "เลขมงคล: 24 42 สีมงคล: สีเขียว";

// Where an object named `name` is drawn, from the dump; the middle of it as a tap.
std::string tapNamed(const json& node, const std::string& name) {
  std::function<const json*(const json&)> find = [&](const json& n) -> const json* {
    const json* hit = n.value("name", "") == name ? &n : nullptr;
    if (n.contains("children"))
      for (const json& c : n["children"])
        if (const json* h = find(c)) hit = h;
    return hit;
  };
  const json* n = find(node);
  if (!n) return "tap 0 0";
  const auto& b = (*n)["bounds"];
  return "tap " + std::to_string(std::lround(b[0].get<double>() + b[2].get<double>() / 2)) + " " +
         std::to_string(std::lround(b[1].get<double>() + b[3].get<double>() / 2));
}

class ShareE2E : public e2e::E2EFixture {
 protected:
  ShareE2E() : e2e::E2EFixture("soravahoro-share-") {
    server_.reply("/api/VerifyAccount", Reply::json(R"({"Token":"tok","version":"110"})"));
    server_.reply("/api/notification", Reply::json(R"({"notify":[]})"));
    server_.reply("/api/banner", Reply::json(R"({"image_url":null})"));
    server_.reply("/api/RegisterStep1", Reply::json(R"({"memberid":"7","zodiac":"มะเมีย"})"));
    server_.reply("/api/RegisterStep2", Reply::json(R"({"zodiac":"มังกร"})"));
    server_.reply("/api/AvailableClipList2",
                  Reply::json(json{{"texts", json::array({{{"id", 11}, {"name", kClipName}}})}}.dump()));
    server_.reply("/api/ClipText2", Reply::json(json{{"text", kReading}}.dump()));
  }

  // The first reading's prediction of the Rat, open, and its picture share tapped.
  void sharePrediction(e2e::App& app) {
    app.ok("screen chooseastro 30");
    app.ok("tap 360 590");
    app.ok("screen ml_main 30");
    app.ok(std::string("until ") + kClipName + " 30");
    app.ok("tap 360 634");
    app.ok("until ช่วงนี้ดวงการงาน 30");
    app.ok("wait 0.6");
    app.ok(tapNamed(app.dump()["tree"], "sharepicture"));
    app.ok("frames 2");
  }

  apitest::TestServer server_;
};

// At most 0.5% of the pixels may differ by more than 24 in a channel: fonts and pictures are the app's
// own, and a Mesa version rounds a little differently.
void expectGolden(const fs::path& actualFile, const std::string& name) {
  core::Bitmap actual, expected;
  std::string error;
  ASSERT_TRUE(platform::decodePictureFile(actualFile.string(), actual, &error)) << error;
  const fs::path golden = fs::path(SH_E2E_GOLDEN_DIR) / (name + ".png");
  const char* update = std::getenv("SH_UPDATE_GOLDEN");
  if (update && std::string(update) == "1") {
    fs::copy_file(actualFile, golden, fs::copy_options::overwrite_existing);
    return;
  }
  ASSERT_TRUE(platform::decodePictureFile(golden.string(), expected, &error)) << error;
  ASSERT_EQ(actual.width, expected.width);
  ASSERT_EQ(actual.height, expected.height);
  std::size_t bad = 0;
  for (std::size_t i = 0; i + 3 < actual.pixels.size(); i += 4)
    for (int c = 0; c < 3; ++c)
      if (std::abs(int(actual.pixels[i + c]) - int(expected.pixels[i + c])) > 24) {
        ++bad;
        break;
      }
  const std::size_t total = actual.pixels.size() / 4;
  EXPECT_LE(bad * 200, total) << name << ": " << bad << " of " << total << " pixels differ from " << golden
                              << "; the picture shared is " << actualFile;
}

TEST_F(ShareE2E, TheReadingSharedAsAPictureIsSavedHandedOnAndMatchesItsGolden) {
  e2e::App app(server_.url(), dir_);
  sharePrediction(app);
  app.ok("until ส่งรูปคำทำนายแล้ว 10");
  const fs::path shared = dir_ / "app" / "shared" / "soravahoro-1-1.png";
  ASSERT_TRUE(fs::is_regular_file(shared));
  EXPECT_FALSE(fs::exists(shared.string() + ".part"));
  EXPECT_NE(app.log().find("browser: open file " + shared.string()), std::string::npos) << app.log();
  expectGolden(shared, "share-card");
  // The prediction pop-up stays under the message.
  app.ok("tap 360 625");
  app.ok("wait 0.6");
  EXPECT_TRUE(app.texts().count("Share on Facebook"));
  EXPECT_EQ(app.quit(), 0);
}

TEST_F(ShareE2E, APictureThatCannotBeSavedIsToldAsAFailure) {
  // A file where the share folder should be.
  fs::create_directories(dir_ / "app");
  std::ofstream(dir_ / "app" / "shared") << "in the way";
  e2e::App app(server_.url(), dir_);
  sharePrediction(app);
  app.ok("until ส่งรูปคำทำนายไม่สำเร็จ 10");
  EXPECT_EQ(app.log().find("browser: open file"), std::string::npos);
  EXPECT_EQ(app.quit(), 0);
}

}  // namespace
