// Rendering through SDL's offscreen driver (Mesa llvmpipe in CI): blend arithmetic, the letterbox, the
// device reset, and a few golden pictures compared with a tolerance.
//
// Goldens live in golden/<renderer>/NAME.png. A missing one is written only with SH_UPDATE_GOLDEN=1; on a
// mismatch the actual and expected pictures are written to the test's output folder.

#include "PngFiles.h"
#include "core/Log.h"
#include "engine/AssetStore.h"
#include "engine/Engine.h"
#include "engine/Image.h"
#include "engine/TextField.h"
#include "platform/PictureCodec.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace engine {
namespace {

namespace fs = std::filesystem;

core::Bitmap fill(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  core::Bitmap bm;
  bm.width = w;
  bm.height = h;
  bm.pixels.resize(static_cast<std::size_t>(w) * h * 4);
  for (std::size_t i = 0; i < bm.pixels.size(); i += 4) {
    bm.pixels[i] = r;
    bm.pixels[i + 1] = g;
    bm.pixels[i + 2] = b;
    bm.pixels[i + 3] = a;
  }
  return bm;
}

const std::uint8_t* at(const core::Bitmap& b, int x, int y) {
  return &b.pixels[(static_cast<std::size_t>(y) * b.width + x) * 4];
}

core::Bitmap crop(const core::Bitmap& b, int x0, int y0, int w, int h) {
  core::Bitmap out;
  out.width = w;
  out.height = h;
  out.pixels.resize(static_cast<std::size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    std::memcpy(&out.pixels[static_cast<std::size_t>(y) * w * 4], at(b, x0, y0 + y), w * 4u);
  return out;
}

class RenderTest : public ::testing::Test {
 protected:
  std::unique_ptr<Engine> engine;

  void SetUp() override {
    Fonts::registerFamily("DB Ozone X", SH_TLWG_DIR "/Waree.ttf", SH_TLWG_DIR "/Waree-Bold.ttf");
    EngineOptions o;
    o.headless = true;
    o.stageWidth = 720;
    o.stageHeight = 1280;
    engine = std::make_unique<Engine>(o, makePlatformBackend(o.window()));
  }

  core::Bitmap frame() {
    engine->frame();
    return engine->readStage();
  }

  // Compares with a golden picture: at most 0.5% of the pixels may differ by more than 24 in a channel.
  void expectGolden(const core::Bitmap& actual, const std::string& name) {
    const fs::path dir = fs::path(SH_ENGINE_GOLDEN_DIR) / engine->rendererName();
    const fs::path file = dir / (name + ".png");
    const char* update = std::getenv("SH_UPDATE_GOLDEN");
    if (!fs::exists(file)) {
      if (update && std::string(update) == "1") {
        fs::create_directories(dir);
        std::string error;
        ASSERT_TRUE(AssetStore::savePng(actual, file.string(), &error)) << error;
        return;
      }
      GTEST_SKIP() << "no golden " << file << " for renderer " << engine->rendererName()
                   << " (run with SH_UPDATE_GOLDEN=1 to write it)";
    }
    core::Bitmap expected;
    std::string error;
    ASSERT_TRUE(AssetStore::decodePicture(file.string(), expected, &error)) << error;
    ASSERT_EQ(expected.width, actual.width);
    ASSERT_EQ(expected.height, actual.height);
    std::size_t bad = 0;
    for (std::size_t i = 0; i < actual.pixels.size(); i += 4) {
      for (int c = 0; c < 3; ++c) {
        if (std::abs(int(actual.pixels[i + c]) - int(expected.pixels[i + c])) > 24) {
          ++bad;
          break;
        }
      }
    }
    const std::size_t total = actual.pixels.size() / 4;
    if (bad * 200 > total) {
      const fs::path out = SH_ENGINE_TEST_OUTPUT;
      fs::create_directories(out);
      AssetStore::savePng(actual, (out / (name + ".actual.png")).string(), nullptr);
      AssetStore::savePng(expected, (out / (name + ".expected.png")).string(), nullptr);
      ADD_FAILURE() << name << ": " << bad << " of " << total << " pixels differ; see " << out;
    }
  }
};

TEST_F(RenderTest, BlendModesComputeWhatTheyPromise) {
  Stage& stage = engine->stage();
  stage.setColor(0x808080);
  auto tex = engine->assets().addTexture("grey", fill(8, 8, 128, 128, 128, 255));
  // A picture whose transparent pixels carry white: screen must leave the backdrop alone there.
  auto clear = engine->assets().addTexture("clearwhite", fill(8, 8, 255, 255, 255, 0));
  const BlendMode modes[] = {BlendMode::Normal, BlendMode::Add, BlendMode::Screen, BlendMode::Multiply};
  for (int i = 0; i < 4; ++i) {
    auto img = make<Image>(tex);
    img->setPosition(10 + i * 20.0f, 10);
    img->setBlendMode(modes[i]);
    stage.addChild(img);
    auto quad = make<Quad>(8, 8, 0x808080);
    quad->setPosition(10 + i * 20.0f, 30);
    quad->setBlendMode(modes[i]);
    stage.addChild(quad);
    auto half = make<Image>(tex);
    half->setPosition(10 + i * 20.0f, 50);
    half->setAlpha(0.5f);
    half->setBlendMode(modes[i]);
    stage.addChild(half);
  }
  auto ghost = make<Image>(clear);
  ghost->setPosition(100, 10);
  ghost->setBlendMode(BlendMode::Screen);
  stage.addChild(ghost);
  const core::Bitmap b = frame();
  const bool custom = engine->rendererName() != "software";
  // 128 over 128: normal 128, add 255, screen 1-(1-.5)(1-.5) = 192, multiply 64.
  const int opaque[4] = {128, 255, custom ? 192 : 255, 64};
  // At half opacity: normal 128, add 192, screen 160, multiply 96.
  const int halfway[4] = {128, 192, custom ? 160 : 192, custom ? 96 : 128};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(at(b, 14 + i * 20, 14)[0], opaque[i], 3) << "image, mode " << i;
    EXPECT_NEAR(at(b, 14 + i * 20, 34)[0], opaque[i], 3) << "quad, mode " << i;
    EXPECT_NEAR(at(b, 14 + i * 20, 54)[0], halfway[i], 3) << "half, mode " << i;
  }
  EXPECT_NEAR(at(b, 104, 14)[0], 128, 2);
}

std::atomic<int> decodes{0};

// Pictures are kept premultiplied, as screen and multiply read them: a picture from a file is drawn so as it
// is, with nothing decoded or copied on the display thread the first time.
TEST_F(RenderTest, ScreenBlendingAFilePictureDecodesNothingWhileDrawing) {
  if (engine->rendererName() == "software") GTEST_SKIP() << "no custom blend modes";
  const fs::path dir = fs::path(SH_ENGINE_TEST_OUTPUT) / "screened";
  fs::create_directories(dir);
  std::string error;
  ASSERT_TRUE(AssetStore::savePng(fill(16, 16, 255, 0, 0, 128), (dir / "glow.png").string(), &error))
      << error;
  AssetStore& assets = engine->assets();
  assets.setRootFolder(dir.string());
  assets.enqueue("glow.png");
  assets.loadQueue({});
  for (int i = 0; i < 100 && assets.isLoading(); ++i) {
    assets.waitForDecoded(5000);
    engine->frame();
  }
  ASSERT_NE(assets.getTexture("glow"), nullptr);

  Stage& stage = engine->stage();
  stage.setColor(0x808080);
  for (BlendMode mode : {BlendMode::Screen, BlendMode::Multiply}) {
    auto glow = make<Image>(assets.getTexture("glow"));
    glow->setPosition(mode == BlendMode::Screen ? 10.0f : 40.0f, 10);
    glow->setBlendMode(mode);
    stage.addChild(glow);
  }
  decodes = 0;
  platform::setPixelAllocationHook([](std::size_t) { ++decodes; });
  const core::Bitmap b = frame();
  platform::setPixelAllocationHook(nullptr);
  EXPECT_EQ(decodes.load(), 0);
  // Red at half opacity over grey. Screen: 0.5 + 0.5 x 0.5 = 192 in red, 128 in green. Multiply:
  // 128 x (0.5 + 0.5 x 1) = 128 in red, 128 x 0.5 = 64 in green.
  EXPECT_NEAR(at(b, 18, 18)[0], 192, 3);
  EXPECT_NEAR(at(b, 18, 18)[1], 128, 3);
  EXPECT_NEAR(at(b, 48, 18)[0], 128, 3);
  EXPECT_NEAR(at(b, 48, 18)[1], 64, 3);
}

TEST_F(RenderTest, StageIsLetterboxedIntoTheScreenAndShotsHoldOnlyTheStage) {
  engine.reset();
  EngineOptions o;
  o.headless = true;
  o.stageWidth = 720;
  o.stageHeight = 1280;
  o.screenWidth = 540;
  o.screenHeight = 1080;  // taller than 9:16: bands above and below
  engine = std::make_unique<Engine>(o, makePlatformBackend(o.window()));
  engine->stage().setColor(0xFF0000);
  engine->frame();
  const Viewport v = engine->viewport();
  EXPECT_EQ(v.y, 60);
  EXPECT_EQ(v.height, 960);
  const core::Bitmap screen = engine->readScreen();
  ASSERT_EQ(screen.width, 540);
  EXPECT_EQ(at(screen, 270, 10)[0], 0);  // letterbox
  EXPECT_EQ(at(screen, 270, 1070)[0], 0);
  EXPECT_EQ(at(screen, 270, 540)[0], 255);         // stage
  const core::Bitmap stage = engine->readStage();  // from the target: no letterbox
  ASSERT_EQ(stage.width, 720);
  ASSERT_EQ(stage.height, 1280);
  EXPECT_EQ(at(stage, 360, 2)[0], 255);
  const fs::path shot = fs::path(SH_ENGINE_TEST_OUTPUT) / "letterbox-shot.png";
  fs::create_directories(shot.parent_path());
  ASSERT_TRUE(engine->screenshot(shot.string()));
  core::Bitmap back;
  ASSERT_TRUE(AssetStore::decodePicture(shot.string(), back, nullptr));
  EXPECT_EQ(back.width, 720);
  EXPECT_EQ(back.height, 1280);
}

// A shot is written a band at a time, whole or made smaller: the stage's pixels, each a block's mean.
TEST_F(RenderTest, ShotsWrittenByBandsHoldTheStage) {
  auto left = make<Quad>(360, 1280, 0xC02040);
  engine->stage().addChild(left);
  auto stripe = make<Quad>(720, 3, 0x20F080);
  stripe->setY(641);  // across a band's edge, and a block's
  engine->stage().addChild(stripe);
  const core::Bitmap stage = frame();
  const fs::path dir = fs::path(SH_ENGINE_TEST_OUTPUT) / "bands";
  fs::create_directories(dir);
  for (const int divisor : {1, 2, 3}) {
    SCOPED_TRACE(divisor);
    const std::string path = (dir / ("shot" + std::to_string(divisor) + ".png")).string();
    std::string error;
    ASSERT_TRUE(engine->screenshot(path, &error, divisor)) << error;
    core::Bitmap shot;
    ASSERT_TRUE(AssetStore::decodePicture(path, shot, &error)) << error;
    ASSERT_EQ(shot.width, 720 / divisor);
    ASSERT_EQ(shot.height, 1280 / divisor);
    for (const auto& [sx, sy] : {std::pair{10, 10}, {500, 20}, {100, 641}, {600, 1279}})
      for (int c = 0; c < 4; ++c) {
        const int x = sx / divisor, y = std::min(sy / divisor, shot.height - 1);
        int sum = 0;
        for (int dy = 0; dy < divisor; ++dy)
          for (int dx = 0; dx < divisor; ++dx) sum += at(stage, x * divisor + dx, y * divisor + dy)[c];
        EXPECT_EQ(at(shot, x, y)[c], sum / (divisor * divisor)) << x << "," << y;
      }
  }
}

// A frame that would draw what is on show is left undrawn; reading the stage still gives the stage as it
// is, in the window that is the stage and in the stage target of a letterboxed one.
TEST_F(RenderTest, UndrawnFramesKeepTheShownOneAndReadsShowTheStageAsItIs) {
  for (const int screenWidth : {720, 540}) {
    SCOPED_TRACE(screenWidth);
    engine.reset();
    EngineOptions o;
    o.headless = true;
    o.stageWidth = 720;
    o.stageHeight = 1280;
    o.screenWidth = screenWidth;
    o.screenHeight = 1280;
    engine = std::make_unique<Engine>(o, makePlatformBackend(o.window()));
    auto quad = make<Quad>(720, 640, 0xFF0000);
    engine->stage().addChild(quad);
    auto tex = engine->assets().addTexture("swatch", fill(16, 16, 0, 200, 0, 255));
    auto img = make<Image>(tex);
    img->setPosition(0, 700);
    img->setScale(4);
    engine->stage().addChild(img);
    engine->runFrames(4);
    EXPECT_EQ(engine->frameStats().rendered, 1u);
    EXPECT_EQ(at(engine->readStage(), 10, 10)[0], 255);

    quad->setColor(0x0000FF);
    engine->runFrames(2);
    EXPECT_EQ(engine->frameStats().rendered, 2u);
    EXPECT_EQ(at(engine->readStage(), 10, 10)[2], 255);
    // The window's buffer is undefined once presented: the next frame draws it again (a letterboxed
    // stage is drawn into its target, which keeps it).
    engine->readScreen();
    engine->frame();
    EXPECT_EQ(engine->frameStats().rendered, screenWidth == 720 ? 3u : 2u);
    EXPECT_EQ(at(engine->readStage(), 10, 10)[2], 255);
    // Pixels changed in place show at the next frame.
    const core::Bitmap white = fill(16, 16, 255, 255, 255, 255);
    engine->gpu().updatePicture(*tex->picture(), {0, 0, 16, 16}, white.pixels.data(), 16 * 4);
    engine->frame();
    EXPECT_EQ(at(engine->readStage(), 30, 730)[0], 255);
  }
}

// A picture is drawn only where it draws anything, its opaque parts overwriting: the same pixels as the
// picture drawn whole (which a tint a level off white on one corner makes it), however it is placed.
TEST_F(RenderTest, PicturesDrawnByTheirAreasMatchThemDrawnWhole) {
  core::Bitmap art = fill(256, 192, 0, 0, 0, 0);
  auto paint = [&](int x0, int y0, int x1, int y1, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                   std::uint8_t a) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        std::uint8_t* p = &art.pixels[(static_cast<std::size_t>(y) * art.width + x) * 4];
        p[0] = r, p[1] = g, p[2] = b, p[3] = a;
      }
  };
  paint(40, 30, 120, 100, 220, 40, 40, 255);    // opaque, across squares
  paint(130, 20, 200, 90, 40, 80, 230, 100);    // translucent
  paint(10, 120, 60, 180, 0, 0, 0, 255);        // black: adds nothing
  paint(150, 130, 250, 140, 255, 255, 0, 160);  // a band
  for (const auto& [x, y] : {std::pair{31, 31}, {32, 64}, {95, 160}, {0, 0}, {255, 191}, {200, 5}})
    paint(x, y, x + 1, y + 1, 255, 255, 255, 255);  // single pixels, some at squares' edges
  auto texture = engine->assets().addTexture("art", art);
  ASSERT_TRUE(texture->picture()->areas());
  struct Placing {
    float x, y, scale, rotation;
    BlendMode blend;
  };
  const Placing placings[] = {{17, 23, 1, 0, BlendMode::Normal},
                              {300.3f, 410.6f, 1.37f, 0.2f, BlendMode::Normal},
                              {20, 700, 2, 0, BlendMode::Add},
                              {400.5f, 800, 0.8f, 0, BlendMode::Screen}};
  engine->stage().setColor(0x406080);
  for (const Placing& p : placings) {
    SCOPED_TRACE(p.x);
    auto image = make<Image>(texture);
    image->setPosition(p.x, p.y);
    image->setScale(p.scale);
    image->setRotation(p.rotation);
    image->setBlendMode(p.blend);
    engine->stage().addChild(image);
    const core::Bitmap byAreas = frame();
    image->setVertexColor(3, 0xFFFFFE);
    const core::Bitmap whole = frame();
    engine->stage().removeChild(image.get(), true);
    int worst = 0;
    for (std::size_t i = 0; i < whole.pixels.size(); ++i)
      worst = std::max(worst, std::abs(int(whole.pixels[i]) - int(byAreas.pixels[i])));
    EXPECT_LE(worst, 2);
  }
}

