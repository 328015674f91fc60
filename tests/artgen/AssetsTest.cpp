// Checks the generated assets against what the app relies on: file names, sizes, atlas sub-picture names and
// bounds, and the seams of the pictures that are laid side by side.
#include "core/PngText.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

// Loads the built pictures from the folder that the SH_ASSET_DIR macro names and compares what
// cairo and pugixml read back with tables written out here. kPictures holds the stand-alone
// pictures and atlasCases() the sprite sheets, so a change to an asset's name or size has to be
// made in these tables too. loadPng hands a surface to loaded, sizeOf and pixel, and the seam, sky
// and frame checks build on pixel. Two texts inside a PNG, its trim and its pixels per point, tie
// the stored size to the laid-out one.
const std::filesystem::path kAssets = SH_ASSET_DIR;

struct Size {
  int w, h;
};

using SurfacePtr = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;

// Cairo returns a surface in an error state, not a null pointer, when the file is missing or is no
// PNG, so callers assert loaded() before they read a size or a pixel. The returned pointer owns
// the surface.
SurfacePtr loadPng(const std::filesystem::path& p) {
  SurfacePtr s(cairo_image_surface_create_from_png(p.c_str()), &cairo_surface_destroy);
  return s;
}

bool loaded(const SurfacePtr& s) {
  return cairo_surface_status(s.get()) == CAIRO_STATUS_SUCCESS;
}

// Counts the pixels stored in the file, which can be fewer than the whole size that trimOf
// reports.
Size sizeOf(const SurfacePtr& s) {
  return {cairo_image_surface_get_width(s.get()), cairo_image_surface_get_height(s.get())};
}

// Reads one 32-bit cell with alpha in its top byte. The stride is in bytes and may be longer than
// 4 * width, so the row is found on the byte pointer before the cast. Nothing checks x and y; the
// caller keeps them inside sizeOf(s).
uint32_t pixel(const SurfacePtr& s, int x, int y) {
  const unsigned char* data = cairo_image_surface_get_data(s.get());
  const int stride = cairo_image_surface_get_stride(s.get());
  return reinterpret_cast<const uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride)[x];
}

// Adds up the differences of the four 8-bit channels, so the result runs from 0 to 4 * 255 = 1020.
// For 0xFF102030 and 0xFF112230 it is 0 + 2 + 1 + 0 = 3.
int channelDiff(uint32_t a, uint32_t b) {
  int d = 0;
  for (int shift = 0; shift < 32; shift += 8)
    d += std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF));
  return d;
}

// Sum over rows of the difference between columns x0 and x1.
double columnDiff(const SurfacePtr& s, int x0, int x1) {
  double sum = 0;
  for (int y = 0; y < sizeOf(s).h; ++y) sum += channelDiff(pixel(s, x0, y), pixel(s, x1, y));
  return sum;
}

// ---- Single pictures ----

struct Picture {
  const char* path;
  Size size;         // as laid out
  double scale = 1;  // pixels per point, said by the file
};

// Size times scale is the whole picture in pixels: BG_Star1 is laid out at 480 x 864 and must come
// to 360 x 648 at 0.75. An entry without a scale keeps 1, and its file must then carry no scale
// text.
const Picture kPictures[] = {
    {"midnight/BG_Sky.png", {1440, 1280}, 0.5},
    {"midnight/BG_Cloud.png", {1440, 420}, 0.5},
    {"midnight/BG_Star1.png", {480, 864}, 0.75},
    {"midnight/BG_Star2.png", {480, 864}, 0.75},
    {"midnight/BG_Town.png", {2880, 416}},
    {"chooseastro.png", {720, 1280}},
    {"register.png", {720, 1280}},
    {"Couple/couple.png", {720, 760}},
    {"Berrubchok/BG_Number1.png", {720, 1280}, 0.25},
    {"Berrubchok/BG_Number2.png", {360, 1280}},
    {"Berrubchok/brc_main.png", {720, 520}},
    {"Berrubchok/brc_predict.png", {720, 300}},
    {"iconsprite/history_thumb.png", {300, 190}},
};

// Where the stored pixels sit in the whole picture. The whole size has no default value, so it may
// be read only after all four numbers have been parsed.
struct Trim {
  int left = 0, top = 0;
  Size whole;
};

