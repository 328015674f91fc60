#include "engine/Painter.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
bool sameClip(const std::optional<IntRect>& clip, const DrawBatch& b) {
  if (!clip) return !b.clipped;
  return b.clipped && b.clip.x == clip->x && b.clip.y == clip->y && b.clip.width == clip->width &&
         b.clip.height == clip->height;
}

std::uint8_t toByte(float v) {
  return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
}
}  // namespace

Painter::Painter(GpuBackend& gpu) : gpu_(gpu) {
  begin();
}

void Painter::begin(const Matrix& base) {
  baseScale_ = std::sqrt(std::abs(base.a * base.d - base.b * base.c));
  states_.clear();
  states_.push_back({base, 1, BlendMode::Normal});
  clips_.clear();
  clips_.push_back(std::nullopt);
  vertices_.clear();
  indices_.clear();
  batches_.clear();
  stats_ = {};
}

void Painter::end() {
  stats_.batches = static_cast<int>(batches_.size());
  if (!batches_.empty()) gpu_.draw(vertices_, indices_, batches_);
  vertices_.clear();
  indices_.clear();
  batches_.clear();
}

void Painter::pushState(const Matrix& local, float alpha, BlendMode blend) {
  const State& p = states_.back();
  State s;
  s.matrix = local.then(p.matrix);
  s.alpha = p.alpha * alpha;
  s.blend = blend == BlendMode::Auto ? p.blend : blend;
  states_.push_back(s);
}

void Painter::popState() {
  if (states_.size() > 1) states_.pop_back();
}

void Painter::pushClip(const Rect& local) {
  const Rect r = matrix().transformRect(local);
  const int l = static_cast<int>(std::floor(r.x)), t = static_cast<int>(std::floor(r.y));
  const int rr = static_cast<int>(std::ceil(r.right())), bb = static_cast<int>(std::ceil(r.bottom()));
  IntRect c{l, t, rr - l, bb - t};
  if (const auto& outer = clips_.back()) {
    const int cl = std::max(c.x, outer->x), ct = std::max(c.y, outer->y);
    const int cr = std::min(c.x + c.width, outer->x + outer->width);
    const int cb = std::min(c.y + c.height, outer->y + outer->height);
    c = {cl, ct, std::max(0, cr - cl), std::max(0, cb - ct)};
  }
  c.width = std::max(0, c.width);
  c.height = std::max(0, c.height);
  clips_.push_back(c);
}

void Painter::popClip() {
  if (clips_.size() > 1) clips_.pop_back();
}

bool Painter::clippedAway() const {
  return clips_.back() && clips_.back()->empty();
}

DrawBatch& Painter::batchFor(GpuPicture* picture, bool smoothing, int /*vertexCount*/) {
  if (!picture) smoothing = true;
  const BlendMode blend = states_.back().blend;
  const auto& clip = clips_.back();
  if (!batches_.empty()) {
    DrawBatch& b = batches_.back();
    if (b.picture == picture && b.blend == blend && b.smoothing == smoothing && sameClip(clip, b)) return b;
  }
  DrawBatch b;
  b.picture = picture;
  b.blend = blend;
  b.smoothing = smoothing;
  if (clip) {
    b.clipped = true;
    b.clip = *clip;
  }
  b.firstVertex = static_cast<int>(vertices_.size());
  b.firstIndex = static_cast<int>(indices_.size());
  batches_.push_back(b);
  return batches_.back();
}

void Painter::drawQuad(GpuPicture* picture, const Point (&pos)[4], const Point (&uv)[4],
                       const std::uint32_t (&colors)[4], float alpha, bool smoothing) {
  const State& s = states_.back();
  const float a = alpha * s.alpha;
  if (a <= 0 || clippedAway()) return;
  const std::uint8_t ab = toByte(a);
  DrawBatch& b = batchFor(picture, smoothing, 4);
  const int base = b.vertexCount;
  for (int k = 0; k < 4; ++k) {
    const Point p = s.matrix.transform(pos[k]);
    vertices_.push_back({p.x, p.y, channel(colors[k], 16), channel(colors[k], 8), channel(colors[k], 0), ab,
                         uv[k].x, uv[k].y});
  }
  const int idx[6] = {base, base + 1, base + 2, base + 1, base + 3, base + 2};
  indices_.insert(indices_.end(), idx, idx + 6);
  b.vertexCount += 4;
  b.indexCount += 6;
  stats_.triangles += 2;
}

void Painter::drawRect(GpuPicture* picture, const Rect& r, const Rect& uvRect, std::uint32_t color,
                       float alpha, bool smoothing) {
  const Point pos[4] = {{r.x, r.y}, {r.right(), r.y}, {r.x, r.bottom()}, {r.right(), r.bottom()}};
  const Point uv[4] = {{uvRect.x, uvRect.y},
                       {uvRect.right(), uvRect.y},
                       {uvRect.x, uvRect.bottom()},
                       {uvRect.right(), uvRect.bottom()}};
  const std::uint32_t colors[4] = {color, color, color, color};
  drawQuad(picture, pos, uv, colors, alpha, smoothing);
}

void Painter::drawTriangles(GpuPicture* picture, const MeshVertex* v, int vertexCount, const int* indices,
                            int indexCount, bool smoothing) {
  const State& s = states_.back();
  if (s.alpha <= 0 || vertexCount <= 0 || indexCount < 3 || clippedAway()) return;
  for (int i = 0; i < indexCount; ++i) {
    if (indices[i] < 0 || indices[i] >= vertexCount) return;  // a broken mesh draws nothing
  }
  DrawBatch& b = batchFor(picture, smoothing, vertexCount);
  const int base = b.vertexCount;
  for (int k = 0; k < vertexCount; ++k) {
    const Point p = s.matrix.transform(v[k].position);
    vertices_.push_back({p.x, p.y, channel(v[k].color, 16), channel(v[k].color, 8), channel(v[k].color, 0),
                         toByte(v[k].alpha * s.alpha), v[k].uv.x, v[k].uv.y});
  }
  const int whole = indexCount - indexCount % 3;
  for (int i = 0; i < whole; ++i) indices_.push_back(base + indices[i]);
  b.vertexCount += vertexCount;
  b.indexCount += whole;
  stats_.triangles += whole / 3;
}

}  // namespace engine
