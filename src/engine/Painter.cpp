/*
 * Records a frame's quads and meshes as transformed vertices in batches, then joins batches of
 * equal state where painting order allows and hands them to the GPU. begin resets the state and
 * clip stacks and the recording; draw calls append to the recording through batchFor; end merges
 * and draws it, while discard merges just to count batches. unchanged compares the recording with
 * the last one handed over, so it has to be asked before end or discard empties it.
 */
#include "engine/Painter.h"

#include "text/Font.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace engine {

namespace {
bool sameClip(const std::optional<IntRect>& clip, const DrawBatch& b) {
  if (!clip) return !b.clipped;
  return b.clipped && b.clip.x == clip->x && b.clip.y == clip->y && b.clip.width == clip->width &&
         b.clip.height == clip->height;
}

bool sameBatch(const DrawBatch& a, const DrawBatch& b) {
  // The rectangle of an unclipped batch has no effect, so a difference there does not count.
  const bool sameClipRect = !a.clipped || (a.clip.x == b.clip.x && a.clip.y == b.clip.y &&
                                           a.clip.width == b.clip.width && a.clip.height == b.clip.height);
  return a.picture == b.picture && a.blend == b.blend && a.smoothing == b.smoothing &&
         a.clipped == b.clipped && sameClipRect && a.firstVertex == b.firstVertex &&
         a.vertexCount == b.vertexCount && a.firstIndex == b.firstIndex && a.indexCount == b.indexCount;
}

bool sameMatrix(const Matrix& a, const Matrix& b) {
  return a.a == b.a && a.b == b.b && a.c == b.c && a.d == b.d && a.tx == b.tx && a.ty == b.ty;
}

std::uint8_t toByte(float v) {
  // Clamped before scaling, as a value outside 0 to 1 would wrap in the byte. Rounds to nearest:
  // 0.5 gives 127.5 and so 128.
  return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
}

// About a seventh of the stage.
constexpr float kOverwriteMinPixels = 128 * 1024;

bool isWhole(float v) {
  // The tolerance absorbs the rounding that matrix products leave in coordinates meant to be
  // whole.
  return std::fabs(v - std::round(v)) < 1e-3f;
}

// The quad (in target pixels) lays the picture's pixels one to one onto whole target pixels, upright and
// unmirrored: every pixel's centre falls on a pixel's centre, where filtering reads that pixel alone.
bool oneToOne(const Point (&q)[4], const Point (&uv)[4], const GpuPicture& picture) {
  const float w = static_cast<float>(picture.width()), h = static_cast<float>(picture.height());
  // Corners run top left, top right, bottom left, bottom right. Equal coordinates along each edge
  // rule out rotation and skew, in the target as well as in the picture.
  const bool upright = q[0].y == q[1].y && q[2].y == q[3].y && q[0].x == q[2].x && q[1].x == q[3].x &&
                       uv[0].y == uv[1].y && uv[2].y == uv[3].y && uv[0].x == uv[2].x && uv[1].x == uv[3].x;
  if (!upright) return false;
  // Texture fractions turned into picture pixels: 0.25 of a picture 64 wide is pixel 16.
  const float u0 = uv[0].x * w, u1 = uv[1].x * w, v0 = uv[0].y * h, v1 = uv[2].y * h;
  // The target must run rightwards and downwards, and its size must equal the signed size read
  // from the picture; a mirrored read has a negative size and fails here.
  return isWhole(q[0].x) && isWhole(q[0].y) && isWhole(u0) && isWhole(v0) && q[1].x > q[0].x &&
         q[2].y > q[0].y && std::fabs((q[1].x - q[0].x) - (u1 - u0)) < 1e-3f &&
         std::fabs((q[2].y - q[0].y) - (v1 - v0)) < 1e-3f;
}
}  // namespace

static_assert(sizeof(Vertex) == 20, "vertices are compared as bytes: no padding");

// Empties the lists but leaves base as it is; begin sets that for each new frame. The vectors keep
// their capacity for the next recording.
void Painter::Frame::clear() {
  vertices.clear();
  indices.clear();
  batches.clear();
  bounds.clear();
}

