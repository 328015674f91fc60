/*
 * Keeps pictures as SDL textures and draws batches of triangles with them. The constructor probes
 * which blend modes the renderer accepts, and the resulting flags decide how pixels are stored,
 * how vertex colours are prepared and which mode a batch uses; these three must agree or edges
 * come out too dark or too bright. Large opaque pictures from files are stored as YUV planes, the
 * others as RGBA. When textures have to be made anew, each picture's source supplies the pixels
 * again. The pixel and vertex buffers are scratch space reused between calls.
 */
#include "backend/SdlGpu.h"

#include "core/Log.h"
#include "platform/PictureCodec.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

namespace engine {

namespace {

SDL_BlendMode premultipliedNormal() {
  // The source factor is ONE because the colour already contains its alpha; multiplying by alpha
  // again would darken soft edges.
  return SDL_ComposeCustomBlendMode(SDL_BLENDFACTOR_ONE, SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA,
                                    SDL_BLENDOPERATION_ADD, SDL_BLENDFACTOR_ONE,
                                    SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA, SDL_BLENDOPERATION_ADD);
}

SDL_BlendMode premultipliedAdd() {
  // The alpha factors ZERO and ONE leave the target's alpha as it was, so only light is added.
  return SDL_ComposeCustomBlendMode(SDL_BLENDFACTOR_ONE, SDL_BLENDFACTOR_ONE, SDL_BLENDOPERATION_ADD,
                                    SDL_BLENDFACTOR_ZERO, SDL_BLENDFACTOR_ONE, SDL_BLENDOPERATION_ADD);
}

SDL_BlendMode screenBlend() {
  // Computes s + d * (1 - s): two values of 0.5 give 0.75, and the result cannot pass 1.
  return SDL_ComposeCustomBlendMode(SDL_BLENDFACTOR_ONE, SDL_BLENDFACTOR_ONE_MINUS_SRC_COLOR,
                                    SDL_BLENDOPERATION_ADD, SDL_BLENDFACTOR_ONE,
                                    SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA, SDL_BLENDOPERATION_ADD);
}

SDL_BlendMode multiplyBlend() {
  // Computes s * d + d * (1 - alpha). With premultiplied input a fully transparent pixel is 0 in
  // every channel and leaves the target unchanged.
  return SDL_ComposeCustomBlendMode(SDL_BLENDFACTOR_DST_COLOR, SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA,
                                    SDL_BLENDOPERATION_ADD, SDL_BLENDFACTOR_ONE,
                                    SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA, SDL_BLENDOPERATION_ADD);
}

// Full-range BT.601 (JFIF), as the renderer's JPEG mode reads it back; colour is the mean of each 2 x 2
// block. By hand rather than SDL_ConvertPixels, which goes through a whole second RGBA copy.
void toYuv420(const core::Bitmap& b, std::uint8_t* y, std::uint8_t* u, std::uint8_t* v) {
  // The colour planes round up, so a picture 5 pixels wide has 3 colour columns and the last one
  // covers a single pixel.
  const int w = b.width, h = b.height, cw = (w + 1) / 2;
  const std::uint8_t* px = b.pixels.data();
  auto clamp8 = [](int x) { return static_cast<std::uint8_t>(std::clamp(x, 0, 255)); };
  for (int row = 0; row < h; ++row) {
    const std::uint8_t* p = px + static_cast<std::size_t>(row) * w * 4;
    std::uint8_t* out = y + static_cast<std::size_t>(row) * w;
    // The three weights add up to 65536, so a grey pixel keeps its exact value and white stays
    // 255.
    for (int x = 0; x < w; ++x, p += 4)  // 16-bit fixed point, rounded
      out[x] = clamp8((19595 * p[0] + 38470 * p[1] + 7471 * p[2] + 32768) >> 16);
  }
  for (int by = 0; by < h; by += 2) {
    for (int bx = 0; bx < w; bx += 2) {
      // n counts the pixels really inside the block: 4 normally, 2 along an odd edge, 1 in an odd
      // corner.
      int r = 0, g = 0, bl = 0, n = 0;
      for (int dy = 0; dy < 2 && by + dy < h; ++dy)
        for (int dx = 0; dx < 2 && bx + dx < w; ++dx, ++n) {
          const std::uint8_t* p = px + (static_cast<std::size_t>(by + dy) * w + bx + dx) * 4;
          r += p[0], g += p[1], bl += p[2];
        }
      const std::size_t at = static_cast<std::size_t>(by / 2) * cw + bx / 2;
      // Coefficients times 65536, summed over n pixels: divided by n * 65536, rounded (the offset of 128
      // keeps the sum positive).
      const long long d = 65536LL * n, base = 128 * d + d / 2;
      // The weights of each line add up to 0, so grey gives exactly 128. Pure blue comes to 256
      // here, which is why the result is clamped.
      u[at] = clamp8(static_cast<int>((base - 11059LL * r - 21709LL * g + 32768LL * bl) / d));
      v[at] = clamp8(static_cast<int>((base + 32768LL * r - 27439LL * g - 5329LL * bl) / d));
    }
  }
}

// Below this a picture is not worth the conversion.
constexpr long kCompactMinPixels = 256 * 1024;

// Maps to the modes built into SDL, for pictures with straight alpha and for renderers that refuse
// a custom mode.
SDL_BlendMode straightMode(BlendMode m) {
  switch (m) {
    case BlendMode::Add:
    case BlendMode::Screen:  // the fallback without custom modes
      return SDL_BLENDMODE_ADD;
    case BlendMode::Multiply:
      return SDL_BLENDMODE_MUL;
    case BlendMode::None:
      return SDL_BLENDMODE_NONE;
    default:
      return SDL_BLENDMODE_BLEND;
  }
}

std::uint8_t times(unsigned v, unsigned a) {
  // Adding 127 rounds to the nearest value: 200 at alpha 128 gives 100, and alpha 255 returns v
  // unchanged.
  return static_cast<std::uint8_t>((v * a + 127) / 255);
}

// Rows of straight-alpha pixels into out (width pixels a row, packed), premultiplied.
void premultiplyRows(const std::uint8_t* rgba, int pitch, int width, int rows, std::uint8_t* out) {
  for (int y = 0; y < rows; ++y) {
    // The pitch may be larger than a packed row, as when the rows belong to a part of a wider
    // picture; the output has no such gaps.
    const std::uint8_t* p = rgba + static_cast<std::ptrdiff_t>(y) * pitch;
    for (int x = 0; x < width; ++x, p += 4, out += 4) {
      const unsigned a = p[3];
      out[0] = times(p[0], a);
      out[1] = times(p[1], a);
      out[2] = times(p[2], a);
      out[3] = p[3];
    }
  }
}

// Premultiplying changes nothing where alpha is 255, so write uses this to upload such pixels
// without a copy.
bool opaqueRows(const std::uint8_t* rgba, int pitch, int width, int rows) {
  for (int y = 0; y < rows; ++y) {
    const std::uint8_t* p = rgba + static_cast<std::ptrdiff_t>(y) * pitch;
    for (int x = 0; x < width; ++x)
      if (p[x * 4 + 3] != 255) return false;
  }
  return true;
}

}  // namespace

SdlGpu::SdlGpu(SDL_Renderer* renderer) : renderer_(renderer) {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer_, &info) == 0) {
    name_ = info.name ? info.name : "unknown";
    // The smaller side serves as the one limit for both directions. A reported 0 says nothing, and
    // the default stays.
    if (info.max_texture_width > 0) maxTexture_ = std::min(info.max_texture_width, info.max_texture_height);
  }
  // Probe once whether the renderer takes the custom modes (the software renderer does not).
  if (SDL_Texture* probe =
          SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, 1, 1)) {
    // Both modes must be accepted. Setting them on a 1 x 1 texture tests this without drawing
    // anything.
    customBlend_ = SDL_SetTextureBlendMode(probe, screenBlend()) == 0 &&
                   SDL_SetTextureBlendMode(probe, multiplyBlend()) == 0;
    SDL_DestroyTexture(probe);
  }
  if (customBlend_) {
    if (SDL_Texture* probe =
            SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, 1, 1)) {
      // Tried only after the first probe succeeded, so premultiplied_ implies customBlend_. This
      // has to be settled before the first upload, since it fixes how pixels are stored.
      premultiplied_ = SDL_SetTextureBlendMode(probe, premultipliedNormal()) == 0 &&
                       SDL_SetTextureBlendMode(probe, premultipliedAdd()) == 0;
      SDL_DestroyTexture(probe);
    }
  }
  if (!customBlend_)
    core::debugLog("gpu: renderer " + name_ + " has no custom blend modes; screen draws additive");
  // Full range both ways: the limited range would band dark gradients.
  SDL_SetYUVConversionMode(SDL_YUV_CONVERSION_JPEG);
}