// An empty result means the stored pixels are the whole picture. A trim text that cannot be parsed
// also gives an empty result, but it has already failed the running test by then.
std::optional<Trim> trimOf(const char* path) {
  const std::optional<std::string> text = core::pngText(kAssets / path, "Trim");
  if (!text) return std::nullopt;
  Trim t;
  if (std::sscanf(text->c_str(), "%d %d %d %d", &t.left, &t.top, &t.whole.w, &t.whole.h) != 4) {
    ADD_FAILURE() << path << ": unreadable trim " << *text;
    return std::nullopt;
  }
  return t;
}

TEST(ArtgenPictures, EveryPictureHasItsSize) {
  for (const Picture& p : kPictures) {
    SCOPED_TRACE(p.path);
    const SurfacePtr s = loadPng(kAssets / p.path);
    ASSERT_TRUE(loaded(s));
    const std::optional<std::string> said = core::pngText(kAssets / p.path, "Pixels per point");
    // The text must be there exactly when the scale is not 1: a missing one fails for a scaled
    // picture, and a needless one fails for a plain picture.
    EXPECT_EQ(said.has_value(), p.scale != 1);
    if (said) {
      EXPECT_DOUBLE_EQ(std::stod(*said), p.scale);
    }
    // A trimmed picture gives its whole size, and its stored pixels must fit in it.
    Size whole = sizeOf(s);
    // Left and top are offsets into the whole picture, so offset plus stored size may reach its
    // edge but not pass it. Without a trim, the stored size itself is compared below.
    if (const std::optional<Trim> t = trimOf(p.path)) {
      EXPECT_LE(t->left + sizeOf(s).w, t->whole.w);
      EXPECT_LE(t->top + sizeOf(s).h, t->whole.h);
      whole = t->whole;
    }
    EXPECT_EQ(whole.w, std::lround(p.size.w * p.scale));
    EXPECT_EQ(whole.h, std::lround(p.size.h * p.scale));
  }
}

TEST(ArtgenPictures, FontsAreInstalledBesideThePictures) {
  EXPECT_TRUE(std::filesystem::is_regular_file(kAssets / "fonts/Waree.ttf"));
  EXPECT_TRUE(std::filesystem::is_regular_file(kAssets / "fonts/Waree-Bold.ttf"));
}

TEST(ArtgenPictures, SkyIsOpaqueAndTownIsClearAboveTheSkyline) {
  const SurfacePtr sky = loadPng(kAssets / "midnight/BG_Sky.png");
  ASSERT_TRUE(loaded(sky));
  // Every seventh pixel in both directions is enough of a sample: a 720 x 640 sky gives 103 * 92 =
  // 9476 of them. The assertion stops at the first pixel that is not opaque.
  for (int y = 0; y < sizeOf(sky).h; y += 7) {
    for (int x = 0; x < sizeOf(sky).w; x += 7) ASSERT_EQ(pixel(sky, x, y) >> 24, 0xFFu) << x << "," << y;
  }
  // The clear sky above the town is left out of its file; the ground is solid.
  const SurfacePtr town = loadPng(kAssets / "midnight/BG_Town.png");
  ASSERT_TRUE(loaded(town));
  const std::optional<Trim> trim = trimOf("midnight/BG_Town.png");
  ASSERT_TRUE(trim);
  EXPECT_GE(trim->top, 20);
  // The stored rows must end where the whole picture ends, so only rows at the top may have been
  // cut away, none of the ground.
  EXPECT_EQ(trim->top + sizeOf(town).h, trim->whole.h);
  EXPECT_EQ(pixel(town, 900, sizeOf(town).h - 1) >> 24, 0xFFu);
}

// Pictures laid side by side must continue across the seam no more abruptly than between two columns inside.
TEST(ArtgenPictures, TiledPicturesHaveNoSeam) {
  for (const char* path : {"midnight/BG_Cloud.png", "midnight/BG_Star1.png", "midnight/BG_Star2.png",
                           "Berrubchok/BG_Number2.png"}) {
    SCOPED_TRACE(path);
    const SurfacePtr s = loadPng(kAssets / path);
    ASSERT_TRUE(loaded(s));
    const int w = sizeOf(s).w;
    double inside = 0;
    // The steepest step between two neighbouring columns sets the measure for the seam, so a busy
    // picture is allowed a rougher seam than a smooth one.
    for (int x = 0; x + 1 < w; ++x) inside = std::max(inside, columnDiff(s, x, x + 1));
    // The last column is followed by the first when tiles stand side by side. If the steepest
    // inner step is 400, the seam may reach 1.25 * 400 + 64 = 564; the 64 keeps a nearly flat
    // picture from failing over tiny differences.
    EXPECT_LE(columnDiff(s, w - 1, 0), 1.25 * inside + 64);
  }
}