void Painter::Box::add(float ax0, float ay0, float ax1, float ay1) {
  // The first rectangle is taken as it stands. Growing from the initial coordinates instead would
  // stretch the box to wherever those lie.
  if (empty) {
    x0 = ax0, y0 = ay0, x1 = ax1, y1 = ay1;
    empty = false;
    return;
  }
  x0 = std::min(x0, ax0), y0 = std::min(y0, ay0), x1 = std::max(x1, ax1), y1 = std::max(y1, ay1);
}

void Painter::Box::add(const Box& other) {
  if (!other.empty) add(other.x0, other.y0, other.x1, other.y1);
}

bool Painter::Box::overlaps(const Box& other) const {
  // Touching edges count: filtering reads a pixel across them.
  return !empty && !other.empty && x0 <= other.x1 && other.x0 <= x1 && y0 <= other.y1 && other.y0 <= y1;
}

// Calling begin here gives both stacks their bottom entry, which the drawing methods read without
// checking.
Painter::Painter(GpuBackend& gpu) : gpu_(gpu) {
  begin();
}

void Painter::begin(const Matrix& base, const IntRect& bounds) {
  bounds_ = bounds;
  // The square root of the area scale: a matrix that doubles both axes has determinant 4 and gives
  // 2. Rotation and mirroring do not change it.
  baseScale_ = std::sqrt(std::abs(base.a * base.d - base.b * base.c));
  states_.clear();
  // The bottom entries of both stacks are never popped, so back() is valid throughout the frame.
  // The bottom clip is empty, meaning no clip.
  states_.push_back({base, 1, BlendMode::Normal});
  clips_.clear();
  clips_.push_back(std::nullopt);
  frame_.clear();
  frame_.base = base;
  // No batch exists yet that could still take on another smoothing.
  lastBatchExact_ = false;
  stats_ = {};
}

// Draws the merged frame but keeps the unmerged recording for unchanged, which compares what was
// recorded and so needs no merge of its own. A frame without batches makes no draw call, yet still
// becomes the one to compare with.
void Painter::end() {
  const Frame& drawn = merge();
  stats_.batches = static_cast<int>(drawn.batches.size());
  if (!drawn.batches.empty()) gpu_.draw(drawn.vertices, drawn.indices, drawn.batches);
  // Kept to compare the next frame with; the swap keeps both buffers' memory for reuse.
  std::swap(frame_, handedOver_);
  handedOverAny_ = true;
  // Read after drawing, so changes of picture content up to this point count as shown; a later one
  // makes unchanged answer false even for identical geometry.
  handedOverVersion_ = gpu_.contentVersion();
  frame_.clear();
}

// True when drawing this recording would repeat the last frame handed over. Cheap tests come
// first: content version, matrix and sizes, then batches, and last the raw bytes. Since floats are
// compared as bytes, 0 and -0 count as different, which costs a redraw and no more.
bool Painter::unchanged() const {
  if (!handedOverAny_ || gpu_.contentVersion() != handedOverVersion_) return false;
  const Frame& a = frame_;
  const Frame& b = handedOver_;
  if (!sameMatrix(a.base, b.base) || a.vertices.size() != b.vertices.size() ||
      a.indices.size() != b.indices.size() || a.batches.size() != b.batches.size())
    return false;
  // The sizes were found equal above, so one index serves both lists, and the byte counts below
  // fit both buffers.
  for (std::size_t i = 0; i < a.batches.size(); ++i)
    if (!sameBatch(a.batches[i], b.batches[i])) return false;
  // An empty frame's buffers may have no storage at all, which memcmp must not be given.
  return (a.vertices.empty() ||
          std::memcmp(a.vertices.data(), b.vertices.data(), a.vertices.size() * sizeof(Vertex)) == 0) &&
         (a.indices.empty() ||
          std::memcmp(a.indices.data(), b.indices.data(), a.indices.size() * sizeof(int)) == 0);
}

