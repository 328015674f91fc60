/*
 * A texture is a rectangular view into a picture that several textures may share, so cutting one
 * out of another copies no pixels. Sizes are reported from the optional frame, or else from the
 * region divided by the scale.
 */
#include "engine/Texture.h"

#include "engine/Gpu.h"

#include <cmath>

namespace engine {

Texture::Texture(std::shared_ptr<GpuPicture> picture, Rect region, std::optional<Rect> frame)
    : picture_(std::move(picture)), region_(region), frame_(frame) {}

std::shared_ptr<Texture> Texture::fromBitmap(GpuBackend& gpu, const core::Bitmap& pixels) {
  // The picture's source keeps this copy, from which the back end can recreate the pixels after
  // the caller's bitmap has gone.
  auto bitmap = std::make_shared<core::Bitmap>(pixels);
  GpuPicturePtr picture = gpu.createPicture(*bitmap, PictureSource{{}, bitmap, {}, 1});
  return std::make_shared<Texture>(
      picture, Rect{0, 0, static_cast<float>(pixels.width), static_cast<float>(pixels.height)});
}

float Texture::width() const {
  // A region 200 pixels wide at scale 2 reports 100. A frame's size is returned undivided.
  return frame_ ? frame_->width : region_.width / scale_;
}
float Texture::height() const {
  return frame_ ? frame_->height : region_.height / scale_;
}

void Texture::setScale(float pixelsPerPoint) {
  if (std::isfinite(pixelsPerPoint) && pixelsPerPoint > 0) scale_ = pixelsPerPoint;
}

bool Texture::valid() const {
  return picture_ && picture_->valid();
}

std::shared_ptr<Texture> Texture::subTexture(Rect region, std::optional<Rect> frame) const {
  // The region counts from this texture's own corner: x 20 inside a region starting at 100 becomes
  // 120 in the picture.
  Rect r{region_.x + region.x, region_.y + region.y, region.width, region.height};
  return std::make_shared<Texture>(picture_, r, frame);
}

}  // namespace engine
