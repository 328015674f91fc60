#include "engine/Gpu.h"

#include <algorithm>

namespace engine {

GpuPicture::GpuPicture(GpuBackend* backend, int width, int height, PictureSource source)
    : backend_(backend), width_(width), height_(height), source_(std::move(source)) {
  if (backend_) backend_->track(this);
}

GpuPicture::~GpuPicture() {
  release();
}

void GpuPicture::release() {
  if (!backend_) return;
  GpuBackend* b = backend_;
  b->destroyNative(*this);
  native_ = nativePremul_ = nullptr;
  b->untrack(this);
  backend_ = nullptr;
}

GpuBackend::~GpuBackend() = default;

std::size_t GpuBackend::pictureBytes() const {
  std::size_t n = 0;
  for (const GpuPicture* p : live_) n += p->bytes();
  return n;
}

void GpuBackend::track(GpuPicture* picture) {
  live_.push_back(picture);
}

void GpuBackend::untrack(GpuPicture* picture) {
  auto it = std::find(live_.begin(), live_.end(), picture);
  if (it != live_.end()) live_.erase(it);
}

void GpuBackend::detachAll() {
  // Copy: release() untracks.
  const std::vector<GpuPicture*> pictures = live_;
  for (GpuPicture* p : pictures) p->release();
}

NullGpu::~NullGpu() {
  detachAll();
}

GpuPicturePtr NullGpu::createPicture(const core::Bitmap& pixels, PictureSource source) {
  auto p = std::make_shared<GpuPicture>(this, pixels.width, pixels.height, std::move(source));
  p->setNative(&dummy_);
  ++created_;
  return p;
}

void NullGpu::updatePicture(GpuPicture&, IntRect, const std::uint8_t*, int) {}

void NullGpu::draw(std::span<Vertex>, std::span<const int> indices, std::span<const DrawBatch> batches) {
  drawCalls_ += batches.size();
  triangles_ += indices.size() / 3;
  lastBatches_.assign(batches.begin(), batches.end());
}

void NullGpu::destroyNative(GpuPicture&) {
  ++destroyed_;
}

core::Bitmap placeholderBitmap() {
  core::Bitmap b;
  b.width = b.height = 64;
  b.pixels.resize(64 * 64 * 4);
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) {
      const bool on = ((x / 8) + (y / 8)) % 2 == 0;
      std::uint8_t* p = &b.pixels[static_cast<std::size_t>(y * 64 + x) * 4];
      p[0] = on ? 255 : 40;
      p[1] = on ? 0 : 40;
      p[2] = on ? 255 : 40;
      p[3] = 255;
    }
  }
  return b;
}

}  // namespace engine