// A thin field of small stars is drawn in small boxes around them, not in the squares around them, and
// looks the same as drawn whole, added or blended, however it is placed.
TEST_F(RenderTest, ScatteredPixelsAreDrawnInSmallBoxes) {
  core::Bitmap art = fill(256, 256, 0, 0, 0, 0);
  long starPixels = 0;
  for (int sy = 0; sy < 256; sy += 32)
    for (int sx = 0; sx < 256; sx += 32)
      for (const auto& [dx, dy] : {std::pair{4, 5}, {26, 27}})
        for (int y = sy + dy; y < sy + dy + 2; ++y)
          for (int x = sx + dx; x < sx + dx + 2; ++x, ++starPixels) {
            std::uint8_t* p = &art.pixels[(static_cast<std::size_t>(y) * art.width + x) * 4];
            p[0] = 250, p[1] = 240, p[2] = 200, p[3] = 230;
          }
  auto texture = engine->assets().addTexture("stars", art);
  const PictureAreas* areas = texture->picture()->areas();
  ASSERT_TRUE(areas);
  for (const auto* list : {&areas->lit, &areas->translucent}) {
    long drawn = 0;
    for (const auto& a : *list) drawn += static_cast<long>(a.x1 - a.x0) * (a.y1 - a.y0);
    // Each star with its pixel of filtering around it: 4 x 4.
    EXPECT_LE(drawn, starPixels * 4);
  }
  EXPECT_TRUE(areas->opaque.empty());
  engine->stage().setColor(0x203050);
  for (const BlendMode blend : {BlendMode::Add, BlendMode::Normal}) {
    auto image = make<Image>(texture);
    image->setPosition(100.4f, 300.7f);
    image->setScale(1.6f);
    image->setRotation(0.3f);
    image->setBlendMode(blend);
    engine->stage().addChild(image);
    const core::Bitmap byAreas = frame();
    image->setVertexColor(3, 0xFFFFFE);
    const core::Bitmap whole = frame();
    engine->stage().removeChild(image.get(), true);
    int worst = 0;
    for (std::size_t i = 0; i < whole.pixels.size(); ++i)
      worst = std::max(worst, std::abs(int(whole.pixels[i]) - int(byAreas.pixels[i])));
    EXPECT_LE(worst, 2);
  }
}

