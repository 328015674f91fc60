/*
 * Supplies a generic way to read rows from a backend, and a platform without a display.
 * NullPlatform holds a size, queues an event when it is set, and reads back zeroed pixels of that
 * size.
 */
#include "engine/Platform.h"

#include <cstring>

namespace engine {

// Reads the whole picture on each call and copies the wanted rows; out must hold count rows of
// width times 4 bytes.
bool PlatformBackend::readRows(DrawTarget target, int first, int count, std::uint8_t* out) {
  const core::Bitmap whole = target == DrawTarget::Stage ? readStage() : readWindow();
  if (whole.empty() || first < 0 || count < 0 || first + count > whole.height) return false;
  const std::size_t stride = static_cast<std::size_t>(whole.width) * 4;
  std::memcpy(out, whole.pixels.data() + static_cast<std::size_t>(first) * stride,
              static_cast<std::size_t>(count) * stride);
  return true;
}

NullPlatform::NullPlatform(int width, int height) : width_(width), height_(height) {}

NullPlatform::~NullPlatform() = default;

// Queues the event even if the size is unchanged; pollEvents delivers it once.
void NullPlatform::setDrawableSize(int width, int height) {
  width_ = width;
  height_ = height;
  PlatformEvent e;
  e.type = PlatformEvent::Type::Resized;
  pending_.push_back(e);
}

void NullPlatform::drawableSize(int& width, int& height) {
  width = width_;
  height = height_;
}

void NullPlatform::pollEvents(std::vector<PlatformEvent>& out) {
  for (auto& e : pending_) out.push_back(std::move(e));
  pending_.clear();
}

core::Bitmap NullPlatform::readStage() {
  core::Bitmap b;
  b.width = width_;
  b.height = height_;
  b.pixels.assign(static_cast<std::size_t>(width_) * height_ * 4, 0);
  return b;
}

core::Bitmap NullPlatform::readWindow() {
  return readStage();
}

// Gives the same zeros as readStage without building a bitmap.
bool NullPlatform::readRows(DrawTarget, int first, int count, std::uint8_t* out) {
  if (first < 0 || count < 0 || first + count > height_) return false;
  std::memset(out, 0, static_cast<std::size_t>(width_) * 4 * count);
  return true;
}

}  // namespace engine
