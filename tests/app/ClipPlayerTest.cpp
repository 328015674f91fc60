// The clip video player, reached through DataManager as the app reaches it, on clips made at test time: the
// view on the stage, taps, "stop", the device's sleep, and the frames drawn on a real GPU turned the right
// way.

#include "AppTestSupport.h"
#include "ClipMaker.h"
#include "engine/Engine.h"
#include "engine/Image.h"
#include "manager/DataManager.h"
#include "platform/Services.h"
#include "player/ClipPlayer.h"

#include <fstream>
#include <numbers>

namespace {

using platform::desktop::FfmpegStream;

std::filesystem::path clipFolder(const std::filesystem::path& dataDir) {
  return dataDir / "VDO";
}

void makeClip(const std::filesystem::path& dataDir, const std::string& name, cliptest::ClipShape shape = {}) {
  std::filesystem::create_directories(clipFolder(dataDir));
  std::string error;
  ASSERT_TRUE(cliptest::makeClip((clipFolder(dataDir) / (name + ".flv")).string(), shape, &error)) << error;
}

class ClipPlayerTest : public apptest::AppTest {
 protected:
  void SetUp() override {
    player_ = std::make_unique<ClipPlayer>(stage_.get(), &gpu_);
    DataManager::setClipPlayer(player_.get());
    makeClip(dir_, "clip");
    makeClip(dir_, "other", {160, 90, 10, 10, true});
    stopListener = core().addEventListener(DataManager::kStopEvent, [this](core::Event&) {
      ++stops;
      stoppedWhileOpen = player().videoSurface != nullptr;
      if (onStop) onStop();
    });
  }
  void TearDown() override {
    core().removeEventListener(stopListener);
    core().StopVDO();
    DataManager::setClipPlayer(nullptr);
    player_.reset();
  }

  // Clips are opened and closed through the core, and "stop" comes from it; the state is the player's.
  static DataManager& core() { return DataManager::core(); }
  ClipPlayer& player() { return *player_; }
  bool keptAwake() { return services_->app().keepAwake(); }
  // Frames of the app; while a clip plays, each waits until its decoder has something (or has ended),
  // so virtual time never runs ahead of the decoding.
  void playFrames(int n) {
    for (int i = 0; i < n; ++i) {
      if (auto* s = dynamic_cast<FfmpegStream*>(player().stream.get()); s && player().isPlaying)
        s->waitDecoded(5000);
      frame();
    }
  }
  bool playUntil(const std::function<bool()>& done, int maxFrames = 2000) {
    for (int i = 0; i < maxFrames; ++i) {
      if (done()) return true;
      playFrames(1);
    }
    return done();
  }

