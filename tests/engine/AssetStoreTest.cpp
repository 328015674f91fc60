#include "PngFiles.h"
#include "core/Log.h"
#include "engine/AssetStore.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace engine {
namespace {

namespace fs = std::filesystem;

// Makes an opaque picture: four bytes per pixel, the first set to r and the rest 255, alpha
// included. The tests tell pictures apart mostly by size, so callers pick sizes that differ where
// it matters.
core::Bitmap solid(int w, int h, std::uint8_t r) {
  core::Bitmap b;
  b.width = w;
  b.height = h;
  b.pixels.assign(static_cast<std::size_t>(w) * h * 4, 255);
  for (std::size_t i = 0; i < b.pixels.size(); i += 4) b.pixels[i] = r;
  return b;
}

class AssetStoreTest : public ::testing::Test {
 protected:
  fs::path root;
  NullGpu gpu;
  std::vector<std::string> log;

  void SetUp() override {
    // The process id and the test's name give each test its own folder, so test processes running
    // side by side do not overwrite each other's files. A leftover folder of the same name is
    // cleared first.
    root = fs::temp_directory_path() / ("sh_engine_assets_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    fs::create_directories(root / "sprite");
    fs::create_directories(root / "midnight");
    write(root / "midnight/BG_Sky.png", solid(40, 20, 10));
    write(root / "sprite/icons.png", solid(128, 64, 20));
    // The second sub-picture is a trimmed one: 60 x 60 stored pixels inside a 64 x 64 frame, with
    // a margin of 2 on each side (2 + 60 + 2 = 64).
    text(root / "sprite/icons.xml", R"(<?xml version="1.0"?>
<TextureAtlas imagePath="icons.png">
  <SubTexture name="icon_info" x="0" y="0" width="64" height="64"/>
  <SubTexture name="icon_horo1" x="64" y="0" width="60" height="60" frameX="-2" frameY="-2" frameWidth="64" frameHeight="64"/>
</TextureAtlas>)");
    // A second atlas, so that tests can see that work on "icons" leaves it alone.
    write(root / "sprite/theme.png", solid(32, 32, 30));
    text(
        root / "sprite/theme.xml",
        R"(<TextureAtlas imagePath="theme.png"><SubTexture name="button_up" x="0" y="0" width="32" height="16"/></TextureAtlas>)");
    // The sink holds a pointer to this fixture, so TearDown has to take it out before the fixture
    // is destroyed.
    core::setDebugSink([this](std::string_view line) { log.emplace_back(line); });
  }
  void TearDown() override {
    core::setDebugSink({});
    fs::remove_all(root);
  }
  static void write(const fs::path& p, const core::Bitmap& b) {
    std::string error;
    ASSERT_TRUE(AssetStore::savePng(b, p.string(), &error)) << error;
  }
  static void text(const fs::path& p, const std::string& s) { std::ofstream(p) << s; }

  // Runs frames of the store until its loads are done; returns the progress values seen.
  static void finish(AssetStore& store) {
    // Decoding happens apart from update, so each round first waits for decoded pixels and then
    // lets the store take them in. The limit of 1000 rounds turns a load that never ends into a
    // failed assertion instead of a hang.
    for (int i = 0; i < 1000 && store.isLoading(); ++i) {
      store.waitForDecoded(5000);
      store.update();
    }
    ASSERT_FALSE(store.isLoading());
  }
  bool logged(const std::string& part) const {
    for (const auto& l : log) {
      if (l.find(part) != std::string::npos) return true;
    }
    return false;
  }
};

TEST_F(AssetStoreTest, PicturesAndAtlasesRegisterByName) {
  AssetStore store(gpu, root.string());
  for (const char* p : {"midnight/BG_Sky.png", "sprite/icons.png", "sprite/icons.xml", "sprite/theme.png",
                        "sprite/theme.xml"})
    store.enqueue(p);
  std::vector<double> progress;
  store.loadQueue([&](double r) { progress.push_back(r); });
  EXPECT_TRUE(progress.empty());  // never from inside loadQueue
  finish(store);

  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), 1.0);
  // A ratio of 1.0 is the completion signal, so it must come exactly once and last. Callers start
  // follow-up work on it.
  EXPECT_EQ(std::count(progress.begin(), progress.end(), 1.0), 1);
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));

  auto sky = store.getTexture("BG_Sky");
  ASSERT_TRUE(sky);
  EXPECT_FLOAT_EQ(sky->width(), 40);
  // Sub-pictures of any atlas, by name; trimmed ones report their frame's size.
  auto info = store.getTexture("icon_info");
  ASSERT_TRUE(info);
  EXPECT_FLOAT_EQ(info->region().width, 64);
  auto horo = store.getTexture("icon_horo1");
  ASSERT_TRUE(horo);
  // The layout width is the frame's 64, not the stored 60, while the region still starts at the
  // stored x of 64 in the atlas picture.
  EXPECT_FLOAT_EQ(horo->width(), 64);
  EXPECT_FLOAT_EQ(horo->region().x, 64);
  EXPECT_TRUE(store.getTexture("button_up"));
  ASSERT_TRUE(store.getTextureAtlas("icons"));
  EXPECT_EQ(store.getTextureAtlas("icons")->names(), (std::vector<std::string>{"icon_horo1", "icon_info"}));
  EXPECT_TRUE(store.getTexture("icons"));  // the atlas picture itself
  EXPECT_EQ(store.getTexture("nothing"), nullptr);
  // A picture without an XML file is a texture only; it makes no atlas of its own.
  EXPECT_EQ(store.getTextureAtlas("BG_Sky"), nullptr);
}

