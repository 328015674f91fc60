#include "engine/Platform.h"

namespace engine {

NullPlatform::NullPlatform(int width, int height) : width_(width), height_(height) {}

NullPlatform::~NullPlatform() = default;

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

}  // namespace engine
