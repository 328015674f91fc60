// The frame loop on the null platform (no window): virtual-clock frames against picture loads, frames
// finished on the GPU, size changes, the wheel.

#include "core/Clock.h"
#include "engine/AssetStore.h"
#include "engine/Engine.h"
#include "engine/Image.h"
#include "engine/Platform.h"
#include "platform/Services.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <random>

namespace engine {
namespace {

namespace fs = std::filesystem;

// Each test runs against its own temporary asset folder and a hand-driven clock that is also
// installed as the process-wide service clock. An engine comes from start(), which can be called
// more than once in a test.
class FrameLoopTest : public ::testing::Test {
 protected:
  core::ManualClock clock;
  // Not owned: it points into the engine made by the latest start() call and must not be used once
  // that engine is gone.
  NullPlatform* platform = nullptr;
  fs::path root;

  void SetUp() override {
    platform::Services s;
    s.clock = &clock;
    platform::installServices(s);
    // The process id and test name keep test processes that run side by side out of each other's
    // folders, which TearDown deletes whole.
    root = fs::temp_directory_path() / ("sh_frameloop_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(root);
  }
  void TearDown() override {
    platform::installServices({});
    fs::remove_all(root);
  }
  // One flag switches two options together: with virtualClock the engine runs on the fixture's
  // clock and finishes its frames on the GPU; without it, neither. The stage stays 720 x 1280,
  // while w and h size only the drawable.
  std::unique_ptr<Engine> start(bool virtualClock, int w = 720, int h = 1280) {
    EngineOptions o;
    o.stageWidth = 720;
    o.stageHeight = 1280;
    if (virtualClock) o.virtualClock = &clock;
    o.finishFrames = virtualClock;
    o.assetRoot = root.string();
    auto p = std::make_unique<NullPlatform>(w, h);
    // Taken before the move below, which leaves p empty.
    platform = p.get();
    return std::make_unique<Engine>(o, std::move(p));
  }
  // Noise compresses badly: a picture that takes a while to decode.
  void writeNoise(const std::string& name, int size) {
    core::Bitmap b;
    b.width = b.height = size;
    b.pixels.resize(static_cast<std::size_t>(size) * size * 4);
    // The fixed seed gives the same pixels on every run.
    std::mt19937 rng(7);
    for (auto& p : b.pixels) p = static_cast<std::uint8_t>(rng());
    std::string error;
    ASSERT_TRUE(AssetStore::savePng(b, (root / name).string(), &error)) << error;
  }
};

TEST_F(FrameLoopTest, AVirtualFrameCompletesTheLoadsOfEveryStoreStartedBeforeIt) {
  writeNoise("a.png", 768);
  writeNoise("b.png", 768);
  auto e = start(true);
  // Declared after the engine, so it is destroyed first, while the GPU backend it refers to still
  // exists.
  AssetStore other(e->gpu(), root.string());  // as the application's own store
  std::vector<double> mine, theirs;
  e->assets().enqueue("a.png");
  e->assets().loadQueue([&](double r) { mine.push_back(r); });
  other.enqueue("a.png");
  other.enqueue("b.png");
  other.loadQueue([&](double r) { theirs.push_back(r); });
  e->frame();
  // However slow the decoding, the first frame after the start saw it through, all in one step.
  EXPECT_EQ(mine, std::vector<double>{1.0});
  EXPECT_EQ(theirs, std::vector<double>{1.0});
  ASSERT_TRUE(other.getTexture("b"));
  EXPECT_EQ(other.getTexture("b")->width(), 768);
  // One frame moves the clock by exactly a sixtieth of a second, about 16.67 ms, however long
  // decoding really took.
  EXPECT_EQ(clock.nowMs(), 1000.0 / 60);
}

TEST_F(FrameLoopTest, FinishedFramesWaitForTheGpuOneByOne) {
  auto e = start(true);
  e->runFrames(3);
  EXPECT_EQ(platform->framesFinished(), 3);
  EXPECT_EQ(e->frameStats().rendered, 3u);
  // This call points platform at the second engine's backend, so the zero below counts only r's
  // frames, not the three finished by e.
  auto r = start(false);
  r->runFrames(3);
  EXPECT_EQ(platform->framesFinished(), 0);
}

TEST_F(FrameLoopTest, FramesWithoutDrawingMoveTheClocksAndDrawNothing) {
  auto e = start(true);
  e->setDrawing(false);
  e->runFrames(5);
  EXPECT_EQ(e->frameStats().frames, 5u);
  EXPECT_EQ(e->frameStats().rendered, 0u);
  EXPECT_EQ(platform->framesFinished(), 0);
  // Skipped drawing must not stop time: five frames still add up to about 0.083 s.
  EXPECT_NEAR(e->time(), 5.0 / 60, 1e-9);
  e->setDrawing(true);
  e->frame();
  EXPECT_EQ(e->frameStats().rendered, 1u);
}

TEST_F(FrameLoopTest, AResizableWindowRefitsTheStageAndMapsPointersThroughTheNewFit) {
  auto e = start(false, 540, 960);
  EXPECT_FLOAT_EQ(e->viewport().scale, 0.75f);
  std::vector<Point> began;
  auto target = engine::make<Quad>(720, 1280);
  target->addEventListener(events::kTouch, [&](core::Event& ev) {
    for (const Touch& t : static_cast<TouchEvent&>(ev).touches())
      if (t.phase == TouchPhase::Began) began.push_back(t.location());
  });
  e->stage().addChild(target);
  // The fit is now limited by height: 900 / 1280 = 0.703125, and 720 x 0.703125 = 506.25, kept as
  // 506 pixels.
  platform->setDrawableSize(1600, 900);  // landscape: bands left and right
  // The viewport is read only after a frame has run with the new size.
  e->frame();
  const Viewport v = e->viewport();
  EXPECT_EQ(v.height, 900);
  EXPECT_EQ(v.width, 506);
  EXPECT_EQ(v.x, (1600 - 506) / 2);
  PlatformEvent down;
  down.type = PlatformEvent::Type::PointerDown;
  // The middle of the fitted stage, x = 547 + 253 = 800. Mapped back, 253 / 0.703125 is about
  // 359.8, so the checks below allow one point for the rounded width.
  down.x = static_cast<float>(v.x) + v.width / 2.0f;
  down.y = 450;
  platform->push(down);
  e->frame();
  ASSERT_EQ(began.size(), 1u);
  EXPECT_NEAR(began[0].x, 360, 1);
  EXPECT_NEAR(began[0].y, 640, 1);
}

TEST_F(FrameLoopTest, TheWheelReachesTheObjectUnderThePointerInStagePoints) {
  auto e = start(false, 360, 640);  // half size: a pixel is two stage points
  auto target = engine::make<Quad>(720, 1280);
  std::vector<float> deltas;
  std::vector<Point> where;
  target->addEventListener(events::kWheel, [&](core::Event& ev) {
    auto& w = static_cast<WheelEvent&>(ev);
    deltas.push_back(w.deltaY());
    where.push_back(w.location());
  });
  e->stage().addChild(target);
  PlatformEvent wheel;
  wheel.type = PlatformEvent::Type::Wheel;
  wheel.x = 100;
  wheel.y = 200;
  wheel.dy = -1;  // towards the user: on towards the end
  platform->push(wheel);
  // Both events are queued before a single frame, and the listener must still hear two separate
  // turns rather than their sum.
  wheel.dy = 0.25f;  // a trackpad's fraction, back
  platform->push(wheel);
  e->frame();
  ASSERT_EQ(deltas.size(), 2u);
  // The sign flips on the way: a dy of -1 arrives as a positive deltaY. The size of a whole step
  // is left open, and only the ratio of the fraction to it is checked.
  EXPECT_GT(deltas[0], 0);
  EXPECT_FLOAT_EQ(deltas[1], -deltas[0] / 4);
  EXPECT_FLOAT_EQ(where[0].x, 200);
  EXPECT_FLOAT_EQ(where[0].y, 400);
}

}  // namespace
}  // namespace engine
