// The entry object's own loop, as the desktop app runs it outside the script mode.

#include "SoravaHoro.h"
#include "SoravaHoroMain.h"
#include "TestServer.h"
#include "imei/Deviceimei.h"
#include "manager/AnimPopUpManager.h"
#include "manager/DataManager.h"
#include "manager/SoravaHoroAM.h"
#include "platform/Services.h"
#include "platform/desktop/DesktopServices.h"
#include "toolkit/ScreenNavigator.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>

namespace {

TEST(Entry, RunsTheRootItMadeUntilTheAppExits) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("soravahoro-entry-" + std::to_string(::getpid()));
  platform::desktop::DesktopOptions options;
  options.dataDir = dir;
  options.virtualTime = true;
  options.headless = true;
  platform::desktop::DesktopServices services(options);
  services.install();
  apitest::RefusingPort nobody;
  DataManager::HOST = nobody.url();

  engine::EngineOptions engineOptions;
  engineOptions.headless = true;
  engineOptions.virtualClock = services.manualClock();
  {
    SoravaHoro app({engineOptions, SH_ASSETS_DIR});
    app.startEngine();
    std::string shown;
    // Ends the loop after a minute whatever happened, so a fault fails rather than hangs (the frames
    // run on virtual time, the pictures load on wall-clock time).
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    std::function<void()> watch = [&] {
      SoravaHoroMain* root = app.main();
      if (root && root->navigator() && !root->navigator()->activeScreenId().empty()) {
        shown = root->navigator()->activeScreenId();
        services.app().exitApp();
        return;
      }
      if (std::chrono::steady_clock::now() > giveUp) services.app().exitApp();
      services.timers().setTimeout(100, watch);
    };
    services.timers().setTimeout(100, watch);
    EXPECT_EQ(app.run(), 0);
    EXPECT_EQ(shown, "initial");
    // One store of pictures in the process: the start-up pictures are in the engine's.
    EXPECT_EQ(SoravaHoroAM::store(), &app.engine().assets());
    EXPECT_NE(app.engine().assets().getTextureAtlas("soravahorotheme"), nullptr);
    SoravaHoroAM::shutdown();
    AnimPopUpManager::shutdown();
  }
  DataManager::resetForTesting();
  Deviceimei::resetForTesting();
  DataManager::TRACKER.reset();
  platform::installServices(platform::Services{});
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
}

}  // namespace