// A backdrop covered by a silhouette in front is left undrawn behind the silhouette's opaque foot, and the
// stage looks as with it drawn whole: at rest, between pixels (filtered) and scaled, also where the front
// ends and near its translucent edge.
TEST_F(RenderTest, BackdropIsLeftUndrawnBehindTheOpaqueFootInFront) {
  core::Bitmap sky = fill(256, 200, 0, 0, 0, 255);
  for (int y = 0; y < sky.height; ++y)
    for (int x = 0; x < sky.width; ++x) {
      std::uint8_t* p = &sky.pixels[(static_cast<std::size_t>(y) * sky.width + x) * 4];
      p[0] = static_cast<std::uint8_t>(x), p[1] = static_cast<std::uint8_t>(y), p[2] = 160, p[3] = 255;
    }
  // Hills whose foot is opaque, under a soft translucent rim.
  core::Bitmap town = fill(240, 80, 0, 0, 0, 0);
  for (int x = 0; x < town.width; ++x) {
    const int top = 20 + static_cast<int>(18 * std::sin(x / 13.0));
    for (int y = top; y < town.height; ++y) {
      std::uint8_t* p = &town.pixels[(static_cast<std::size_t>(y) * town.width + x) * 4];
      p[0] = 20, p[1] = 30, p[2] = 60, p[3] = y < top + 3 ? 120 : 255;
    }
  }
  auto skyTex = engine->assets().addTexture("sky", sky);
  auto townTex = engine->assets().addTexture("town", town);
  ASSERT_TRUE(townTex->picture()->areas());
  ASSERT_FALSE(townTex->picture()->areas()->opaqueFrom.empty());
  struct Placing {
    float sceneX, townX, scale;
  };
  for (const Placing& p : {Placing{0, 0, 1}, {-13.4f, 70.6f, 1}, {31, -20.25f, 1.7f}}) {
    SCOPED_TRACE(p.townX);
    auto scene = make<Container>();
    scene->setPosition(p.sceneX, 100);
    scene->setScale(p.scale);
    auto back = make<Image>(skyTex);
    back->setBlendMode(BlendMode::None);
    auto front = make<Image>(townTex);
    front->setPosition(p.townX, 120);
    scene->addChild(back);
    scene->addChild(front);
    engine->stage().addChild(scene);
    back->setCoveredBy(front);
    const core::Bitmap covered = frame();
    const long coveredPixels = engine->frameStats().pixels;
    back->setCoveredBy({});
    const core::Bitmap whole = frame();
    EXPECT_LT(coveredPixels, engine->frameStats().pixels - 2000);
    engine->stage().removeChild(scene.get(), true);
    EXPECT_EQ(covered.pixels, whole.pixels);
  }
}

