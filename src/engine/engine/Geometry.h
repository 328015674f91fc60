#pragma once
// Points, rectangles and 2D affine matrices in design points.

#include <cmath>

namespace engine {

struct Point {
  float x = 0;
  float y = 0;
};

struct Rect {
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;

  float left() const { return x; }
  float top() const { return y; }
  float right() const { return x + width; }
  float bottom() const { return y + height; }
  bool contains(Point p) const { return p.x >= x && p.y >= y && p.x < x + width && p.y < y + height; }
  bool empty() const { return width <= 0 || height <= 0; }
  // The smallest rectangle holding both (an empty one counts as absent).
  Rect united(const Rect& other) const;
  bool intersects(const Rect& other) const;
};

// | a c tx |
// | b d ty |
struct Matrix {
  float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

  Point transform(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
  // This matrix followed by other (other applied after this).
  Matrix then(const Matrix& other) const;
  Matrix inverted() const;
  // The bounding box of r after transformation.
  Rect transformRect(const Rect& r) const;
};

}  // namespace engine
