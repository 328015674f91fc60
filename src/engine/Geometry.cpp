/*
 * Does the plane arithmetic for rectangles and affine matrices, and fits a stage into a screen.
 */
#include "engine/Geometry.h"
#include "engine/Viewport.h"

#include <algorithm>
#include <cmath>

namespace engine {

// An empty rectangle adds nothing, not even its position.
Rect Rect::united(const Rect& other) const {
  if (empty()) return other;
  if (other.empty()) return *this;
  const float l = std::min(x, other.x), t = std::min(y, other.y);
  const float r = std::max(right(), other.right()), b = std::max(bottom(), other.bottom());
  return {l, t, r - l, b - t};
}

// The comparisons are strict, so rectangles that only share an edge don't intersect.
bool Rect::intersects(const Rect& other) const {
  return !empty() && !other.empty() && x < other.right() && other.x < right() && y < other.bottom() &&
         other.y < bottom();
}

// Applies this matrix first and o second; swapping them generally gives another result.
Matrix Matrix::then(const Matrix& o) const {
  Matrix m;
  m.a = o.a * a + o.c * b;
  m.b = o.b * a + o.d * b;
  m.c = o.a * c + o.c * d;
  m.d = o.b * c + o.d * d;
  m.tx = o.a * tx + o.c * ty + o.tx;
  m.ty = o.b * tx + o.d * ty + o.ty;
  return m;
}

Matrix Matrix::inverted() const {
  const float det = a * d - b * c;
  if (det == 0 || !std::isfinite(det)) return Matrix{0, 0, 0, 0, 0, 0};  // collapses everything
  Matrix m;
  m.a = d / det;
  m.b = -b / det;
  m.c = -c / det;
  m.d = a / det;
  m.tx = (c * ty - d * tx) / det;
  m.ty = (b * tx - a * ty) / det;
  return m;
}

// Returns the upright box around the four transformed corners, which under rotation is larger than
// the shape itself.
Rect Matrix::transformRect(const Rect& r) const {
  const Point p[4] = {transform({r.x, r.y}), transform({r.right(), r.y}), transform({r.x, r.bottom()}),
                      transform({r.right(), r.bottom()})};
  float l = p[0].x, t = p[0].y, rr = p[0].x, bb = p[0].y;
  for (const Point& q : p) {
    l = std::min(l, q.x);
    t = std::min(t, q.y);
    rr = std::max(rr, q.x);
    bb = std::max(bb, q.y);
  }
  return {l, t, rr - l, bb - t};
}

Viewport fitViewport(int screenWidth, int screenHeight, float stageWidth, float stageHeight) {
  Viewport v;
  if (screenWidth <= 0 || screenHeight <= 0 || stageWidth <= 0 || stageHeight <= 0) return v;
  // The smaller ratio makes the whole stage fit, and the spare room is split evenly. A 640 x 960
  // stage on a 1080 x 1920 screen gets min(1.6875, 2) = 1.6875, so it becomes 1080 x 1620 with y
  // at 150.
  const double s = std::min(screenWidth / double(stageWidth), screenHeight / double(stageHeight));
  v.scale = static_cast<float>(s);
  v.width = static_cast<int>(std::lround(stageWidth * s));
  v.height = static_cast<int>(std::lround(stageHeight * s));
  v.x = static_cast<int>(std::lround((screenWidth - stageWidth * s) / 2));
  v.y = static_cast<int>(std::lround((screenHeight - stageHeight * s) / 2));
  return v;
}

}  // namespace engine