SdlGpu::~SdlGpu() {
  detachAll();
}

SDL_Texture* SdlGpu::uploadRgba(const core::Bitmap& pixels) {
  // SDL reads width * height * 4 bytes whatever the vector holds, so a buffer that is too short is
  // refused.
  if (pixels.empty() || pixels.pixels.size() < static_cast<std::size_t>(pixels.width) * pixels.height * 4)
    return nullptr;
  SDL_Texture* t = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC,
                                     pixels.width, pixels.height);
  if (!t) {
    core::debugLog("gpu: cannot create a texture of " + std::to_string(pixels.width) + "x" +
                   std::to_string(pixels.height) + ": " + SDL_GetError());
    return nullptr;
  }
  if (write(t, {0, 0, pixels.width, pixels.height}, pixels.pixels.data(), pixels.width * 4) != 0)
    core::debugLog(std::string("gpu: texture upload failed: ") + SDL_GetError());
  SDL_SetTextureBlendMode(t, static_cast<SDL_BlendMode>(blendMode(BlendMode::Normal)));
  SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
  return t;
}

int SdlGpu::write(SDL_Texture* texture, const SDL_Rect& rect, const std::uint8_t* rgba, int pitch) {
  // Straight storage and fully opaque pixels need no conversion and go up directly from the
  // caller's memory.
  if (!premultiplied_ || opaqueRows(rgba, pitch, rect.w, rect.h))
    return SDL_UpdateTexture(texture, &rect, rgba, pitch);
  // A band of rows at a time: no second copy of a whole picture.
  constexpr int kBand = 64;
  int rc = 0;
  for (int y = 0; y < rect.h && rc == 0; y += kBand) {
    // The last band may be shorter: 150 rows go up as 64, 64 and 22.
    const int rows = std::min(kBand, rect.h - y);
    pixels_.resize(static_cast<std::size_t>(rect.w) * rows * 4);
    premultiplyRows(rgba + static_cast<std::ptrdiff_t>(y) * pitch, pitch, rect.w, rows, pixels_.data());
    const SDL_Rect band{rect.x, rect.y + y, rect.w, rows};
    rc = SDL_UpdateTexture(texture, &band, pixels_.data(), rect.w * 4);
  }
  // Kept small between uploads: glyph pages grow by bands like these, pictures load once.
  if (pixels_.capacity() > static_cast<std::size_t>(kBand) * 1024 * 4)
    std::vector<std::uint8_t>().swap(pixels_);
  // The loop stops at the first band that fails, and its code is returned; earlier bands are
  // already in the texture.
  return rc;
}

