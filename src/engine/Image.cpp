#include "engine/Image.h"

#include "engine/Gpu.h"
#include "engine/Painter.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace engine {

// [SECTION] Quad

Quad::Quad(float width, float height, std::uint32_t color) : w_(width), h_(height) {
  colors_.fill(color & 0xFFFFFF);
}

void Quad::setColor(std::uint32_t rgb) {
  colors_.fill(rgb & 0xFFFFFF);
}

void Quad::setVertexColor(int corner, std::uint32_t rgb) {
  if (corner >= 0 && corner < 4) colors_[static_cast<std::size_t>(corner)] = rgb & 0xFFFFFF;
}

void Quad::setSize(float width, float height) {
  if (std::isfinite(width)) w_ = width;
  if (std::isfinite(height)) h_ = height;
}

Rect Quad::bounds(const DisplayObject* targetSpace) const {
  const Rect local{0, 0, w_, h_};
  if (targetSpace == this) return local;
  return transformationMatrixTo(targetSpace).transformRect(local);
}

void Quad::render(Painter& painter) {
  const Point pos[4] = {{0, 0}, {w_, 0}, {0, h_}, {w_, h_}};
  const Point uv[4] = {};
  const std::uint32_t c[4] = {colors_[0], colors_[1], colors_[2], colors_[3]};
  painter.drawQuad(nullptr, pos, uv, c, 1, true);
}

// [SECTION] Image

namespace {

struct Rgb {
  float r, g, b;
};

Rgb rgbOf(std::uint32_t c) {
  return {float((c >> 16) & 0xFF), float((c >> 8) & 0xFF), float(c & 0xFF)};
}

std::uint32_t packRgb(const Rgb& c) {
  auto ch = [](float v) { return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0f, 255.0f))); };
  return (ch(c.r) << 16) | (ch(c.g) << 8) | ch(c.b);
}

Rgb lerp(const Rgb& a, const Rgb& b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// A vertex while a wrapped quad is cut into tiles: position, texture-space coordinates, colour.
struct ClipVertex {
  Point pos;
  Point t;
  Rgb color;
};

ClipVertex mix(const ClipVertex& a, const ClipVertex& b, float k) {
  return {{a.pos.x + (b.pos.x - a.pos.x) * k, a.pos.y + (b.pos.y - a.pos.y) * k},
          {a.t.x + (b.t.x - a.t.x) * k, a.t.y + (b.t.y - a.t.y) * k},
          lerp(a.color, b.color, k)};
}

// Sutherland-Hodgman against one axis-aligned half plane in texture space: keep side * (t[axis] - limit) >=
// 0.
std::vector<ClipVertex> clipAgainst(const std::vector<ClipVertex>& in, int axis, float limit, float side) {
  std::vector<ClipVertex> out;
  const std::size_t n = in.size();
  for (std::size_t i = 0; i < n; ++i) {
    const ClipVertex& a = in[i];
    const ClipVertex& b = in[(i + 1) % n];
    const float da = side * ((axis == 0 ? a.t.x : a.t.y) - limit);
    const float db = side * ((axis == 0 ? b.t.x : b.t.y) - limit);
    if (da >= 0) out.push_back(a);
    if ((da >= 0) != (db >= 0)) out.push_back(mix(a, b, da / (da - db)));
  }
  return out;
}

constexpr int kMaxTiles = 1024;

}  // namespace

Image::Image(TexturePtr texture)
    : Quad(texture ? texture->width() : 0, texture ? texture->height() : 0, 0xFFFFFF),
      texture_(std::move(texture)) {}

void Image::setTexture(TexturePtr texture) {
  texture_ = std::move(texture);
}

void Image::readjustSize() {
  if (texture_) setSize(texture_->width(), texture_->height());
}

void Image::setTexCoords(int corner, Point uv) {
  if (corner < 0 || corner >= 4 || !std::isfinite(uv.x) || !std::isfinite(uv.y)) return;
  uv_[static_cast<std::size_t>(corner)] = uv;
}