// Pixels decoded ahead serve one load, with what its upload notes, and only that one: a later load of the
// file reads it again. A file missing ahead loads as the placeholder, like any other.
TEST_F(AssetStoreTest, PicturesDecodedAheadServeTheFirstLoadOnly) {
  // The list is mixed on purpose: a good picture, an XML file and a missing picture. The icons
  // picture is left out, so the load below combines pixels decoded ahead with a file read in the
  // usual way.
  AssetStore::decodeAhead(root.string(), {"midnight/BG_Sky.png", "sprite/icons.xml", "sprite/gone.png"});
  {
    AssetStore store(gpu, root.string());
    for (const char* p : {"midnight/BG_Sky.png", "sprite/icons.png", "sprite/icons.xml", "sprite/gone.png"})
      store.enqueue(p);
    store.loadQueue({});
    finish(store);
    ASSERT_TRUE(store.getTexture("BG_Sky"));
    EXPECT_FLOAT_EQ(store.getTexture("BG_Sky")->width(), 40);
    // Opacity is noted at upload, so this shows that pixels decoded ahead go through the same step
    // as others.
    EXPECT_TRUE(store.getTexture("BG_Sky")->picture()->opaque());
    EXPECT_TRUE(store.getTexture("icon_info"));
    ASSERT_TRUE(store.getTexture("gone"));
    EXPECT_FLOAT_EQ(store.getTexture("gone")->width(), 64);  // the placeholder
    EXPECT_TRUE(logged("sprite/gone.png"));
  }
  // The file now has another width. Pixels kept from the first load would still give 40, a fresh
  // read gives 30.
  write(root / "midnight/BG_Sky.png", solid(30, 20, 10));
  AssetStore again(gpu, root.string());
  again.enqueue("midnight/BG_Sky.png");
  again.loadQueue({});
  finish(again);
  ASSERT_TRUE(again.getTexture("BG_Sky"));
  EXPECT_FLOAT_EQ(again.getTexture("BG_Sky")->width(), 30);
}

TEST_F(AssetStoreTest, DeletingAnAtlasFreesItAndItsSubPictures) {
  AssetStore store(gpu, root.string());
  store.enqueue("sprite/icons.png");
  store.enqueue("sprite/icons.xml");
  store.enqueue("sprite/theme.png");
  store.enqueue("sprite/theme.xml");
  store.loadQueue({});
  finish(store);
  auto info = store.getTexture("icon_info");
  ASSERT_TRUE(info && info->valid());
  // Counted after the load, so the drop by one further down is the atlas picture alone.
  const std::size_t before = gpu.pictureCount();

  // As the application deletes a queued file: the atlas under its base name, then the texture.
  store.removeTextureAtlas("icons");
  EXPECT_TRUE(info->valid());  // the texture "icons" still holds the picture
  // The names of the sub-pictures go with the atlas at once, even though the picture lives on
  // under its texture name.
  EXPECT_EQ(store.getTexture("icon_info"), nullptr);
  store.removeTexture("icons");
  // The test still holds info, yet its picture is gone: removal frees the GPU memory without
  // waiting for the last holder. Code that keeps a texture across a removal has to check valid().
  EXPECT_FALSE(info->valid());  // freed at once
  EXPECT_EQ(gpu.pictureCount(), before - 1);
  EXPECT_EQ(store.getTexture("icon_horo1"), nullptr);
  EXPECT_TRUE(store.getTexture("button_up") && store.getTexture("button_up")->valid());
  store.removeTexture("not-there");  // nothing happens
  store.removeTextureAtlas("not-there");
}