int SdlGpu::blendMode(BlendMode m) const {
  // For straight pictures, screen and multiply come back as their standard substitutes; draw
  // replaces them where the renderer takes the custom modes.
  if (!premultiplied_) return straightMode(m);
  switch (m) {
    case BlendMode::Add:
      return premultipliedAdd();
    case BlendMode::Screen:
      return screenBlend();
    case BlendMode::Multiply:
      return multiplyBlend();
    case BlendMode::None:
      return SDL_BLENDMODE_NONE;
    default:
      return premultipliedNormal();
  }
}

SDL_Texture* SdlGpu::uploadCompact(const core::Bitmap& pixels) {
  const int w = pixels.width, h = pixels.height, cw = (w + 1) / 2, ch = (h + 1) / 2;
  SDL_Texture* t = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_IYUV, SDL_TEXTUREACCESS_STATIC, w, h);
  if (!t) return nullptr;
  const std::size_t luma = static_cast<std::size_t>(w) * h, chroma = static_cast<std::size_t>(cw) * ch;
  // One buffer holds the three planes in the order Y, U, V. A 5 x 3 picture needs 15 bytes of Y
  // and 3 x 2 for each colour plane, 27 in all.
  std::vector<std::uint8_t> planes(luma + 2 * chroma);
  toYuv420(pixels, planes.data(), planes.data() + luma, planes.data() + luma + chroma);
  if (SDL_UpdateYUVTexture(t, nullptr, planes.data(), w, planes.data() + luma, cw,
                           planes.data() + luma + chroma, cw) != 0) {
    core::debugLog(std::string("gpu: no compact texture: ") + SDL_GetError());
    SDL_DestroyTexture(t);
    // The caller takes null as a sign to store the picture as RGBA instead.
    return nullptr;
  }
  SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
  SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
  return t;
}

