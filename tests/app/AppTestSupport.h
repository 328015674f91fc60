#pragma once
// The app without a window: desktop services on a scratch folder with virtual time, a stage whose
// textures come from the null GPU back end, the generated assets of the build, and input fed at the
// stage's touch API in stage coordinates. Time advances only when a test runs frames.

#include "SoravaHoroMain.h"
#include "TestServer.h"
#include "engine/AssetStore.h"
#include "engine/Gpu.h"
#include "engine/Stage.h"
#include "engine/Texture.h"
#include "platform/desktop/DesktopServices.h"
#include "toolkit/ScreenNavigator.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace apptest {

class AppTest : public ::testing::Test {
 protected:
  AppTest();
  ~AppTest() override;

  // A plain texture of its own.
  engine::TexturePtr makeTexture(int width, int height);
  // The asset manager on the build's generated pictures and the null GPU.
  void useGeneratedAssets();
  // The same on the pictures of another installation folder.
  void useAssets(const std::string& folder);
  // The platform services made anew, their HTTP client trusting only the authorities in caFile (before the
  // app starts).
  void trustOnly(const std::string& caFile);

  // One frame of the app's loop: network, social, timers, the asset store's uploads, then the stage's
  // clock.
  void frame(double dt = 1.0 / 60);
  void frames(int n, double dt = 1.0 / 60);
  void seconds(double s, double dt = 1.0 / 60);
  // Runs frames until done() holds, waiting on the network and the picture decoder meanwhile; false
  // after maxFrames.
  bool runUntil(const std::function<bool()>& done, int maxFrames = 3000);

  // Pins the app's clock to a local date and time (dates shown and sent follow it).
  void pinDate(int year, int month, int day, int hour = 0, int minute = 0);
  void press(float x, float y, int id = 0) { stage_->touchBegan(id, x, y); }
  void move(float x, float y, int id = 0) { stage_->touchMoved(id, x, y); }
  void release(float x, float y, int id = 0) { stage_->touchEnded(id, x, y); }
  void tap(float x, float y, int id = 0);
  // A tap at the middle of an object on the stage.
  void tapOn(engine::DisplayObject* object);

  // Debug lines written since the test began.
  bool logged(const std::string& text) const;

  std::filesystem::path dir_;
  std::unique_ptr<platform::desktop::DesktopServices> services_;
  engine::NullGpu gpu_;
  // The engine's store, as the entry point hands it to the asset manager.
  std::unique_ptr<engine::AssetStore> assets_;
  std::shared_ptr<engine::Stage> stage_;
  std::vector<std::string> log_;
};

// The whole app against a scripted service on loopback, started and settled on the hub.
class HubTest : public AppTest {
 protected:
  // Answers the start-up requests as a working service does (a test may set other replies first), starts
  // the app on the generated assets and runs it to the hub.
  void startToHub();
  bool settledOn(const std::string& id);
  // A fresh screen under id (also when one is shown already); nullptr when it is no T.
  template <typename T>
  T* show(const std::string& id) {
    const toolkit::Screen* before = main->navigator()->activeScreen();
    main->onNextScreen(id);
    EXPECT_TRUE(runUntil([&] { return main->navigator()->activeScreen() != before && settledOn(id); })) << id;
    return dynamic_cast<T*>(main->navigator()->activeScreen());
  }
  // The text of the message box shown, "" for none.
  std::string message() const;

  apitest::TestServer server;
  std::shared_ptr<SoravaHoroMain> main;
};

}  // namespace apptest