TEST_F(AssetStoreTest, MissingOrBrokenFilesLoadAsPlaceholdersAndNeverThrow) {
  // Two kinds of damage: a file that exists but is no PNG, and XML cut off in the middle of a tag.
  // The two names queued as missing and gone have no file at all.
  text(root / "sprite/broken.png", "not a png");
  text(root / "sprite/bad.xml", "<TextureAtlas><SubTexture");
  AssetStore store(gpu, root.string());
  store.enqueue("midnight/missing.png");
  store.enqueue("sprite/broken.png");
  store.enqueue("sprite/bad.xml");
  store.enqueue("sprite/gone.xml");
  double last = 0;
  store.loadQueue([&](double r) { last = r; });
  finish(store);
  // Failed files count as done, so a screen waiting for 1.0 is not stuck on a bad file.
  EXPECT_EQ(last, 1.0);
  auto missing = store.getTexture("missing");
  ASSERT_TRUE(missing);
  EXPECT_FLOAT_EQ(missing->width(), 64);
  EXPECT_TRUE(missing->valid());
  EXPECT_TRUE(store.getTexture("broken"));
  // Atlases have no placeholder: a broken one is simply absent, and callers get null.
  EXPECT_EQ(store.getTextureAtlas("bad"), nullptr);
  EXPECT_TRUE(logged("missing.png"));
  EXPECT_TRUE(logged("broken.png"));
  EXPECT_TRUE(logged("bad.xml"));
  EXPECT_TRUE(logged("gone.xml"));
}

TEST_F(AssetStoreTest, EmptyQueueCompletesOnTheNextFrame) {
  AssetStore store(gpu, root.string());
  int calls = 0;
  double ratio = 0;
  store.loadQueue([&](double r) {
    ++calls;
    ratio = r;
  });
  EXPECT_EQ(calls, 0);
  // Even with nothing to load, completion comes from update. Callers can therefore rely on
  // loadQueue returning before their callback runs.
  store.update();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(ratio, 1.0);
  store.update();
  EXPECT_EQ(calls, 1);
}

TEST_F(AssetStoreTest, LoadsCompleteInOrderAndDuplicatesLoadOnce) {
  AssetStore store(gpu, root.string());
  store.enqueue("midnight/BG_Sky.png");
  store.enqueue("midnight/BG_Sky.png");
  EXPECT_EQ(store.numQueued(), 1u);
  std::vector<std::string> order;
  store.loadQueue([&](double r) {
    if (r == 1.0) order.push_back("first");
  });
  store.loadQueue([&](double r) {  // empty, started second: completes after the first
    if (r == 1.0) order.push_back("second");
  });
  finish(store);
  EXPECT_EQ((std::vector<std::string>{"first", "second"}), order);
  // The path was queued twice, but only one picture reached the GPU.
  EXPECT_EQ(gpu.created(), 1u);
  // A callback may start the next load.
  bool nested = false;
  store.enqueue("sprite/theme.png");
  store.loadQueue([&](double r) {
    // Only completion may start the next load; without this check, each earlier progress step
    // would queue the file again.
    if (r < 1.0) return;
    store.enqueue("sprite/icons.png");
    store.loadQueue([&](double r2) { nested = r2 == 1.0; });
  });
  // One call covers both loads, because the store still counts as loading once the callback has
  // started the second.
  finish(store);
  EXPECT_TRUE(nested);
  EXPECT_TRUE(store.getTexture("icons"));
}