// Replaces the native pointer without destroying the texture it pointed to, so an old texture must
// be destroyed first, as rebuildAll does.
void SdlGpu::upload(GpuPicture& picture, const core::Bitmap& pixels) {
  // Cleared first, so that the flag is right if the compact attempt fails and the picture ends up
  // as RGBA.
  picture.setCompact(false);
  // Only pictures from files: nobody redraws those in part. Not those stored below their size: they are
  // small already, and magnifying three planes costs a software driver far more than one.
  if (picture.opaque() && !picture.source().path.empty() && picture.source().pixelsPerPoint >= 1 &&
      static_cast<long>(pixels.width) * pixels.height >= kCompactMinPixels) {
    if (SDL_Texture* t = uploadCompact(pixels)) {
      picture.setNative(t);
      picture.setCompact(true);
      return;
    }
  }
  picture.setNative(uploadRgba(pixels));
}

void SdlGpu::writePicture(GpuPicture& picture, IntRect rect, const std::uint8_t* rgba, int pitch) {
  auto* t = static_cast<SDL_Texture*>(picture.native());
  // A compact picture holds YUV planes, into which RGBA rows cannot be written, so the call does
  // nothing.
  if (!t || !rgba || rect.empty() || picture.compact()) return;
  // Only the part inside the picture; the pixels keep their place in the caller's rectangle.
  const int x0 = std::max(rect.x, 0), y0 = std::max(rect.y, 0);
  const int x1 = std::min(rect.x + rect.width, picture.width()),
            y1 = std::min(rect.y + rect.height, picture.height());
  if (x1 <= x0 || y1 <= y0) return;
  const SDL_Rect r{x0, y0, x1 - x0, y1 - y0};
  // Moves to the first visible pixel. With rect.x at -3, x0 is 0 and each row starts 12 bytes
  // further in, while the pitch stays that of the caller's whole rectangle.
  write(t, r, rgba + static_cast<std::ptrdiff_t>(y0 - rect.y) * pitch + (x0 - rect.x) * 4, pitch);
}

bool SdlGpu::sourcePixels(const GpuPicture& picture, core::Bitmap& out) const {
  const PictureSource& s = picture.source();
  // Sources are tried in order: a kept bitmap, a function that makes the pixels, then the file. If
  // a function is set, its result is final and the path is not tried.
  if (s.bitmap) {
    out = *s.bitmap;
    return true;
  }
  if (s.make) return s.make(out);
  if (!s.path.empty()) {
    std::string error;
    if (platform::decodePictureFile(s.path, out, &error)) return true;
    core::debugLog("gpu: cannot rebuild " + s.path + ": " + error);
  }
  return false;
}

void SdlGpu::destroyNative(GpuPicture& picture) {
  if (auto* t = static_cast<SDL_Texture*>(picture.native())) SDL_DestroyTexture(t);
  // Cleared so that a second call finds nothing left to destroy.
  picture.setNative(nullptr);
}