// Ends a frame without drawing it. The frame last handed over stays in place, so the next
// recording is still compared with what was really drawn.
void Painter::discard() {
  stats_.batches = static_cast<int>(merge().batches.size());
  frame_.clear();
}

// Rebuilds merged_ from the recording in two passes: first it assigns recorded batches to merged
// ones, then it copies their geometry. Take text, a picture and more text of the same state: the
// second text joins the first if it does not overlap the picture. If it does, the search stops at
// the picture and a third batch is opened. The result stays valid until the next merge.
const Painter::Frame& Painter::merge() {
  const std::vector<DrawBatch>& in = frame_.batches;
  merged_.clear();
  std::size_t used = 0;
  // Each recorded batch goes to the latest merged one of its state that nothing drawn after it overlaps.
  for (std::size_t i = 0; i < in.size(); ++i) {
    const Box& box = frame_.bounds[i];
    int target = -1;
    // Newest first. Equal state is tested before overlap, because a batch that joins its own kind
    // is appended after it and still paints on top.
    for (int o = static_cast<int>(merged_.batches.size()) - 1; o >= 0; --o) {
      const DrawBatch& m = merged_.batches[static_cast<std::size_t>(o)];
      if (m.picture == in[i].picture && m.blend == in[i].blend && m.smoothing == in[i].smoothing &&
          m.clipped == in[i].clipped &&
          (!m.clipped || (m.clip.x == in[i].clip.x && m.clip.y == in[i].clip.y &&
                          m.clip.width == in[i].clip.width && m.clip.height == in[i].clip.height))) {
        target = o;
        break;
      }
      // Moving back past this batch would paint beneath something that has to stay below.
      if (merged_.bounds[static_cast<std::size_t>(o)].overlaps(box)) break;
    }
    // The copy supplies the state; its vertex and index ranges still point into the recording and
    // are replaced in the second pass.
    if (target < 0) {
      target = static_cast<int>(merged_.batches.size());
      merged_.batches.push_back(in[i]);
      merged_.bounds.push_back({});
      // joined_ never shrinks here, so its inner lists keep their memory between frames; used
      // tells how many belong to this merge.
      if (used == joined_.size()) joined_.emplace_back();
      joined_[used++].clear();
    }
    merged_.bounds[static_cast<std::size_t>(target)].add(box);
    // Recorded indices arrive in rising order, which keeps the painting order inside a merged
    // batch.
    joined_[static_cast<std::size_t>(target)].push_back(static_cast<int>(i));
  }
  // The geometry, batch by batch; indices stay relative to their batch's first vertex.
  for (std::size_t o = 0; o < merged_.batches.size(); ++o) {
    DrawBatch& m = merged_.batches[o];
    m.firstVertex = static_cast<int>(merged_.vertices.size());
    m.firstIndex = static_cast<int>(merged_.indices.size());
    m.vertexCount = m.indexCount = 0;
    for (int i : joined_[o]) {
      const DrawBatch& b = in[static_cast<std::size_t>(i)];
      merged_.vertices.insert(merged_.vertices.end(), frame_.vertices.begin() + b.firstVertex,
                              frame_.vertices.begin() + b.firstVertex + b.vertexCount);
      // Indices shift by the vertices already in the merged batch: after a first quad of 4, index
      // 2 of the next becomes 6. The vertex count must therefore be raised after this loop.
      for (int k = 0; k < b.indexCount; ++k)
        merged_.indices.push_back(m.vertexCount + frame_.indices[static_cast<std::size_t>(b.firstIndex + k)]);
      m.vertexCount += b.vertexCount;
      m.indexCount += b.indexCount;
    }
  }
  return merged_;
}

// Adds a state relative to the current one: the local matrix is applied first, then the parent's,
// and alphas multiply, so 0.5 inside 0.5 draws at 0.25. Auto inherits the blend mode.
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
    // Clips that do not meet leave a size of zero, never a negative one.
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