TEST_F(RenderTest, DeviceResetRebuildsEveryTexture) {
  Stage& stage = engine->stage();
  auto tex = engine->assets().addTexture("green", fill(16, 16, 0, 200, 0, 255));
  auto img = make<Image>(tex);
  img->setScale(4);
  stage.addChild(img);
  auto label = make<TextField>(300, 80, "ทดสอบ", TextFormat{});
  label->setY(100);
  stage.addChild(label);
  const core::Bitmap before = frame();
  SDL_Event e{};
  e.type = SDL_RENDER_DEVICE_RESET;
  SDL_PushEvent(&e);
  e.type = SDL_RENDER_TARGETS_RESET;
  SDL_PushEvent(&e);
  const core::Bitmap after = frame();
  EXPECT_EQ(at(after, 30, 30)[1], 200);
  EXPECT_EQ(before.pixels, after.pixels);
}

TEST_F(RenderTest, GoldenBlendAndSlices) {
  core::Bitmap disc;
  disc.width = disc.height = 64;
  disc.pixels.resize(64 * 64 * 4);
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) {
      const float d = std::hypot(x - 31.5f, y - 31.5f) / 32;
      std::uint8_t* p = &disc.pixels[(y * 64 + x) * 4u];
      p[0] = 230, p[1] = 60, p[2] = 200,
      p[3] = static_cast<std::uint8_t>(std::clamp(1.2f - d * d * 1.2f, 0.f, 1.f) * 255);
    }
  }
  Stage& stage = engine->stage();
  stage.setColor(0x202840);
  for (int i = 0; i < 4; ++i) {
    auto stripe = make<Quad>(320, 20, i % 2 ? 0x4080C0 : 0xC08040);
    stripe->setY(10 + i * 20.0f);
    stage.addChild(stripe);
  }
  auto discTex = engine->assets().addTexture("disc", disc);
  const BlendMode modes[] = {BlendMode::Normal, BlendMode::Add, BlendMode::Screen, BlendMode::Multiply};
  for (int i = 0; i < 4; ++i) {
    auto img = make<Image>(discTex);
    img->setPosition(8 + i * 78.0f, 18);
    img->setBlendMode(modes[i]);
    stage.addChild(img);
  }
  // Nine slices of a bordered frame, and a texture wrapped twice and a half.
  core::Bitmap frameBm = fill(32, 32, 240, 200, 60, 255);
  for (int y = 6; y < 26; ++y)
    for (int x = 6; x < 26; ++x) std::memcpy(&frameBm.pixels[(y * 32 + x) * 4u], "\x20\x20\x40\xc8", 4);
  auto frameTex = engine->assets().addTexture("frame", frameBm);
  auto panel = make<Image>(frameTex);
  Slicing s;
  s.mode = Slicing::Mode::Nine;
  s.grid = {8, 8, 16, 16};
  panel->setSlicing(s);
  panel->setSize(200, 60);
  panel->setPosition(10, 110);
  stage.addChild(panel);
  auto wrap = make<Image>(discTex);
  discTex->setRepeat(true);
  wrap->setSize(300, 40);
  wrap->setTexCoords(0, {0.5f, 0});
  wrap->setTexCoords(1, {5.5f, 0});
  wrap->setTexCoords(2, {0.5f, 1});
  wrap->setTexCoords(3, {5.5f, 1});
  wrap->setPosition(10, 180);
  stage.addChild(wrap);
  const core::Bitmap b = frame();
  expectGolden(crop(b, 0, 0, 320, 230), "blend-slices");
}