  std::unique_ptr<ClipPlayer> player_;
  core::ListenerId stopListener = 0;
  int stops = 0;
  bool stoppedWhileOpen = false;
  std::function<void()> onStop;
};

TEST_F(ClipPlayerTest, PlaysTurnedAQuarterAboveEverythingAndStopsAtTheEnd) {
  core().PlayVDO("clip");
  ASSERT_NE(player().videoSurface, nullptr);
  ASSERT_NE(player().container, nullptr);
  EXPECT_EQ(player().container->parent(), stage_.get());
  EXPECT_FLOAT_EQ(player().container->x(), 720);
  EXPECT_FLOAT_EQ(player().container->rotation(), std::numbers::pi_v<float> / 2);
  const engine::Rect area = player().videoSurface->bounds(stage_.get());
  EXPECT_NEAR(area.x, 0, 0.01);
  EXPECT_NEAR(area.y, 0, 0.01);
  EXPECT_NEAR(area.width, 720, 0.01);
  EXPECT_NEAR(area.height, 1280, 0.01);
  EXPECT_TRUE(player().isPlaying);
  EXPECT_FALSE(player().playControl->visible());
  EXPECT_FALSE(player().stopControl->visible());
  EXPECT_TRUE(keptAwake());

  // Something joining the stage later (a pop-up) stays below the clip.
  stage_->addChild(engine::make<engine::Quad>(100.0f, 100.0f));
  ASSERT_TRUE(playUntil([&] { return player().framesShown > 0; }));
  EXPECT_EQ(stage_->getChildIndex(player().container.get()), stage_->numChildren() - 1);
  EXPECT_EQ(player().videoSurface->texture()->picture()->width(), 320);

  ASSERT_TRUE(playUntil([&] { return stops > 0; }));
  EXPECT_EQ(stops, 1);
  EXPECT_TRUE(stoppedWhileOpen);  // "stop" comes before the player closes
  EXPECT_EQ(player().framesShown, 10);
  EXPECT_EQ(player().videoSurface, nullptr);
  EXPECT_EQ(player().stream, nullptr);
  EXPECT_EQ(player().container->parent(), nullptr);
  // Sleep is allowed again ten seconds after the close.
  EXPECT_TRUE(keptAwake());
  EXPECT_NE(player().sleepTimer, 0u);
  seconds(9.9);
  EXPECT_TRUE(keptAwake());
  seconds(0.2);
  EXPECT_FALSE(keptAwake());
  EXPECT_EQ(player().sleepTimer, 0u);
  EXPECT_EQ(stops, 1);
}

TEST_F(ClipPlayerTest, TapPausesPlayResumesAndStopCloses) {
  core().PlayVDO("clip");
  ASSERT_TRUE(playUntil([&] { return player().framesShown >= 2; }));
  tap(360, 640);  // the middle of the video
  EXPECT_FALSE(player().isPlaying);
  EXPECT_EQ(player().stream->status(), platform::VideoStatus::Paused);
  EXPECT_TRUE(player().playControl->visible());
  EXPECT_TRUE(player().stopControl->visible());
  const int shown = player().framesShown;
  playFrames(120);
  EXPECT_EQ(player().framesShown, shown);  // paused

  tap(120, 300);  // elsewhere on the video: nothing changes
  EXPECT_FALSE(player().isPlaying);
  EXPECT_TRUE(player().playControl->visible());

  tap(360, 640);  // now on the play control: resumes, and the same tap does not pause again
  EXPECT_TRUE(player().isPlaying);
  EXPECT_EQ(player().stream->status(), platform::VideoStatus::Playing);
  EXPECT_FALSE(player().playControl->visible());
  EXPECT_FALSE(player().stopControl->visible());
  ASSERT_TRUE(playUntil([&] { return player().framesShown > shown; }));

  tap(360, 640);
  ASSERT_FALSE(player().isPlaying);
  // The stop control: near the top-right corner of the portrait stage.
  const engine::Rect stop = player().stopControl->bounds(stage_.get());
  EXPECT_GT(stop.x, 600);
  EXPECT_LT(stop.y, 120);
  tapOn(player().stopControl.get());
  EXPECT_EQ(stops, 1);
  EXPECT_TRUE(stoppedWhileOpen);
  EXPECT_EQ(player().videoSurface, nullptr);
  EXPECT_EQ(player().stream, nullptr);
}

TEST_F(ClipPlayerTest, MissingUnreadableAndRefusedClipsEndInStop) {
  std::ifstream in(clipFolder(dir_) / "other.flv", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::ofstream(clipFolder(dir_) / "cut.flv", std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  std::ofstream(clipFolder(dir_) / "notes.flv") << "not a video\n";
  std::ofstream(dir_ / "secret.flv") << "outside the clip folder\n";
  for (const char* name : {"missing", "notes", "cut", "../secret", "sub/clip", "..", "", "a\\b"}) {
    SCOPED_TRACE(name);
    stops = 0;
    core().PlayVDO(name);
    EXPECT_TRUE(keptAwake());
    ASSERT_TRUE(playUntil([&] { return stops > 0; }));
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(player().videoSurface, nullptr);
    EXPECT_EQ(player().container->parent(), nullptr);
  }
  EXPECT_TRUE(logged("refused the clip name \"../secret\""));
}

TEST_F(ClipPlayerTest, ASecondClipClosesTheFirstSilentlyAndSleepWaitsForTheLast) {
  services_->video().disconnect();
  core().PlayVDO("clip");
  EXPECT_TRUE(services_->video().connected());  // connected again for the clip
  ASSERT_TRUE(playUntil([&] { return player().framesShown > 0; }));
  core().PlayVDO("other");
  EXPECT_EQ(stops, 0);
  EXPECT_EQ(player().framesShown, 0);
  EXPECT_EQ(player().sleepTimer, 0u);  // the close started a permission to sleep; the open cancelled it
  ASSERT_TRUE(playUntil([&] { return player().framesShown > 0; }));
  EXPECT_EQ(player().videoSurface->texture()->picture()->width(), 160);

  // Closed, then opened again within ten seconds: awake throughout.
  core().StopVDO();
  EXPECT_EQ(stops, 0);
  seconds(5);
  EXPECT_TRUE(keptAwake());
  core().PlayVDO("clip");
  tap(360, 640);  // paused, so it does not end
  ASSERT_FALSE(player().isPlaying);
  seconds(11);
  EXPECT_TRUE(keptAwake());
  EXPECT_EQ(stops, 0);
}

TEST_F(ClipPlayerTest, StopWithNothingOpenDoesNothing) {
  const std::size_t timers = services_->timers().size();
  core().StopVDO();
  core().StopVDO();
  EXPECT_EQ(stops, 0);
  EXPECT_EQ(player().sleepTimer, 0u);
  EXPECT_EQ(services_->timers().size(), timers);
  EXPECT_FALSE(keptAwake());
}

TEST_F(ClipPlayerTest, AStopListenerMayOpenTheNextClip) {
  onStop = [&] {
    onStop = nullptr;
    core().PlayVDO("other");
  };
  core().PlayVDO("missing");
  ASSERT_TRUE(playUntil([&] { return stops > 0; }));
  ASSERT_NE(player().videoSurface, nullptr);  // the next clip stays open
  ASSERT_TRUE(playUntil([&] { return player().framesShown > 0; }));
  EXPECT_EQ(player().container->parent(), stage_.get());
}

// On a real GPU: the clip's top-left corner lands at the stage's top-right, its top-right at the
// bottom-right (the phone is turned a quarter anticlockwise to watch).
TEST(ClipPlayerScreen, FramesAreDrawnTurnedToFillTheStage) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("soravahoro-clipshot-" + std::to_string(::getpid()));
  platform::desktop::DesktopOptions options;
  options.dataDir = dir;
  options.virtualTime = true;
  options.headless = true;
  options.videoModule = SH_VIDEO_MODULE;
  {
    platform::desktop::DesktopServices services(options);
    services.install();
    makeClip(dir, "quadrants", {320, 180, 30, 10, true});
    engine::EngineOptions engineOptions;
    engineOptions.headless = true;
    engineOptions.stageWidth = 720;
    engineOptions.stageHeight = 1280;
    engineOptions.virtualClock = services.manualClock();
    engine::Engine engine(engineOptions, engine::makePlatformBackend(engineOptions.window()));
    ClipPlayer player(&engine.stage(), &engine.gpu());
    player.PlayVDO("quadrants");
    for (int i = 0; i < 600 && player.framesShown < 3; ++i) {
      if (auto* s = dynamic_cast<FfmpegStream*>(player.stream.get())) s->waitDecoded(5000);
      engine.frame();
    }
    ASSERT_GE(player.framesShown, 3);
    const core::Bitmap shot = engine.readStage();
    ASSERT_EQ(shot.width, 720);
    auto at = [&](int x, int y) {
      const std::uint8_t* p = &shot.pixels[(static_cast<std::size_t>(y) * shot.width + x) * 4];
      return std::array<int, 3>{p[0], p[1], p[2]};
    };
    auto near = [](std::array<int, 3> got, std::uint32_t want) {
      for (int k = 0; k < 3; ++k)
        if (std::abs(got[k] - static_cast<int>((want >> (16 - 8 * k)) & 0xFF)) > 48) return false;
      return true;
    };
    EXPECT_TRUE(near(at(600, 100), cliptest::kTopLeft));
    EXPECT_TRUE(near(at(600, 1180), cliptest::kTopRight));
    EXPECT_TRUE(near(at(100, 100), cliptest::kBottomLeft));
    EXPECT_TRUE(near(at(100, 1180), cliptest::kBottomRight));
    player.StopVDO();
  }
  platform::installServices(platform::Services{});
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
}

}  // namespace