bool Painter::outside(float x0, float y0, float x1, float y1) const {
  const IntRect& r = clips_.back() ? *clips_.back() : bounds_;
  if (!clips_.back() && r.empty()) return false;  // no bounds given
  // The far edges are exclusive: a shape that merely touches the area has no pixel in it.
  return x1 <= static_cast<float>(r.x) || y1 <= static_cast<float>(r.y) ||
         x0 >= static_cast<float>(r.x + r.width) || y0 >= static_cast<float>(r.y + r.height);
}

// Estimates the pixels for the statistics from the bounding box cut to the clip or bounds, so a
// rotated quad or a sparse mesh counts more than it fills.
long Painter::covered(float x0, float y0, float x1, float y1) const {
  const IntRect& r = clips_.back() ? *clips_.back() : bounds_;
  if (!r.empty()) {
    x0 = std::max(x0, static_cast<float>(r.x)), x1 = std::min(x1, static_cast<float>(r.x + r.width));
    y0 = std::max(y0, static_cast<float>(r.y)), y1 = std::min(y1, static_cast<float>(r.y + r.height));
  }
  return x1 > x0 && y1 > y0 ? std::lround((x1 - x0) * (y1 - y0)) : 0;
}

// Returns the last recorded batch if the new geometry may join it, otherwise a new one. The caller
// must append its vertices and indices before asking again, since a batch is a continuous run at
// the end of the frame's lists. The reference holds until another batch is added.
DrawBatch& Painter::batchFor(GpuPicture* picture, BlendMode blend, bool smoothing, bool exact) {
  if (!picture) {
    // Without a picture there is nothing to filter, so one fixed setting lets such shapes share a
    // batch whatever smoothing was asked for.
    smoothing = true;
    exact = false;
  }
  const auto& clip = clips_.back();
  auto& batches = frame_.batches;
  if (!batches.empty()) {
    DrawBatch& b = batches.back();
    if (b.picture == picture && b.blend == blend && sameClip(clip, b)) {
      // One to one draws alike either way; a batch of nothing else takes the smoothing of what joins it.
      if (exact) return b;
      if (b.smoothing == smoothing) {
        lastBatchExact_ = false;
        return b;
      }
      // The batch holds nothing but one to one quads so far, so switching its smoothing does not
      // alter them. From here on the setting is fixed.
      if (lastBatchExact_) {
        b.smoothing = smoothing;
        lastBatchExact_ = false;
        return b;
      }
    }
  }
  DrawBatch b;
  b.picture = picture;
  b.blend = blend;
  b.smoothing = smoothing && !exact;
  if (clip) {
    b.clipped = true;
    b.clip = *clip;
  }
  b.firstVertex = static_cast<int>(frame_.vertices.size());
  b.firstIndex = static_cast<int>(frame_.indices.size());
  batches.push_back(b);
  frame_.bounds.push_back({});
  lastBatchExact_ = exact;
  return batches.back();
}

// Finds the white block of the glyph page and remembers the page in white_, which drawQuad
// compares with. The position comes in pixels and is returned as a fraction of the page; false
// means there is no usable page.
bool Painter::white(Point& uv) {
  float x = 0, y = 0;
  GpuPicture* page = text::whitePicture(gpu_, x, y);
  if (!page || page->width() <= 0 || page->height() <= 0) return false;
  white_ = page;
  uv = {x / static_cast<float>(page->width()), y / static_cast<float>(page->height())};
  return true;
}

