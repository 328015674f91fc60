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

// [SECTION] Coverage

namespace {
// A picture of fewer squares than this is drawn whole: leaving parts out would not pay for the cuts.
constexpr int kMinCoverageSquares = 16;
}  // namespace

PictureCoverage PictureCoverage::of(const core::Bitmap& b) {
  PictureCoverage c;
  if (b.empty() || b.pixels.size() < static_cast<std::size_t>(b.width) * b.height * 4) return c;
  c.columns = (b.width + kSide - 1) / kSide;
  c.rows = (b.height + kSide - 1) / kSide;
  c.cells.assign(static_cast<std::size_t>(c.columns) * c.rows, Clear | Dark | Opaque);
  std::vector<std::uint8_t> flags(static_cast<std::size_t>(b.width));
  for (int y = 0; y < b.height; ++y) {
    const std::uint8_t* p = b.pixels.data() + static_cast<std::size_t>(y) * b.width * 4;
    for (int x = 0; x < b.width; ++x, p += 4) {
      const bool clear = p[3] == 0, black = (p[0] | p[1] | p[2]) == 0;
      flags[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(
          (clear ? Clear : 0) | (clear || black ? Dark : 0) | (p[3] == 255 ? Opaque : 0));
    }
    // The row's pixels reach the squares within the margin above and below it, and across.
    const int r0 = std::max(0, (y - kMargin) / kSide), r1 = std::min(c.rows - 1, (y + kMargin) / kSide);
    for (int k = 0; k < c.columns; ++k) {
      const int x0 = std::max(0, k * kSide - kMargin), x1 = std::min(b.width, (k + 1) * kSide + kMargin);
      std::uint8_t shared = Clear | Dark | Opaque;
      for (int x = x0; x < x1; ++x) shared &= flags[static_cast<std::size_t>(x)];
      for (int r = r0; r <= r1; ++r) c.cells[static_cast<std::size_t>(r) * c.columns + k] &= shared;
    }
  }
  return c;
}

bool PictureCoverage::all(Cell flag) const {
  return !cells.empty() &&
         std::all_of(cells.begin(), cells.end(), [flag](std::uint8_t c) { return c & flag; });
}

// [SECTION] Back end

GpuBackend::~GpuBackend() = default;

GpuPicturePtr GpuBackend::createPicture(const core::Bitmap& pixels, PictureSource source) {
  auto p = std::make_shared<GpuPicture>(this, pixels.width, pixels.height, std::move(source));
  const bool whole =
      !pixels.empty() && pixels.pixels.size() >= static_cast<std::size_t>(pixels.width) * pixels.height * 4;
  if (whole) {
    auto coverage = std::make_unique<PictureCoverage>(PictureCoverage::of(pixels));
    p->opaque_ = coverage->all(PictureCoverage::Opaque);
    if (coverage->columns * coverage->rows >= kMinCoverageSquares) p->coverage_ = std::move(coverage);
  }
  upload(*p, pixels);
  return p;
}

void GpuBackend::updatePicture(GpuPicture& picture, IntRect rect, const std::uint8_t* rgba, int pitch) {
  ++version_;
  // Unknown now; only hints for drawing.
  picture.opaque_ = false;
  picture.coverage_.reset();
  writePicture(picture, rect, rgba, pitch);
}

std::size_t GpuBackend::pictureBytes() const {
  std::size_t n = 0;
  for (const GpuPicture* p : live_) n += p->bytes();
  return n;
}

void GpuBackend::track(GpuPicture* picture) {
  ++version_;
  live_.push_back(picture);
}

void GpuBackend::untrack(GpuPicture* picture) {
  ++version_;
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

void NullGpu::upload(GpuPicture& picture, const core::Bitmap&) {
  picture.setNative(&dummy_);
  ++created_;
}

void NullGpu::draw(std::span<const Vertex>, std::span<const int> indices,
                   std::span<const DrawBatch> batches) {
  drawCalls_ += batches.size();
  triangles_ += indices.size() / 3;
  lastBatches_.assign(batches.begin(), batches.end());
}

void NullGpu::destroyNative(GpuPicture&) {
  ++destroyed_;
}

}  // namespace engine
