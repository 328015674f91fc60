#pragma once
// A texture is a region of a GPU picture, optionally trimmed (frame). Textures belong to the asset store:
// everything else holds them as shared handles, and the store's removal frees the GPU memory at once;
// an image whose texture was freed draws nothing.

#include "core/Bitmap.h"
#include "engine/Geometry.h"

#include <memory>
#include <optional>
#include <string>

namespace engine {

class GpuPicture;  // the back end's texture, with what it needs to rebuild itself
class GpuBackend;

class Texture {
 public:
  Texture(std::shared_ptr<GpuPicture> picture, Rect region, std::optional<Rect> frame = std::nullopt);

  // Size as laid out: the frame's size when trimmed, else the region's divided by scale().
  float width() const;
  float height() const;
  // Picture pixels per point: below 1 for a picture stored smaller than it is laid out (its file says so).
  float scale() const { return scale_; }
  void setScale(float pixelsPerPoint);
  // Where the region lies in the GPU picture, in pixels.
  const Rect& region() const { return region_; }
  // Trim frame (frameX/frameY are negative offsets of the region inside the untrimmed picture).
  const std::optional<Rect>& frame() const { return frame_; }
  const std::shared_ptr<GpuPicture>& picture() const { return picture_; }
  // False once the GPU picture has been freed.
  bool valid() const;
  // Texture coordinates may run beyond [0, 1] and repeat; only for a texture that is a whole picture.
  bool repeat() const { return repeat_; }
  void setRepeat(bool repeat) { repeat_ = repeat; }
  // A texture for a sub-region of this one (atlases).
  std::shared_ptr<Texture> subTexture(Rect region, std::optional<Rect> frame = std::nullopt) const;
  // A whole picture made in memory (generated art, downloads); its bitmap is kept to rebuild it after a
  // device reset. The caller owns it: texture->picture()->release() frees the GPU memory.
  static std::shared_ptr<Texture> fromBitmap(GpuBackend& gpu, const core::Bitmap& pixels);

 private:
  std::shared_ptr<GpuPicture> picture_;
  Rect region_;
  std::optional<Rect> frame_;
  bool repeat_ = false;
  float scale_ = 1;
};

using TexturePtr = std::shared_ptr<Texture>;

}  // namespace engine