void SdlGpu::rebuildAll() {
  for (GpuPicture* p : livePictures()) {
    if (auto* t = static_cast<SDL_Texture*>(p->native())) SDL_DestroyTexture(t);
    // Cleared before the pixels are fetched, so the picture does not point to a destroyed texture
    // while its source is running.
    p->setNative(nullptr);
    core::Bitmap pixels;
    if (sourcePixels(*p, pixels)) {
      upload(*p, pixels);
    } else {
      // Keep something visible rather than an invalid picture that draws nothing.
      p->setNative(uploadRgba(placeholderBitmap()));
    }
  }
  rebuilt();
}

void SdlGpu::draw(std::span<const Vertex> vertices, std::span<const int> indices,
                  std::span<const DrawBatch> batches) {
  bool clipOn = false;
  for (const DrawBatch& b : batches) {
    if (b.indexCount <= 0 || b.vertexCount <= 0) continue;
    SDL_Texture* texture = nullptr;
    if (b.picture) {
      texture = static_cast<SDL_Texture*>(b.picture->native());
      // A picture without a texture skips its batch. A batch with no picture at all is drawn in
      // plain vertex colours.
      if (!texture) continue;
    }
    // This pointer is passed to SDL as vertex 0, so a batch's indices count from its own first
    // vertex and not from the start of the whole array.
    const Vertex* v = vertices.data() + b.firstVertex;
    // Premultiplied pictures take premultiplied colours; so do screen and multiply on their own.
    if (premultiplied_ ||
        (customBlend_ && (b.blend == BlendMode::Screen || b.blend == BlendMode::Multiply))) {
      // The input is read-only, so the colours are changed in a scratch copy, whose memory is
      // reused by later batches.
      vertices_.assign(v, v + b.vertexCount);
      for (Vertex& p : vertices_) {
        p.r = times(p.r, p.a);
        p.g = times(p.g, p.a);
        p.b = times(p.b, p.a);
      }
      v = vertices_.data();
    }
    SDL_BlendMode mode = static_cast<SDL_BlendMode>(blendMode(b.blend));
    // blendMode gave the standard substitute here. The vertex colours were premultiplied above for
    // exactly this case, so the custom mode must go with them.
    if (!premultiplied_ && customBlend_ && b.blend == BlendMode::Screen) mode = screenBlend();
    if (!premultiplied_ && customBlend_ && b.blend == BlendMode::Multiply) mode = multiplyBlend();
    if (texture) {
      if (SDL_SetTextureBlendMode(texture, mode) != 0) {
        // The renderer refused the mode: draw with the closest standard one, never fail.
        mode = straightMode(b.blend);
        SDL_SetTextureBlendMode(texture, mode);
      }
      // Set for each batch, because the same texture may be drawn smoothed in one and unsmoothed
      // in the next.
      SDL_SetTextureScaleMode(texture, b.smoothing ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    } else if (SDL_SetRenderDrawBlendMode(renderer_, mode) != 0) {
      SDL_SetRenderDrawBlendMode(renderer_, straightMode(b.blend));
    }
    if (b.clipped) {
      const SDL_Rect r{b.clip.x, b.clip.y, b.clip.width, b.clip.height};
      SDL_RenderSetClipRect(renderer_, &r);
      // Remembers that a clip is active, so the next unclipped batch removes it, and runs of
      // unclipped batches make no extra call.
      clipOn = true;
    } else if (clipOn) {
      SDL_RenderSetClipRect(renderer_, nullptr);
      clipOn = false;
    }
    static_assert(sizeof(SDL_Color) == 4);
    // SDL reads positions, colours and texture coordinates straight out of Vertex by stride. So x
    // and y, the four colour bytes from r, and u and v must each stay adjacent and in that order.
    SDL_RenderGeometryRaw(renderer_, texture, &v->x, sizeof(Vertex),
                          reinterpret_cast<const SDL_Color*>(&v->r), sizeof(Vertex), &v->u, sizeof(Vertex),
                          b.vertexCount, indices.data() + b.firstIndex, b.indexCount, sizeof(int));
  }
  // The clip belongs to the renderer and would otherwise cut off whatever is drawn next.
  if (clipOn) SDL_RenderSetClipRect(renderer_, nullptr);
}

}  // namespace engine
