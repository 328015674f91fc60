/*
 * Builds the app's surroundings for a test and drives them by hand. The AppTest constructor
 * installs desktop services with virtual time, a fresh stage and the pop-up manager's hooks, and
 * the destructor takes the global state down again so that the next test starts clean. Tests move
 * time through frame(), on which frames(), seconds(), runUntil() and tap() are built. HubTest adds
 * a scripted server and brings the real main object up to its hub screen.
 */
#include "AppTestSupport.h"

#include "SoravaHoroMain.h"
#include "component/MessageBoxItem.h"
#include "core/Log.h"
#include "engine/AssetStore.h"
#include "engine/TextField.h"
#include "imei/Deviceimei.h"
#include "mainscreen/ChooseAstroScreen.h"
#include "manager/AnimPopUpManager.h"
#include "manager/DataManager.h"
#include "manager/SoravaHoroAM.h"
#include "platform/Services.h"
#include "toolkit/Theme.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace apptest {

AppTest::AppTest() {
  static int counter = 0;
  // The process id keeps test programs running side by side apart, and the counter does the same
  // for tests within one process. A folder left by an earlier process with the same id is removed
  // first.
  dir_ = std::filesystem::temp_directory_path() /
         ("soravahoro-apptest-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
  std::filesystem::remove_all(dir_);
  std::filesystem::create_directories(dir_);
  core::setDebugSink([this](std::string_view line) { log_.emplace_back(line); });

  platform::desktop::DesktopOptions options;
  options.dataDir = dir_;
  options.virtualTime = true;
  options.headless = true;
  options.storeLink = "https://example.invalid/store";
  options.http.connectTimeout = std::chrono::milliseconds(2000);
  options.http.stallTimeout = std::chrono::seconds(1);
  options.videoModule = SH_VIDEO_MODULE;
  services_ = std::make_unique<platform::desktop::DesktopServices>(options);
  services_->install();
  // Nothing answers here, unless a test points the app at a server of its own.
  DataManager::HOST = "http://127.0.0.1:9";

  // Registered once per process, since the function-local static outlives the single test.
  static const bool fonts = [] {
    engine::Fonts::registerFamily(SoravaHoroMain::DB_OZONE_X_FONT, SH_ASSETS_DIR "/fonts/Waree.ttf",
                                  SH_ASSETS_DIR "/fonts/Waree-Bold.ttf");
    engine::Fonts::registerFamily(SoravaHoroMain::DB_OZONE_XBold_FONT, SH_ASSETS_DIR "/fonts/Waree-Bold.ttf");
    return true;
  }();
  (void)fonts;
  stage_ = std::make_shared<engine::Stage>(720, 1280);
  AnimPopUpManager::attachStage(stage_.get());
  AnimPopUpManager::setMessageBoxFactory(&MessageBoxItem::make);
}

AppTest::~AppTest() {
  // The debug output helps to read a failure.
  if (HasFailure())
    for (const std::string& line : log_) std::fprintf(stderr, "[debug] %s\n", line.c_str());
  // Order matters here: the pop-up manager holds a raw pointer to the stage, so it is shut down
  // while the stage still exists, and the stage is emptied before the managers behind its screens
  // are reset.
  AnimPopUpManager::shutdown();
  stage_->removeChildren(true);
  stage_.reset();
  toolkit::Theme::setCurrent(nullptr);
  SoravaHoroAM::shutdown();
  DataManager::resetForTesting();
  ChooseAstroScreen::resetForTesting();
  Deviceimei::resetForTesting();
  DataManager::TRACKER.reset();
  // The global set is blanked before the services object it was installed from is destroyed.
  platform::installServices(platform::Services{});
  services_.reset();
  // The sink captures this and writes to log_, so it must be gone before the members are
  // destroyed.
  core::setDebugSink(nullptr);
  // With an error code remove_all() reports failure instead of throwing, which in a destructor
  // would end the process.
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

engine::TexturePtr AppTest::makeTexture(int width, int height) {
  core::Bitmap bitmap;
  bitmap.width = width;
  bitmap.height = height;
  // Four bytes per pixel, all 0xFF: opaque white. The cast comes first so that the product is
  // computed in size_t, not int.
  bitmap.pixels.assign(static_cast<std::size_t>(width) * height * 4, 0xFF);
  return engine::Texture::fromBitmap(gpu_, bitmap);
}

void AppTest::trustOnly(const std::string& caFile) {
  // Copied, because the reset below destroys the object that owns these options.
  platform::desktop::DesktopOptions options = services_->options();
  options.http.caFile = caFile;
  services_.reset();
  services_ = std::make_unique<platform::desktop::DesktopServices>(options);
  services_->install();
}

void AppTest::useGeneratedAssets() {
  useAssets(SH_ASSETS_DIR);
}

void AppTest::useAssets(const std::string& folder) {
  assets_ = std::make_unique<engine::AssetStore>(gpu_, folder);
  SoravaHoroAM::setEnvironment(assets_.get());
}

void AppTest::pinDate(int year, int month, int day, int hour, int minute) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  // Negative lets mktime() work out whether daylight saving applies on that date.
  tm.tm_isdst = -1;
  const auto at = std::chrono::system_clock::from_time_t(std::mktime(&tm));
  core::ManualClock* clock = services_->manualClock();
  // Virtual time already elapsed is subtracted, so the clock reads the asked time now: 12:00
  // pinned after 5000 ms gives a start of 11:59:55.
  clock->setWallStart(at - std::chrono::duration_cast<std::chrono::system_clock::duration>(
                               std::chrono::duration<double, std::milli>(clock->nowMs())));
}

void AppTest::frame(double dt) {
  // The clock moves first, so services pumped in this frame see the new time. It counts
  // milliseconds, the stage seconds.
  services_->manualClock()->advance(dt * 1000);
  platform::pumpServices();
  if (assets_) assets_->update();
  stage_->advanceTime(dt);
}

void AppTest::frames(int n, double dt) {
  for (int i = 0; i < n; ++i) frame(dt);
}

void AppTest::seconds(double s, double dt) {
  // Rounded rather than cut off, as a quotient just below a whole number would lose a frame: 0.2 s
  // at 1/60 is 12 frames.
  frames(static_cast<int>(std::lround(s / dt)), dt);
}

bool AppTest::runUntil(const std::function<bool()>& done, int maxFrames) {
  for (int i = 0; i < maxFrames; ++i) {
    if (done()) return true;
    // Network and decoder work in real time while frames take almost none; without these waits
    // maxFrames could run out before an answer arrives.
    if (services_->http().activeCount() > 0) services_->http().waitForActivity(5);
    if (assets_ && assets_->isLoading()) assets_->waitForDecoded(50);
    frame();
  }
  return done();
}

void AppTest::tap(float x, float y, int id) {
  press(x, y, id);
  // A frame between press and release lets the stage process them as separate steps.
  frame();
  release(x, y, id);
  frame();
}

void AppTest::tapOn(engine::DisplayObject* object) {
  ASSERT_NE(object, nullptr);
  const engine::Rect r = object->bounds(nullptr);
  tap(r.x + r.width / 2, r.y + r.height / 2);
}

bool AppTest::logged(const std::string& text) const {
  return std::any_of(log_.begin(), log_.end(),
                     [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

void HubTest::startToHub() {
  // Host and replies are set before the main object exists, so its first requests already reach
  // the scripted server.
  DataManager::HOST = server.url();
  server.reply("/api/VerifyAccount", apitest::Reply::json(R"({"Token":"t1","version":"110"})"));
  server.reply("/api/notification", apitest::Reply::json(R"({"notify":[]})"));
  server.reply("/api/banner", apitest::Reply::json(R"({"image_url":null})"));
  useGeneratedAssets();
  main = engine::make<SoravaHoroMain>();
  stage_->addChild(main);
  ASSERT_TRUE(runUntil([&] { return main->started() && settledOn("chooseastro"); }));
}

bool HubTest::settledOn(const std::string& id) {
  // The id alone is not enough: the screen must also have finished its transition.
  return main->navigator()->activeScreenId() == id && !main->navigator()->isTransitionActive();
}

std::string HubTest::message() const {
  PopUpMessageBox* box = AnimPopUpManager::msg_popup();
  return box ? box->text() : std::string();
}

}  // namespace apptest