TEST_F(RenderTest, GoldenThaiText) {
  Stage& stage = engine->stage();
  stage.setColor(0x102030);
  TextFormat f;
  f.size = 44;
  f.hAlign = HAlign::Left;
  f.vAlign = VAlign::Top;
  // "ผู้ใหญ่ป้าปั่นจักรยานไปที่น้ำตก", shaped: the marks after PO PLA are the shifted forms.
  const char* shaped =
      "\u0E1C\u0E39\uF70B\u0E43\u0E2B\u0E0D\uF70A\u0E1B\uF706\u0E32\u0E1B\uF710\uF713\u0E19\u0E08\u0E31\u0E01"
      "\u0E23\u0E22\u0E32\u0E19\u0E44\u0E1B\u0E17\u0E35\u0E48\u0E19\u0E49\u0E33\u0E15\u0E01";
  auto t = make<TextField>(340, 0, shaped, f);
  t->setAutoSize(AutoSize::Height);
  t->setPosition(10, 0);
  stage.addChild(t);
  const core::Bitmap b = frame();
  const int h = std::min(1280, static_cast<int>(t->height()) + 10);
  expectGolden(crop(b, 0, 0, 360, h), "thai-text");
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

// The steepest step between neighbouring pixels of a row range (red channel): a sharp edge goes from
// background to ink at once, a picture scaled up blurs it over several pixels.
int steepestStep(const core::Bitmap& b, int x0, int y0, int x1, int y1) {
  int best = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x + 1 < x1; ++x) best = std::max(best, std::abs(at(b, x + 1, y)[0] - at(b, x, y)[0]));
  return best;
}

