#pragma once
// FreeType faces, their glyphs, and the glyph pages they are packed into. Internal to the engine;
// display thread only.

#include "core/Bitmap.h"
#include "engine/Gpu.h"

#include <cstdint>
#include <memory>
#include <string>

namespace engine::text {

// Glyph pages are this wide and at most this tall.
inline constexpr int kPageSize = 1024;

struct Glyph {
  float advance = 0;                             // pixels
  int left = 0, top = 0, width = 0, height = 0;  // bitmap relative to the pen on the baseline
  int page = -1;                                 // -1: nothing to draw
  int px = 0, py = 0;                            // where the bitmap lies in its page
};

class SizedFont {
 public:
  virtual ~SizedFont() = default;
  int pixelSize() const { return pixelSize_; }
  float ascender() const { return ascender_; }
  float descender() const { return descender_; }  // negative
  float lineHeight() const { return lineHeight_; }
  // The glyph with its bitmap placed in a page.
  virtual const Glyph& glyph(char32_t codePoint) = 0;
  // Only its advance, in pixels (measuring places nothing in the pages).
  virtual float advance(char32_t codePoint) = 0;

 protected:
  int pixelSize_ = 0;
  float ascender_ = 0, descender_ = 0, lineHeight_ = 0;
};

// The face of a family at a size, or nullptr when no font file can be used (a line on the debug output,
// once per family). An unknown family falls back to the first registered one.
SizedFont* fontFor(const std::string& family, bool bold, int pixelSize);
// Changes whenever the registered families change (cached layouts are then stale).
std::uint64_t fontGeneration();

int pageCount();
// The page as a GPU picture of gpu, created or brought up to date as needed. Texture coordinates divide
// by the picture's own size: a page grows as it fills.
GpuPicture* pagePicture(int page, GpuBackend& gpu);
// The first page as a GPU picture of gpu, made if there is none yet, and the place (in its pixels) of the
// opaque white block it keeps: untextured quads are drawn from it, so they join the batches of text.
GpuPicture* whitePicture(GpuBackend& gpu, float& x, float& y);
// Frees the GPU pictures of pages that have grown since; call when no batch names them any more (after
// a frame was handed to the GPU).
void releaseRetiredPages();

}  // namespace engine::text