// ---- Atlases ----

struct Sub {
  std::string name;
  Size size;
};

// Three pictures for each sign, numbered from 0: a count of 12 gives icon0 to icon11 with their
// iconBig and iconSelect partners, 36 in all.
std::vector<Sub> signSubs(int count) {
  std::vector<Sub> subs;
  for (int i = 0; i < count; ++i) {
    subs.push_back({"icon" + std::to_string(i), {100, 100}});
    subs.push_back({"iconBig" + std::to_string(i), {110, 110}});
    subs.push_back({"iconSelect" + std::to_string(i), {100, 100}});
  }
  return subs;
}

struct AtlasCase {
  std::string base;  // relative to the assets folder, without extension
  std::vector<Sub> subs;
};

// The lists are complete, not samples: the atlas test also rejects a sub-picture that is not named
// here, so a new sprite needs its entry with its exact size.
std::vector<AtlasCase> atlasCases() {
  return {
      {"sprite/soravahorosprite",
       {{"icon_info", {72, 72}},
        {"icon_user", {96, 96}},
        {"icon_horo1", {96, 96}},
        {"icon_bigplay", {48, 48}},
        {"icon_button_arrow", {44, 44}},
        {"picker_arrow", {40, 24}},
        {"picker_button", {500, 80}},
        {"picker_panel", {480, 489}},
        {"zodiac_bg", {110, 110}},
        {"arc_zodiac", {190, 95}},
        {"spotlight", {180, 260}},
        {"zodiac_glow", {48, 32}},
        {"Astrologer1", {220, 340}},
        {"Astrologer2", {220, 340}},
        {"Astrologer3", {220, 340}}}},
      {"theme/soravahorotheme",
       {{"button-up-skin", {60, 60}},
        {"button-down-skin", {60, 60}},
        {"button-disabled-skin", {60, 60}},
        {"radio-uncheck-icon", {48, 48}},
        {"radio-selected-up-icon", {48, 48}},
        {"radio-selected-down-icon", {48, 48}},
        {"radio-selected-disabled-icon", {48, 48}},
        {"background-picklist-skin", {31, 31}},
        {"background-disabled-skin", {32, 32}},
        {"background-focused-skin", {32, 32}},
        {"vertical-scroll-bar-thumb-skin", {6, 24}},
        {"horizontal-scroll-bar-thumb-skin", {24, 6}},
        {"popup-title-skin", {120, 100}},
        {"popup-frame-top", {96, 32}},
        {"popup-frame-bottom", {96, 32}},
        {"popup-frame-left", {32, 8}},
        {"popup-frame-right", {32, 8}}}},
      {"initialsprite",
       {{"Initial_Title", {340, 120}},
        {"Initial_Downloading", {260, 44}},
        {"Initial_Logo", {300, 300}},
        {"Initial_Ring", {380, 380}}}},
      {"iconsprite/nuksudsprite", signSubs(12)},
      {"iconsprite/daysprite", signSubs(7)},
  };
}

struct Rect {
  int x, y, w, h;
};

