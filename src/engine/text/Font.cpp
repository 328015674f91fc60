#include "text/Font.h"

#include "core/Log.h"
#include "engine/Font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SIZES_H
#include FT_SYNTHESIS_H

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace engine::text {

namespace {

// A page is kPageSize wide and starts kFirstPageHeight tall; it doubles its height as glyphs fill it, up
// to kPageSize, so the screens' glyphs take no more memory than they need. A full page opens the next.
constexpr int kFirstPageHeight = 128;

// A page keeps the glyphs' coverage, a byte a pixel; the GPU gets white with that alpha, made from it
// when uploaded (a quarter of the memory an RGBA copy would hold).
struct Page {
  std::vector<std::uint8_t> coverage;  // kPageSize x height
  int height = 0;
  int shelfX = 0, shelfY = 0, shelfH = 0;
  GpuPicturePtr gpu;
  GpuBackend* gpuOwner = nullptr;
  IntRect dirty;
};

// The RGBA pixels of a part of a page.
void expand(const Page& p, IntRect r, std::vector<std::uint8_t>& out) {
  out.resize(static_cast<std::size_t>(r.width) * r.height * 4);
  std::uint8_t* o = out.data();
  for (int y = 0; y < r.height; ++y) {
    const std::uint8_t* c = p.coverage.data() + static_cast<std::size_t>(r.y + y) * kPageSize + r.x;
    for (int x = 0; x < r.width; ++x, o += 4) o[0] = o[1] = o[2] = 255, o[3] = c[x];
  }
}

void expandWhole(const Page& p, core::Bitmap& out) {
  out.width = kPageSize;
  out.height = p.height;
  expand(p, {0, 0, kPageSize, p.height}, out.pixels);
}

struct Family {
  std::string regular, bold;
};

class FtSizedFont;

struct FontSystem {
  FT_Library lib = nullptr;
  std::map<std::string, Family> families;
  std::string firstFamily;
  std::map<std::string, FT_Face> faces;  // by path; nullptr: could not be opened
  std::map<std::tuple<std::string, bool, int>, std::unique_ptr<FtSizedFont>> sized;
  std::vector<Page> pages;
  // GPU pictures of pages that grew: batches of the frame being drawn may still name them.
  std::vector<GpuPicturePtr> retired;
  std::uint64_t generation = 1;
  std::set<std::string> warned;

  FontSystem();
  ~FontSystem();
  FT_Face face(const std::string& path);
  bool place(int w, int h, int& page, int& x, int& y);
  void warnOnce(const std::string& key, const std::string& line) {
    if (warned.insert(key).second) core::debugLog(line);
  }
};

FontSystem& fonts() {
  static FontSystem system;
  return system;
}

class FtSizedFont final : public SizedFont {
 public:
  FtSizedFont(FT_Face face, bool synthBold, int pixelSize) : face_(face), synthBold_(synthBold) {
    pixelSize_ = pixelSize;
    if (FT_New_Size(face_, &size_) != 0) size_ = nullptr;
    if (size_) {
      FT_Activate_Size(size_);
      FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>(pixelSize));
      ascender_ = static_cast<float>(face_->size->metrics.ascender) / 64.0f;
      descender_ = static_cast<float>(face_->size->metrics.descender) / 64.0f;
      lineHeight_ = static_cast<float>(face_->size->metrics.height) / 64.0f;
      if (lineHeight_ <= 0) lineHeight_ = ascender_ - descender_;
    }
  }
  ~FtSizedFont() override {
    if (size_) FT_Done_Size(size_);
  }

  static bool invisible(char32_t cp) {
    return cp < 0x20 || cp == 0x200B || cp == 0xFEFF || cp == 0x200C || cp == 0x200D;
  }

  // Loads the outline into the face's slot; false when there is none.
  bool load(char32_t cp) {
    if (!size_ || invisible(cp)) return false;
    FT_Activate_Size(size_);
    const FT_UInt index = FT_Get_Char_Index(face_, cp);
    if (FT_Load_Glyph(face_, index, FT_LOAD_DEFAULT) != 0) return false;
    if (synthBold_) FT_GlyphSlot_Embolden(face_->glyph);
    return true;
  }

  // Measuring (line breaking, shrinking a text to fit) places nothing in the glyph pages.
  float advance(char32_t cp) override {
    if (auto it = glyphs_.find(cp); it != glyphs_.end()) return it->second.advance;
    if (auto it = advances_.find(cp); it != advances_.end()) return it->second;
    const float a = load(cp) ? static_cast<float>(face_->glyph->advance.x) / 64.0f : 0.0f;
    advances_.emplace(cp, a);
    return a;
  }

  const Glyph& glyph(char32_t cp) override {
    auto it = glyphs_.find(cp);
    if (it != glyphs_.end()) return it->second;
    Glyph& g = glyphs_[cp];
    if (!load(cp)) return g;
    FT_GlyphSlot slot = face_->glyph;
    g.advance = static_cast<float>(slot->advance.x) / 64.0f;
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return g;
    const FT_Bitmap& bm = slot->bitmap;
    if (bm.width == 0 || bm.rows == 0 || bm.pixel_mode != FT_PIXEL_MODE_GRAY) return g;
    const int w = static_cast<int>(bm.width), h = static_cast<int>(bm.rows);
    int page = 0, x = 0, y = 0;
    if (!fonts().place(w, h, page, x, y)) return g;
    Page& p = fonts().pages[static_cast<std::size_t>(page)];
    for (int row = 0; row < h; ++row) {
      const std::uint8_t* src = bm.buffer + static_cast<std::ptrdiff_t>(row) * bm.pitch;
      std::copy(src, src + w, p.coverage.data() + static_cast<std::size_t>(y + row) * kPageSize + x);
    }
    // Grow the page's dirty rectangle.
    IntRect r{x, y, w, h};
    if (p.dirty.empty()) {
      p.dirty = r;
    } else {
      const int l = std::min(p.dirty.x, r.x), t = std::min(p.dirty.y, r.y);
      const int rr = std::max(p.dirty.x + p.dirty.width, r.x + r.width);
      const int bb = std::max(p.dirty.y + p.dirty.height, r.y + r.height);
      p.dirty = {l, t, rr - l, bb - t};
    }
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    g.width = w;
    g.height = h;
    g.page = page;
    g.px = x;
    g.py = y;
    return g;
  }

 private:
  FT_Face face_;
  FT_Size size_ = nullptr;
  bool synthBold_;
  std::unordered_map<char32_t, Glyph> glyphs_;
  std::unordered_map<char32_t, float> advances_;
};

FontSystem::FontSystem() {
  if (FT_Init_FreeType(&lib) != 0) {
    lib = nullptr;
    core::debugLog("text: FreeType cannot be initialised; no text will be drawn");
  }
}

FontSystem::~FontSystem() {
  sized.clear();
  for (auto& [path, f] : faces) {
    if (f) FT_Done_Face(f);
  }
  if (lib) FT_Done_FreeType(lib);
}

FT_Face FontSystem::face(const std::string& path) {
  auto it = faces.find(path);
  if (it != faces.end()) return it->second;
  FT_Face f = nullptr;
  if (!lib || FT_New_Face(lib, path.c_str(), 0, &f) != 0) {
    f = nullptr;
    warnOnce("file:" + path, "text: cannot open the font file " + path);
  }
  faces[path] = f;
  return f;
}

bool FontSystem::place(int w, int h, int& page, int& x, int& y) {
  const int pw = w + 2, ph = h + 2;  // one pixel of padding against bleeding
  if (pw > kPageSize || ph > kPageSize) return false;
  auto fits = [&](Page& p) {
    if (p.shelfX + pw > kPageSize) {
      p.shelfY += p.shelfH;
      p.shelfX = 0;
      p.shelfH = 0;
    }
    if (p.shelfY + ph <= p.height) return true;
    if (p.shelfY + ph > kPageSize) return false;
    // Grow: the same width, twice the height (or more), the glyphs where they were.
    int height = p.height;
    while (height < p.shelfY + ph) height *= 2;
    p.height = std::min(height, kPageSize);
    p.coverage.resize(static_cast<std::size_t>(kPageSize) * p.height, 0);
    if (p.gpu) retired.push_back(std::move(p.gpu));
    p.gpu = nullptr;
    p.gpuOwner = nullptr;
    p.dirty = {};
    return true;
  };
  if (pages.empty() || !fits(pages.back())) {
    Page p;
    p.height = std::max(kFirstPageHeight, std::min(kPageSize, ph));
    p.coverage.assign(static_cast<std::size_t>(kPageSize) * p.height, 0);
    pages.push_back(std::move(p));
  }
  Page& p = pages.back();
  page = static_cast<int>(pages.size()) - 1;
  x = p.shelfX + 1;
  y = p.shelfY + 1;
  p.shelfX += pw;
  p.shelfH = std::max(p.shelfH, ph);
  return true;
}

}  // namespace