TEST_F(RenderTest, AWindowDrawsAtItsOwnResolutionWithGlyphsAtTheSizeShown) {
  engine.reset();
  EngineOptions o;
  o.hiddenWindow = true;  // a window, drawn straight at its own resolution
  o.stageWidth = 720;
  o.stageHeight = 1280;
  o.screenWidth = 1440;
  o.screenHeight = 2560;
  engine = std::make_unique<Engine>(o, makePlatformBackend(o.window()));
  ASSERT_FLOAT_EQ(engine->viewport().scale, 2);
  Stage& stage = engine->stage();
  stage.setColor(0x000000);
  auto edge = make<Quad>(101, 50, 0xFFFFFF);  // ends on half a stage point's worth of window pixel
  edge->setPosition(10.5f, 10);
  stage.addChild(edge);
  TextFormat f;
  f.size = 20;
  f.hAlign = HAlign::Left;
  auto label = make<TextField>(300, 40, "IIII llll", f);
  label->setPosition(20, 100);
  stage.addChild(label);
  engine->frame();
  const core::Bitmap screen = engine->readScreen();
  ASSERT_EQ(screen.width, 1440);
  EXPECT_EQ(at(screen, 21, 40)[0], 255);  // 10.5 points: pixel 21 on
  EXPECT_EQ(at(screen, 20, 40)[0], 0);
  EXPECT_EQ(at(screen, 222, 40)[0], 255);
  EXPECT_EQ(at(screen, 223, 40)[0], 0);
  // Stems rasterised at 40 pixels step from black to near full ink; 20-pixel glyphs scaled twice
  // would blur every edge over two pixels.
  EXPECT_GT(steepestStep(screen, 40, 200, 640, 280), 215);  // 235 here; scaled: 180
  // The stage target still holds the stage at its own size for shots.
  const core::Bitmap shot = engine->readStage();
  ASSERT_EQ(shot.width, 720);
  EXPECT_EQ(at(shot, 11, 20)[0], 255);
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

// A painted backdrop: a dark vertical gradient (where a limited YUV range would band) with a bright
// disc and a coloured band.
core::Bitmap backdrop(int w, int h) {
  core::Bitmap b = fill(w, h, 0, 0, 0, 255);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = &b.pixels[(static_cast<std::size_t>(y) * w + x) * 4];
      p[0] = static_cast<std::uint8_t>(8 + 40 * y / h);
      p[1] = static_cast<std::uint8_t>(10 + 30 * y / h);
      p[2] = static_cast<std::uint8_t>(40 + 90 * y / h);
      if (std::hypot(x - 160.0, y - 160.0) < 60) p[0] = p[1] = p[2] = 235;
      if (y >= 400 && y < 440) p[0] = 200, p[1] = 60, p[2] = 40;
    }
  }
  return b;
}

