#pragma once
// The GPU back-end interface. The display tree draws through a Painter, which hands batched triangles to
// a GpuBackend; backend/SdlGpu.cpp is the real one, NullGpu records sizes only and serves unit tests that
// have no window. No type of a back end's library appears here.

#include "core/Bitmap.h"
#include "engine/BlendMode.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace engine {

class GpuBackend;

// What a picture is rebuilt from after the device lost its GPU context: the file it was decoded from, a
// bitmap kept in memory (generated pictures), or a function that makes its pixels again (glyph pages,
// which keep their coverage at a byte a pixel). Exactly one is set.
struct PictureSource {
  std::string path;
  std::shared_ptr<core::Bitmap> bitmap;
  std::function<bool(core::Bitmap& out)> make;
  // Pixels per point the file says it is stored at: below 1 the picture is magnified wherever drawn.
  float pixelsPerPoint = 1;
};

struct IntRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool empty() const { return width <= 0 || height <= 0; }
};

// The parts of a picture that draw anything, as rectangles of its pixels found at upload, each with a
// margin of what filtering reads beyond it. With normal blending only `opaque` (overwriting, no blending
// needed) and `translucent` draw anything; added or screened, only `lit` (pixels with colour) does.
struct PictureAreas {
  struct Area {
    int x0, y0, x1, y1;  // pixels [x0, x1) x [y0, y1)
  };
  std::vector<Area> opaque, translucent, lit;
  // Per column, the first row from which it and its neighbours are opaque down to the bottom, a row of
  // filtering added (the height where the bottom is not opaque); empty when no column ends opaque. What
  // lies behind a picture's opaque foot need not be drawn.
  std::vector<std::uint16_t> opaqueFrom;

  // nullptr for a picture too small to be worth cutting up, or too scattered to be cut into few areas.
  static std::unique_ptr<const PictureAreas> of(const core::Bitmap& pixels);
};

// What the GPU back end notes about pixels at upload: found once, on any thread (a decoding worker finds
// them beside the decoding, so the display thread need not).
struct PictureFacts {
  bool known = false;
  bool opaque = false;
  std::unique_ptr<const PictureAreas> areas;

  static PictureFacts of(const core::Bitmap& pixels);
};

// One texture on the GPU. Made by GpuBackend::createPicture, owned through shared_ptr by textures; release()
// frees the GPU memory at once (the asset store's removal), after which valid() is false and drawing it draws
// nothing.
class GpuPicture {
 public:
  GpuPicture(GpuBackend* backend, int width, int height, PictureSource source);
  ~GpuPicture();
  GpuPicture(const GpuPicture&) = delete;
  GpuPicture& operator=(const GpuPicture&) = delete;

  int width() const { return width_; }
  int height() const { return height_; }
  bool valid() const { return backend_ != nullptr && native_ != nullptr; }
  void release();
  const PictureSource& source() const { return source_; }
  GpuBackend* backend() const { return backend_; }
  // Every pixel fully opaque (known at upload): normal blending can then overwrite instead of blend.
  bool opaque() const { return opaque_; }
  // Where the picture draws anything (known at upload for larger pictures); nullptr when unknown, as after
  // pixels were updated in place.
  const PictureAreas* areas() const { return areas_.get(); }
  // Kept as YUV 4:2:0 planes (1.5 bytes a pixel) rather than RGBA: large opaque pictures from files.
  bool compact() const { return compact_; }
  void setCompact(bool c) { compact_ = c; }
  // Bytes of GPU memory, for statistics.
  std::size_t bytes() const {
    const std::size_t pixels = static_cast<std::size_t>(width_) * height_;
    const std::size_t chroma = static_cast<std::size_t>((width_ + 1) / 2) * ((height_ + 1) / 2);
    return native_ ? (compact_ ? pixels + 2 * chroma : pixels * 4) : 0;
  }

  // Back-end data: the native texture.
  void* native() const { return native_; }
  void setNative(void* n) { native_ = n; }

 private:
  friend class GpuBackend;
  GpuBackend* backend_;
  int width_, height_;
  PictureSource source_;
  void* native_ = nullptr;
  std::unique_ptr<const PictureAreas> areas_;
  bool opaque_ = false;
  bool compact_ = false;
};

using GpuPicturePtr = std::shared_ptr<GpuPicture>;