TEST_F(AssetStoreTest, ReplacingANameFreesTheOldPicture) {
  AssetStore store(gpu, root.string());
  auto first = store.addTexture("art", solid(4, 4, 1));
  auto second = store.addTexture("art", solid(8, 8, 2));
  // The old texture object is still held here, but its picture is freed as soon as the name is
  // taken over.
  EXPECT_FALSE(first->valid());
  EXPECT_TRUE(second->valid());
  EXPECT_EQ(store.getTexture("art"), second);
  store.purge();
  EXPECT_FALSE(second->valid());
  EXPECT_TRUE(store.textureNames().empty());
}

TEST_F(AssetStoreTest, APictureStoredSmallerLaysOutAtTheSizeItsFileGives) {
  // The file's own scale, as picture pixels per point; what cannot be read leaves the pixel size.
  const struct {
    const char* name;
    const char* scale;  // nullptr: no chunk
    // The expected width is the 40 stored pixels divided by the scale: 40 / 0.5 = 80 and 40 / 0.75
    // = 53.333. Zero, a word and 1e9 are refused, which leaves 40.
    float width;
  } cases[] = {{"half", "0.5", 80}, {"shown", "0.75", 53.333f}, {"plain", nullptr, 40},
               {"zero", "0", 40},   {"word", "half", 40},       {"huge", "1e9", 40}};
  AssetStore store(gpu, root.string());
  for (const auto& c : cases) {
    const fs::path file = root / "midnight" / (std::string(c.name) + ".png");
    write(file, solid(40, 20, 10));
    if (c.scale) {
      ASSERT_TRUE(test::markPng(file, AssetStore::kScaleKeyword, c.scale));
    }
    store.enqueue("midnight/" + std::string(c.name) + ".png");
  }
  store.loadQueue({});
  finish(store);
  for (const auto& c : cases) {
    auto t = store.getTexture(c.name);
    ASSERT_TRUE(t) << c.name;
    EXPECT_NEAR(t->width(), c.width, 0.01f) << c.name;
    // The picture is 40 x 20, and one scale applies to both sides, so the height stays half the
    // width.
    EXPECT_NEAR(t->height(), c.width / 2, 0.01f) << c.name;
    EXPECT_EQ(t->picture()->width(), 40) << c.name;  // the pixels stay as stored
  }
  EXPECT_TRUE(logged("unreadable scale \"half\""));
}

TEST_F(AssetStoreTest, ATrimmedPictureLaysOutAtTheWholeSizeItsFileGives) {
  // "left top width height" of the whole picture; a place that does not hold the stored 40 x 20 pixels
  // is ignored.
  const struct {
    const char* name;
    const char* trim;
    // The stored pixels must fit at the given place. For "edge", 40 + 40 = 80 and 20 + 20 = 40 fit
    // exactly; for "out", 41 + 40 = 81 is one too many. A negative place, a whole smaller than the
    // pixels, a missing number and trailing text are refused too.
    bool framed;
  } cases[] = {{"cut", "10 5 80 40", true},    {"edge", "40 20 80 40", true}, {"out", "41 0 80 40", false},
               {"neg", "-1 0 80 40", false},   {"small", "0 0 20 10", false}, {"junk", "10 5 80", false},
               {"tail", "10 5 80 40 x", false}};
  AssetStore store(gpu, root.string());
  for (const auto& c : cases) {
    const fs::path file = root / "midnight" / (std::string(c.name) + ".png");
    write(file, solid(40, 20, 10));
    ASSERT_TRUE(test::markPng(file, AssetStore::kTrimKeyword, c.trim));
    store.enqueue("midnight/" + std::string(c.name) + ".png");
  }
  store.loadQueue({});
  finish(store);
  for (const auto& c : cases) {
    auto t = store.getTexture(c.name);
    ASSERT_TRUE(t) << c.name;
    EXPECT_EQ(t->frame().has_value(), c.framed) << c.name;
    EXPECT_EQ(t->width(), c.framed ? 80 : 40) << c.name;
    EXPECT_EQ(t->height(), c.framed ? 40 : 20) << c.name;
  }
  auto cut = store.getTexture("cut");
  // The frame is given relative to the stored pixels, so a left of 10 and a top of 5 become -10
  // and -5, the same sign convention as frameX in an atlas.
  EXPECT_EQ(cut->frame()->x, -10);
  EXPECT_EQ(cut->frame()->y, -5);
  EXPECT_TRUE(logged("unreadable trim \"10 5 80\""));
}

}  // namespace
}  // namespace engine