SizedFont* fontFor(const std::string& family, bool bold, int pixelSize) {
  FontSystem& fs = fonts();
  auto fam = fs.families.find(family);
  if (fam == fs.families.end()) {
    if (fs.firstFamily.empty()) {
      fs.warnOnce("family:" + family, "text: no font family is registered; \"" + family + "\" draws nothing");
      return nullptr;
    }
    // An empty name asks for the default family without a warning.
    if (!family.empty())
      fs.warnOnce("family:" + family,
                  "text: font family \"" + family + "\" is not registered; using \"" + fs.firstFamily + "\"");
    fam = fs.families.find(fs.firstFamily);
  }
  const bool haveBold = !fam->second.bold.empty();
  const std::string& path = bold && haveBold ? fam->second.bold : fam->second.regular;
  const bool synth = bold && !haveBold;
  pixelSize = std::clamp(pixelSize, 1, 512);
  auto key = std::make_tuple(path, synth, pixelSize);
  auto it = fs.sized.find(key);
  if (it != fs.sized.end()) return it->second.get();
  FT_Face f = fs.face(path);
  if (!f) return nullptr;
  auto font = std::make_unique<FtSizedFont>(f, synth, pixelSize);
  SizedFont* raw = font.get();
  fs.sized.emplace(key, std::move(font));
  return raw;
}