TEST_F(RenderTest, LargeOpaqueFilePicturesAreKeptCompactAndDrawAsTheirPixels) {
  const fs::path dir = fs::path(SH_ENGINE_TEST_OUTPUT) / "compact";
  fs::create_directories(dir);
  const core::Bitmap sky = backdrop(720, 640);
  core::Bitmap see = sky;  // the same size with one see-through pixel: stays RGBA
  see.pixels[3] = 254;
  std::string error;
  ASSERT_TRUE(AssetStore::savePng(sky, (dir / "sky.png").string(), &error)) << error;
  ASSERT_TRUE(AssetStore::savePng(see, (dir / "see.png").string(), &error)) << error;
  // Stored at half its size, so drawn magnified: stays RGBA, which a software driver scales far cheaper.
  ASSERT_TRUE(AssetStore::savePng(sky, (dir / "half.png").string(), &error)) << error;
  ASSERT_TRUE(test::markPng(dir / "half.png", AssetStore::kScaleKeyword, "0.5"));
  AssetStore& assets = engine->assets();
  assets.setRootFolder(dir.string());
  assets.enqueue("sky.png");
  assets.enqueue("see.png");
  assets.enqueue("half.png");
  auto load = [&] {
    assets.loadQueue({});
    for (int i = 0; i < 100 && assets.isLoading(); ++i) {
      assets.waitForDecoded(5000);
      engine->frame();
    }
  };
  load();
  ASSERT_FALSE(assets.isLoading());
  auto skyTex = assets.getTexture("sky"), seeTex = assets.getTexture("see");
  ASSERT_TRUE(skyTex && seeTex);
  EXPECT_TRUE(skyTex->picture()->compact());
  EXPECT_FALSE(seeTex->picture()->compact());
  EXPECT_EQ(skyTex->picture()->bytes(), 720u * 640 * 3 / 2);
  auto halfTex = assets.getTexture("half");
  ASSERT_TRUE(halfTex);
  EXPECT_FALSE(halfTex->picture()->compact());
  EXPECT_FLOAT_EQ(halfTex->width(), 1440);

  Stage& stage = engine->stage();
  stage.setColor(0x000000);
  auto plain = make<Image>(skyTex);
  stage.addChild(plain);
  auto tinted = make<Image>(skyTex);  // tint and alpha still apply
  tinted->setY(640);
  tinted->setColor(0x80FF80);
  tinted->setAlpha(0.5f);
  stage.addChild(tinted);

  auto within = [&](const core::Bitmap& b, int tolerance) {
    int worst = 0;
    for (int y = 0; y < 640; y += 3)
      for (int x = 0; x < 720; x += 3) {
        // Colour is stored at half resolution: the band's and the disc's edges blur by a pixel.
        if (std::abs(y - 400) <= 1 || std::abs(y - 440) <= 1) continue;
        if (std::abs(std::hypot(x - 160.0, y - 160.0) - 60) <= 2) continue;
        for (int c = 0; c < 3; ++c)
          worst = std::max(worst, std::abs(int(at(b, x, y)[c]) - int(at(sky, x, y)[c])));
      }
    EXPECT_LE(worst, tolerance);
  };
  core::Bitmap b = frame();
  within(b, 3);
  // Tinted by half in red and blue at half opacity over black: a quarter of red, half of green.
  EXPECT_NEAR(at(b, 100, 640 + 420)[0], 200 / 4, 3);
  EXPECT_NEAR(at(b, 100, 640 + 420)[1], 60 / 2, 3);

  // A trimmed picture draws its stored pixels where they sat in the whole one.
  core::Bitmap cut = fill(40, 20, 250, 20, 20, 255);
  ASSERT_TRUE(AssetStore::savePng(cut, (dir / "cut.png").string(), &error)) << error;
  ASSERT_TRUE(test::markPng(dir / "cut.png", AssetStore::kTrimKeyword, "30 10 100 50"));
  assets.enqueue("cut.png");
  load();
  auto under = make<Quad>(120, 80, 0x000000);
  under->setPosition(600, 1200);
  stage.addChild(under);
  auto cutImage = make<Image>(assets.getTexture("cut"));
  cutImage->setPosition(600, 1200);
  stage.addChild(cutImage);
  EXPECT_EQ(cutImage->width(), 100);
  b = frame();
  EXPECT_EQ(at(b, 600 + 30 + 20, 1200 + 10 + 10)[0], 250);  // inside the stored pixels
  EXPECT_EQ(at(b, 600 + 25, 1200 + 20)[0], 0);              // in the left margin
  EXPECT_EQ(at(b, 600 + 75, 1200 + 20)[0], 0);              // right of them

  // After a device reset it is compact again, and the same.
  SDL_Event e{};
  e.type = SDL_RENDER_DEVICE_RESET;
  SDL_PushEvent(&e);
  b = frame();
  EXPECT_TRUE(skyTex->picture()->compact());
  within(b, 3);
}

}  // namespace
}  // namespace engine