TEST(ArtgenAtlases, DescriptorsNameEverySubPictureInsideTheirPicture) {
  for (const AtlasCase& c : atlasCases()) {
    SCOPED_TRACE(c.base);
    const SurfacePtr png = loadPng(kAssets / (c.base + ".png"));
    ASSERT_TRUE(loaded(png));
    const Size sheet = sizeOf(png);
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file((kAssets / (c.base + ".xml")).c_str()));
    const pugi::xml_node root = doc.child("TextureAtlas");
    ASSERT_TRUE(root);
    // The descriptor names its picture without a folder, so only the last part of the base is
    // compared: "theme/soravahorotheme" must give "soravahorotheme.png".
    EXPECT_EQ(std::string(root.attribute("imagePath").as_string()),
              std::filesystem::path(c.base).filename().string() + ".png");

    std::map<std::string, Rect> found;
    for (const pugi::xml_node sub : root.children("SubTexture")) {
      const std::string name = sub.attribute("name").as_string();
      // A missing x or y reads as -1 and fails the bounds check below; without that default it
      // would read as 0 and pass. A missing width or height reads as 0 and fails the size
      // comparison.
      const Rect r{sub.attribute("x").as_int(-1), sub.attribute("y").as_int(-1),
                   sub.attribute("width").as_int(), sub.attribute("height").as_int()};
      // On a duplicate name emplace keeps the first rectangle, so the later checks go on with that
      // one.
      EXPECT_TRUE(found.emplace(name, r).second) << "duplicate " << name;
      EXPECT_GE(r.x, 0) << name;
      EXPECT_GE(r.y, 0) << name;
      EXPECT_LE(r.x + r.w, sheet.w) << name;
      EXPECT_LE(r.y + r.h, sheet.h) << name;
    }
    std::set<std::string> expected;
    for (const Sub& s : c.subs) {
      expected.insert(s.name);
      const auto it = found.find(s.name);
      ASSERT_NE(it, found.end()) << "missing " << s.name;
      EXPECT_EQ(it->second.w, s.size.w) << s.name;
      EXPECT_EQ(it->second.h, s.size.h) << s.name;
    }
    for (const auto& [name, r] : found) EXPECT_TRUE(expected.count(name)) << "unexpected " << name;

    // Sub-pictures keep at least 2 px apart, so scaled drawing never picks up a neighbour.
    for (auto a = found.begin(); a != found.end(); ++a) {
      for (auto b = std::next(a); b != found.end(); ++b) {
        const Rect& p = a->second;
        const Rect& q = b->second;
        // A gap along one axis is enough. A picture at x = 0 that is 100 wide fills columns 0 to
        // 99, so its right-hand neighbour may start at 102, leaving columns 100 and 101 free.
        const bool apart =
            p.x + p.w + 2 <= q.x || q.x + q.w + 2 <= p.x || p.y + p.h + 2 <= q.y || q.y + q.h + 2 <= p.y;
        EXPECT_TRUE(apart) << a->first << " and " << b->first;
      }
    }
  }
}

// The pop-ups' frame pieces stretch without a seam: what is stretched, and the texels next to it that
// filtering reads, is one colour along the stretch.
TEST(ArtgenAtlases, PopUpFramePiecesStretchCleanly) {
  const SurfacePtr png = loadPng(kAssets / "theme/soravahorotheme.png");
  ASSERT_TRUE(loaded(png));
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_file((kAssets / "theme/soravahorotheme.xml").c_str()));
  // A name that is not found gives a rectangle of zeros, which the width or height assertion after
  // each call stops before any pixel is read.
  auto rectOf = [&](const char* name) {
    const pugi::xml_node sub = doc.child("TextureAtlas").find_child_by_attribute("SubTexture", "name", name);
    return Rect{sub.attribute("x").as_int(), sub.attribute("y").as_int(), sub.attribute("width").as_int(),
                sub.attribute("height").as_int()};
  };
  for (const char* name : {"popup-frame-top", "popup-frame-bottom"}) {
    const Rect r = rectOf(name);
    // The loop below relies on this width: columns 32 to 63 are the stretched middle third, and 31
    // and 64 are the texels beside it. Each row may have its own colour, which it has to keep
    // across all 34 columns.
    ASSERT_EQ(r.w, 96) << name;
    for (int y = 0; y < r.h; ++y)
      for (int x = 31; x <= 64; ++x)
        ASSERT_EQ(pixel(png, r.x + x, r.y + y), pixel(png, r.x + 32, r.y + y))
            << name << " " << x << "," << y;
  }
  // Gathered over both side pieces, so one opaque column in either of them is enough. Without it,
  // two fully clear pieces would pass the colour comparison.
  bool lined = false;
  for (const char* name : {"popup-frame-left", "popup-frame-right"}) {
    const Rect r = rectOf(name);
    // With 8 rows, 2 to 5 are stretched and 1 and 6 lie next to them. Row 4, read for the gold
    // line, is among the rows that must match row 2.
    ASSERT_EQ(r.h, 8) << name;
    for (int x = 0; x < r.w; ++x) {
      lined = lined || (pixel(png, r.x + x, r.y + 4) >> 24) == 0xFFu;
      for (int y = 1; y <= 6; ++y)
        ASSERT_EQ(pixel(png, r.x + x, r.y + y), pixel(png, r.x + x, r.y + 2)) << name << " " << x << "," << y;
    }
  }
  EXPECT_TRUE(lined) << "the sides carry the frame's solid gold line";
}

}  // namespace