void Painter::drawQuad(GpuPicture* picture, const Point (&pos)[4], const Point (&uv)[4],
                       const std::uint32_t (&colors)[4], float alpha, bool smoothing, bool solid) {
  const State& s = states_.back();
  const float a = alpha * s.alpha;
  if (a <= 0 || clippedAway()) return;
  Point whiteUv;
  if (!picture && white(whiteUv)) {
    // Untextured: from the white block of the glyph page, so it joins the batches of text.
    const Point flat[4] = {whiteUv, whiteUv, whiteUv, whiteUv};
    // Runs once more at most, as the picture is now set. It passes the alpha it was given, not a,
    // because the second pass multiplies by the state's alpha again.
    drawQuad(white_, pos, flat, colors, alpha, smoothing, true);
    return;
  }
  const std::uint8_t ab = toByte(a);
  Point q[4];
  for (int k = 0; k < 4; ++k) q[k] = s.matrix.transform(pos[k]);
  const float x0 = std::min({q[0].x, q[1].x, q[2].x, q[3].x}),
              y0 = std::min({q[0].y, q[1].y, q[2].y, q[3].y});
  const float x1 = std::max({q[0].x, q[1].x, q[2].x, q[3].x}),
              y1 = std::max({q[0].y, q[1].y, q[2].y, q[3].y});
  // Tested before batchFor, so a quad that cannot be seen does not open a batch and split its
  // neighbours.
  if (outside(x0, y0, x1, y1)) return;
  BlendMode blend = s.blend;
  // Opaque pixels drawn fully opaque hide what lies below: nothing to read back. Only for large quads:
  // a change of blend mode costs more than blending a small one.
  if (blend == BlendMode::Normal && picture && ab == 255 && (solid || picture->opaque()) &&
      (x1 - x0) * (y1 - y0) >= kOverwriteMinPixels)
    blend = BlendMode::None;
  // One to one, or the white block, which reads the same either way.
  const bool exact = picture && (picture == white_ || oneToOne(q, uv, *picture));
  DrawBatch& b = batchFor(picture, blend, smoothing, exact);
  // Indices count from the batch's first vertex, so a second quad in the same batch starts at 4.
  const int base = b.vertexCount;
  for (int k = 0; k < 4; ++k) {
    frame_.vertices.push_back({q[k].x, q[k].y, channel(colors[k], 16), channel(colors[k], 8),
                               channel(colors[k], 0), ab, uv[k].x, uv[k].y});
  }
  // Two triangles that share the edge from corner 1 to corner 2, both wound the same way.
  const int idx[6] = {base, base + 1, base + 2, base + 1, base + 3, base + 2};
  frame_.indices.insert(frame_.indices.end(), idx, idx + 6);
  // The batch from batchFor is the last one recorded, so the last box is its own.
  frame_.bounds.back().add(x0, y0, x1, y1);
  b.vertexCount += 4;
  b.indexCount += 6;
  stats_.triangles += 2;
  const long px = covered(x0, y0, x1, y1);
  stats_.pixels += px;
  if (blend != BlendMode::None) stats_.blendedPixels += px;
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
  // Checked before anything is recorded, so a bad index cannot leave half a mesh in the frame.
  for (int i = 0; i < indexCount; ++i) {
    if (indices[i] < 0 || indices[i] >= vertexCount) return;  // a broken mesh draws nothing
  }
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  for (int k = 0; k < vertexCount; ++k) {
    const Point p = s.matrix.transform(v[k].position);
    // The first vertex sets the box and the others widen it; starting from zero would wrongly
    // include the origin.
    x0 = k ? std::min(x0, p.x) : p.x, x1 = k ? std::max(x1, p.x) : p.x;
    y0 = k ? std::min(y0, p.y) : p.y, y1 = k ? std::max(y1, p.y) : p.y;
  }
  if (outside(x0, y0, x1, y1)) return;
  DrawBatch& b = batchFor(picture, s.blend, smoothing);
  const int base = b.vertexCount;
  for (int k = 0; k < vertexCount; ++k) {
    const Point p = s.matrix.transform(v[k].position);
    frame_.vertices.push_back({p.x, p.y, channel(v[k].color, 16), channel(v[k].color, 8),
                               channel(v[k].color, 0), toByte(v[k].alpha * s.alpha), v[k].uv.x, v[k].uv.y});
  }
  // Leftover indices that form no full triangle are dropped: 8 become 6.
  const int whole = indexCount - indexCount % 3;
  for (int i = 0; i < whole; ++i) frame_.indices.push_back(base + indices[i]);
  frame_.bounds.back().add(x0, y0, x1, y1);
  b.vertexCount += vertexCount;
  b.indexCount += whole;
  stats_.triangles += whole / 3;
  const long px = covered(x0, y0, x1, y1);
  stats_.pixels += px;
  if (s.blend != BlendMode::None) stats_.blendedPixels += px;
}

}  // namespace engine