// A vertex as the back end receives it: position in target pixels, straight (not premultiplied) colour,
// texture coordinates in [0, 1] across the whole picture.
struct Vertex {
  float x, y;
  std::uint8_t r, g, b, a;
  float u, v;
};

// One run of triangles with the same picture, blend mode, smoothing and clip.
struct DrawBatch {
  GpuPicture* picture = nullptr;  // nullptr: untextured
  BlendMode blend = BlendMode::Normal;
  bool smoothing = true;
  bool clipped = false;
  IntRect clip;  // target pixels, when clipped
  int firstVertex = 0, vertexCount = 0;
  int firstIndex = 0, indexCount = 0;
};

class GpuBackend {
 public:
  GpuBackend() = default;
  virtual ~GpuBackend();
  GpuBackend(const GpuBackend&) = delete;
  GpuBackend& operator=(const GpuBackend&) = delete;

  // "opengles2", "opengl", "software", "null", ...
  virtual std::string name() const = 0;
  // Uploads pixels (RGBA, straight alpha), noting whether they are opaque and where they hold anything
  // (facts, when found already). Never returns nullptr; a failed upload gives an invalid picture and a
  // line on the debug output.
  GpuPicturePtr createPicture(const core::Bitmap& pixels, PictureSource source, PictureFacts facts = {});
  // Uploads new pixels for a part of a picture (glyph pages grow this way): rect.width x rect.height RGBA
  // pixels, pitch bytes a row. Its source must make the same pixels after a device reset.
  void updatePicture(GpuPicture& picture, IntRect rect, const std::uint8_t* rgba, int pitch);
  // Draws batches.
  virtual void draw(std::span<const Vertex> vertices, std::span<const int> indices,
                    std::span<const DrawBatch> batches) = 0;
  virtual int maxTextureSize() const { return 4096; }

  // Pictures alive on this back end, and their GPU bytes.
  std::size_t pictureCount() const { return live_.size(); }
  std::size_t pictureBytes() const;
  const std::vector<GpuPicture*>& livePictures() const { return live_; }
  // Moves on whenever what a picture would draw may have changed: one made, freed, updated or rebuilt.
  std::uint64_t contentVersion() const { return version_; }

 protected:
  friend class GpuPicture;
  // The back end's upload of a new picture (its opaque() and areas() are known already): sets its
  // native texture, or leaves it unset when the upload fails.
  virtual void upload(GpuPicture& picture, const core::Bitmap& pixels) = 0;
  virtual void writePicture(GpuPicture& picture, IntRect rect, const std::uint8_t* rgba, int pitch) = 0;
  // Frees the native textures of a picture (called once per picture, from release or destruction).
  virtual void destroyNative(GpuPicture& picture) = 0;
  void track(GpuPicture* picture);
  // Detaches every live picture (they become invalid); back ends call this from their destructor.
  void detachAll();
  // Every picture was made again from its source (a device reset).
  void rebuilt() { ++version_; }

 private:
  void untrack(GpuPicture* picture);
  std::vector<GpuPicture*> live_;
  std::uint64_t version_ = 0;
};

// Records sizes and draw counts; keeps no pixels. For unit tests without a window.
class NullGpu final : public GpuBackend {
 public:
  ~NullGpu() override;
  std::string name() const override { return "null"; }
  void draw(std::span<const Vertex> vertices, std::span<const int> indices,
            std::span<const DrawBatch> batches) override;

  std::size_t created() const { return created_; }
  std::size_t destroyed() const { return destroyed_; }
  std::size_t drawCalls() const { return drawCalls_; }
  std::size_t triangles() const { return triangles_; }
  const std::vector<DrawBatch>& lastBatches() const { return lastBatches_; }

 protected:
  void upload(GpuPicture& picture, const core::Bitmap& pixels) override;
  void writePicture(GpuPicture&, IntRect, const std::uint8_t*, int) override {}
  void destroyNative(GpuPicture& picture) override;

 private:
  std::size_t created_ = 0, destroyed_ = 0, drawCalls_ = 0, triangles_ = 0;
  std::vector<DrawBatch> lastBatches_;
  int dummy_ = 0;
};

// A 64 x 64 magenta and black checker: what a picture that cannot be read shows instead.
core::Bitmap placeholderBitmap();

}  // namespace engine