void Image::render(Painter& painter) {
  if (!texture_ || !texture_->valid() || w_ == 0 || h_ == 0) return;
  GpuPicture* pic = texture_->picture().get();
  const float pw = static_cast<float>(pic->width()), ph = static_cast<float>(pic->height());
  const Rect& reg = texture_->region();
  const float tw = texture_->width(), th = texture_->height();
  if (pw <= 0 || ph <= 0 || tw <= 0 || th <= 0) return;
  auto toPicture = [&](Point t) {
    return Point{(reg.x + t.x * reg.width) / pw, (reg.y + t.y * reg.height) / ph};
  };

  // [SECTION] Slices: the ends keep their size, the middle stretches.
  if (slicing_.mode != Slicing::Mode::None) {
    std::vector<float> xs{0, w_}, us{0, 1}, ys{0, h_}, vs{0, 1};
    auto edges = [](float size, float texSize, float first, float middle, std::vector<float>& pos,
                    std::vector<float>& tex) {
      first = std::clamp(first, 0.0f, texSize);
      middle = std::clamp(middle, 0.0f, texSize - first);
      float a = first, b = texSize - first - middle;
      if (a + b > std::fabs(size) && a + b > 0) {
        const float k = std::fabs(size) / (a + b);
        a *= k;
        b *= k;
      }
      const float sign = size < 0 ? -1.0f : 1.0f;
      pos = {0, sign * a, size - sign * b, size};
      tex = {0, first / texSize, (first + middle) / texSize, 1};
    };
    switch (slicing_.mode) {
      case Slicing::Mode::Nine:
        edges(w_, tw, slicing_.grid.x, slicing_.grid.width, xs, us);
        edges(h_, th, slicing_.grid.y, slicing_.grid.height, ys, vs);
        break;
      case Slicing::Mode::ThreeHorizontal:
        edges(w_, tw, slicing_.first, slicing_.second, xs, us);
        break;
      case Slicing::Mode::ThreeVertical:
        edges(h_, th, slicing_.first, slicing_.second, ys, vs);
        break;
      case Slicing::Mode::None:
        break;
    }
    const Rgb c0 = rgbOf(colors_[0]), c1 = rgbOf(colors_[1]), c2 = rgbOf(colors_[2]), c3 = rgbOf(colors_[3]);
    auto colorAt = [&](float x, float y) {
      const float fx = w_ != 0 ? x / w_ : 0, fy = h_ != 0 ? y / h_ : 0;
      return packRgb(lerp(lerp(c0, c1, fx), lerp(c2, c3, fx), fy));
    };
    for (std::size_t r = 0; r + 1 < ys.size(); ++r) {
      for (std::size_t c = 0; c + 1 < xs.size(); ++c) {
        if (xs[c + 1] == xs[c] || ys[r + 1] == ys[r] || us[c + 1] == us[c] || vs[r + 1] == vs[r]) continue;
        const Point pos[4] = {{xs[c], ys[r]}, {xs[c + 1], ys[r]}, {xs[c], ys[r + 1]}, {xs[c + 1], ys[r + 1]}};
        const Point uv[4] = {toPicture({us[c], vs[r]}), toPicture({us[c + 1], vs[r]}),
                             toPicture({us[c], vs[r + 1]}), toPicture({us[c + 1], vs[r + 1]})};
        const std::uint32_t col[4] = {colorAt(pos[0].x, pos[0].y), colorAt(pos[1].x, pos[1].y),
                                      colorAt(pos[2].x, pos[2].y), colorAt(pos[3].x, pos[3].y)};
        painter.drawQuad(pic, pos, uv, col, 1, smoothing_);
      }
    }
    return;
  }

  const bool defaultUv = uv_[0].x == 0 && uv_[0].y == 0 && uv_[1].x == 1 && uv_[1].y == 0 && uv_[2].x == 0 &&
                         uv_[2].y == 1 && uv_[3].x == 1 && uv_[3].y == 1;
  Rect dest{0, 0, w_, h_};
  if (texture_->frame() && defaultUv) {
    // A trimmed sub-picture: the region sits inside the untrimmed frame.
    const Rect& f = *texture_->frame();
    const float sx = w_ / tw, sy = h_ / th;
    const float ps = texture_->scale();  // the region is in picture pixels
    dest = {-f.x * sx, -f.y * sy, reg.width / ps * sx, reg.height / ps * sy};
  }
  const Point pos[4] = {
      {dest.x, dest.y}, {dest.right(), dest.y}, {dest.x, dest.bottom()}, {dest.right(), dest.bottom()}};
  const std::uint32_t col[4] = {colors_[0], colors_[1], colors_[2], colors_[3]};

  float umin = uv_[0].x, umax = uv_[0].x, vmin = uv_[0].y, vmax = uv_[0].y;
  for (const Point& t : uv_) {
    umin = std::min(umin, t.x);
    umax = std::max(umax, t.x);
    vmin = std::min(vmin, t.y);
    vmax = std::max(vmax, t.y);
  }
  constexpr float eps = 1e-5f;
  const bool outside = umin < -eps || vmin < -eps || umax > 1 + eps || vmax > 1 + eps;
  const float i0 = std::floor(umin + eps), i1 = std::ceil(umax - eps);
  const float j0 = std::floor(vmin + eps), j1 = std::ceil(vmax - eps);
  const double tiles = double(i1 - i0) * double(j1 - j0);
  if (!(texture_->repeat() && outside && tiles >= 1 && tiles <= kMaxTiles)) {
    const Point uv[4] = {toPicture(uv_[0]), toPicture(uv_[1]), toPicture(uv_[2]), toPicture(uv_[3])};
    painter.drawQuad(pic, pos, uv, col, 1, smoothing_);
    return;
  }

  // [SECTION] Wrapping: the renderer cannot repeat a texture, so cut each of the quad's two triangles
  // along the integer lines of texture space and draw every piece with coordinates inside [0, 1].
  const ClipVertex v[4] = {{pos[0], uv_[0], rgbOf(col[0])},
                           {pos[1], uv_[1], rgbOf(col[1])},
                           {pos[2], uv_[2], rgbOf(col[2])},
                           {pos[3], uv_[3], rgbOf(col[3])}};
  const int tris[2][3] = {{0, 1, 2}, {1, 3, 2}};
  std::vector<MeshVertex> mesh;
  std::vector<int> indices;
  for (const auto& tri : tris) {
    const std::vector<ClipVertex> base{v[tri[0]], v[tri[1]], v[tri[2]]};
    for (float i = i0; i < i1; ++i) {
      for (float j = j0; j < j1; ++j) {
        std::vector<ClipVertex> poly = clipAgainst(base, 0, i, 1);
        if (poly.size() >= 3) poly = clipAgainst(poly, 0, i + 1, -1);
        if (poly.size() >= 3) poly = clipAgainst(poly, 1, j, 1);
        if (poly.size() >= 3) poly = clipAgainst(poly, 1, j + 1, -1);
        if (poly.size() < 3) continue;
        const int first = static_cast<int>(mesh.size());
        for (const ClipVertex& p : poly) {
          const Point local{std::clamp(p.t.x - i, 0.0f, 1.0f), std::clamp(p.t.y - j, 0.0f, 1.0f)};
          mesh.push_back({p.pos, toPicture(local), packRgb(p.color), 1});
        }
        for (std::size_t k = 1; k + 1 < poly.size(); ++k) {
          indices.push_back(first);
          indices.push_back(first + static_cast<int>(k));
          indices.push_back(first + static_cast<int>(k) + 1);
        }
      }
    }
  }
  painter.drawTriangles(pic, mesh.data(), static_cast<int>(mesh.size()), indices.data(),
                        static_cast<int>(indices.size()), smoothing_);
}

}  // namespace engine