std::uint64_t fontGeneration() {
  return fonts().generation;
}

int pageCount() {
  return static_cast<int>(fonts().pages.size());
}

void releaseRetiredPages() {
  fonts().retired.clear();
}

GpuPicture* pagePicture(int index, GpuBackend& gpu) {
  FontSystem& fs = fonts();
  if (index < 0 || index >= static_cast<int>(fs.pages.size())) return nullptr;
  Page& p = fs.pages[static_cast<std::size_t>(index)];
  if (p.gpu && p.gpuOwner == &gpu && p.gpu->backend() == &gpu) {
    if (!p.dirty.empty()) {
      std::vector<std::uint8_t> rgba;
      expand(p, p.dirty, rgba);
      gpu.updatePicture(*p.gpu, p.dirty, rgba.data(), p.dirty.width * 4);
    }
  } else {
    PictureSource again;
    // After a device reset: the page as it is then (pages only grow, and a grown page is a new picture).
    again.make = [index](core::Bitmap& out) {
      const auto& pages = fonts().pages;
      if (index >= static_cast<int>(pages.size())) return false;
      expandWhole(pages[static_cast<std::size_t>(index)], out);
      return true;
    };
    core::Bitmap whole;
    expandWhole(p, whole);
    p.gpu = gpu.createPicture(whole, std::move(again));
    p.gpuOwner = &gpu;
  }
  p.dirty = {};
  return p.gpu->valid() ? p.gpu.get() : nullptr;
}

}  // namespace engine::text

namespace engine {

void Fonts::registerFamily(const std::string& family, const std::string& regularPath,
                           const std::string& boldPath) {
  auto& fs = text::fonts();
  auto& f = fs.families[family];
  if (f.regular == regularPath && f.bold == boldPath) return;
  f.regular = regularPath;
  f.bold = boldPath;
  if (fs.firstFamily.empty()) fs.firstFamily = family;
  ++fs.generation;
}

bool Fonts::hasFamily(const std::string& family) {
  return text::fonts().families.count(family) != 0;
}

}  // namespace engine
