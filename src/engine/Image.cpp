/*
 * Draws plain and textured rectangles by handing quads and triangle meshes to a Painter. An image
 * first resolves its texture into a Mapping, a per-draw record of the picture, its pixel region
 * and the laid-out size, which the drawing paths share. Render then tries the paths in order:
 * slices, wrapped coordinates, strips above a covering sibling, opaque and translucent areas, and
 * last one plain quad. The wrapped and covered paths return false to pass control on, and true
 * once they have dealt with the image. Size, corner colours and texture coordinates are kept
 * between frames and read afresh on each draw.
 */
#include "engine/Image.h"

#include "engine/Gpu.h"
#include "engine/Painter.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace engine {

// [SECTION] Quad

Quad::Quad(float width, float height, std::uint32_t color) : w_(width), h_(height) {
  // The mask drops the top byte, so stored colours hold 24 bits of RGB and nothing else.
  colors_.fill(color & 0xFFFFFF);
}

void Quad::setColor(std::uint32_t rgb) {
  colors_.fill(rgb & 0xFFFFFF);
}

// Corners run top left, top right, bottom left, bottom right, the order used for every
// four-element array here. An index outside 0 to 3 is ignored.
void Quad::setVertexColor(int corner, std::uint32_t rgb) {
  if (corner >= 0 && corner < 4) colors_[static_cast<std::size_t>(corner)] = rgb & 0xFFFFFF;
}

// Each side is checked separately: an infinite or NaN width leaves the old width in place while a
// good height is still taken. Zero and negative sizes are accepted.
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
  // With no picture there is nothing to sample, so the coordinates stay zero.
  const Point uv[4] = {};
  const std::uint32_t c[4] = {colors_[0], colors_[1], colors_[2], colors_[3]};
  painter.drawQuad(nullptr, pos, uv, c, 1, true);
}

// [SECTION] Image

namespace {

// Channels stay as floats on the 0 to 255 scale, so repeated interpolation does not round until
// packRgb.
struct Rgb {
  float r, g, b;
};

Rgb rgbOf(std::uint32_t c) {
  return {float((c >> 16) & 0xFF), float((c >> 8) & 0xFF), float(c & 0xFF)};
}

std::uint32_t packRgb(const Rgb& c) {
  // Clamping comes before rounding so that a channel a little over 255 cannot carry into its
  // neighbour when shifted.
  auto ch = [](float v) { return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0f, 255.0f))); };
  return (ch(c.r) << 16) | (ch(c.g) << 8) | ch(c.b);
}

Rgb lerp(const Rgb& a, const Rgb& b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// Upper limit on the texture cells renderWrapped will cut. Above it that path declines, and render
// carries on with the later ones.
constexpr int kMaxTiles = 1024;

}  // namespace

// Where the texture lies in its GPU picture, and how texture space maps onto it.
struct Image::Mapping {
  // Borrowed from the image's texture, so a Mapping is meant to live no longer than the draw that
  // filled it.
  GpuPicture* picture = nullptr;
  float pictureWidth = 0, pictureHeight = 0;
  Rect region;                                // in picture pixels
  float textureWidth = 0, textureHeight = 0;  // as laid out

  // Texture space ([0, 1] across the texture) to picture space ([0, 1] across the whole picture).
  Point toPicture(Point t) const {
    return {(region.x + t.x * region.width) / pictureWidth, (region.y + t.y * region.height) / pictureHeight};
  }
};

// The Quad base is initialised before texture_, so the size is read before the pointer is moved
// away. A null texture gives a 0 by 0 image.
Image::Image(TexturePtr texture)
    : Quad(texture ? texture->width() : 0, texture ? texture->height() : 0, 0xFFFFFF),
      texture_(std::move(texture)) {}

// The size stays as it was, so the new texture is stretched to it until readjustSize is called.
void Image::setTexture(TexturePtr texture) {
  texture_ = std::move(texture);
}

void Image::readjustSize() {
  if (texture_) setSize(texture_->width(), texture_->height());
}

void Image::setTexCoords(int corner, Point uv) {
  // Non-finite values are refused because renderWrapped takes floors and ceilings of these
  // coordinates to count its cells.
  if (corner < 0 || corner >= 4 || !std::isfinite(uv.x) || !std::isfinite(uv.y)) return;
  uv_[static_cast<std::size_t>(corner)] = uv;
}

// The comparison is exact: coordinates that differ by even a rounding error count as custom, which
// rules out the frame offset and the covered path.
bool Image::hasDefaultTexCoords() const {
  return uv_[0].x == 0 && uv_[0].y == 0 && uv_[1].x == 1 && uv_[1].y == 0 && uv_[2].x == 0 && uv_[2].y == 1 &&
         uv_[3].x == 1 && uv_[3].y == 1;
}

bool Image::wholePicture(const Mapping& m) const {
  return m.region.x == 0 && m.region.y == 0 && m.region.width == m.pictureWidth &&
         m.region.height == m.pictureHeight;
}

// True when the coordinates form an axis-aligned rectangle that is neither mirrored nor empty.
// renderWrapped relies on this to divide by u1 - u0 and v1 - v0.
bool Image::upright() const {
  return uv_[0].y == uv_[1].y && uv_[2].y == uv_[3].y && uv_[0].x == uv_[2].x && uv_[1].x == uv_[3].x &&
         uv_[0].x < uv_[1].x && uv_[0].y < uv_[2].y;
}

bool Image::uniformColor() const {
  return colors_[0] == colors_[1] && colors_[0] == colors_[2] && colors_[0] == colors_[3];
}

// False means there is nothing to draw, and m may then be partly filled. Success guarantees a
// non-zero image size and positive picture and texture sizes, which toPicture, destination and the
// slicing code use as divisors.
bool Image::mapping(Mapping& m) const {
  if (!texture_ || !texture_->valid() || w_ == 0 || h_ == 0) return false;
  m.picture = texture_->picture().get();
  m.pictureWidth = static_cast<float>(m.picture->width());
  m.pictureHeight = static_cast<float>(m.picture->height());
  m.region = texture_->region();
  m.textureWidth = texture_->width();
  m.textureHeight = texture_->height();
  return m.pictureWidth > 0 && m.pictureHeight > 0 && m.textureWidth > 0 && m.textureHeight > 0;
}

void Image::render(Painter& painter) {
  Mapping m;
  if (!mapping(m)) return;
  // Slices work out their own texture coordinates, so uv_ has no effect while a slicing mode is
  // set.
  if (slicing_.mode != Slicing::Mode::None) {
    renderSlices(painter, m);
    return;
  }
  if (renderWrapped(painter, m)) return;
  if (renderUncovered(painter, m)) return;
  const Rect dest = destination(m);
  // This path needs default coordinates because renderAreas maps the region straight onto dest,
  // without looking at uv_.
  if (hasDefaultTexCoords() && areasApply(painter, m)) {
    renderAreas(painter, m, m.region, dest);
    return;
  }
  const Point pos[4] = {
      {dest.x, dest.y}, {dest.right(), dest.y}, {dest.x, dest.bottom()}, {dest.right(), dest.bottom()}};
  const Point uv[4] = {m.toPicture(uv_[0]), m.toPicture(uv_[1]), m.toPicture(uv_[2]), m.toPicture(uv_[3])};
  const std::uint32_t col[4] = {colors_[0], colors_[1], colors_[2], colors_[3]};
  painter.drawQuad(m.picture, pos, uv, col, 1, smoothing_);
}

// Draws this image in vertical strips, each reaching from the top down to where the front image's
// opaque part begins. Any condition that fails returns false before anything is drawn, so render
// can still draw the image whole.
bool Image::renderUncovered(Painter& painter, const Mapping& m) {
  // The link is weak: if the front image is gone, lock gives null and the image is drawn normally.
  // The front must also share this parent and not come earlier in the child order, or it would be
  // painted beneath.
  const std::shared_ptr<const Image> front = coveredBy_.lock();
  if (!front || !front->visible() || front->alpha() < 1 || !parent() || front->parent() != parent() ||
      parent()->getChildIndex(front.get()) < parent()->getChildIndex(this))
    return false;
  // The strips assume the whole picture spans the whole image in one colour. A frame would shift
  // the picture inside the image and break that.
  if (!hasDefaultTexCoords() || !wholePicture(m) || texture_->frame() || !uniformColor()) return false;
  Mapping f;
  if (!front->mapping(f) || front->slicing_.mode != Slicing::Mode::None || !front->hasDefaultTexCoords() ||
      !front->wholePicture(f) || !f.picture->areas() || f.picture->areas()->opaqueFrom.empty())
    return false;
  // Under a mode such as Add, this image would show through even the front's opaque pixels.
  const BlendMode frontBlend = front->blendMode();
  if (frontBlend != BlendMode::Auto && frontBlend != BlendMode::Normal && frontBlend != BlendMode::None)
    return false;
  // This image's space to the front's: only moved and scaled.
  const Matrix toFront = transformationMatrixTo(front.get());
  // Without rotation, skew or mirroring, a column here stays a column there, and left and top
  // remain left and top. The check also keeps the later division by toFront.d away from zero.
  if (toFront.b != 0 || toFront.c != 0 || toFront.a <= 0 || toFront.d <= 0) return false;
  const std::vector<std::uint16_t>& foot = f.picture->areas()->opaqueFrom;
  const Rect fd = front->destination(f);
  const float fkx = f.region.width / fd.width, fky = f.region.height / fd.height;  // front: space to pixels
  const float kx = w_ / m.region.width;                                            // this: pixels to space
  const int columns = static_cast<int>(foot.size());
  const std::uint32_t col[4] = {colors_[0], colors_[0], colors_[0], colors_[0]};
  const int width = static_cast<int>(m.region.width);
  for (int px0 = 0; px0 < width; px0 += kCoverStrip) {
    // The last strip is narrower when the width is not a multiple of kCoverStrip.
    const int px1 = std::min(width, px0 + kCoverStrip);
    const float lx0 = static_cast<float>(px0) * kx, lx1 = static_cast<float>(px1) * kx;
    // The front's columns over the strip, with one of filtering either side.
    const float fx0 = (toFront.a * lx0 + toFront.tx - fd.x) * fkx,
                fx1 = (toFront.a * lx1 + toFront.tx - fd.x) * fkx;
    // c1 is exclusive. For fx0 = 10.4 and fx1 = 18.2, c0 is 9 and c1 is 20, so columns 9 to 19 are
    // looked up.
    const int c0 = static_cast<int>(std::floor(fx0)) - 1, c1 = static_cast<int>(std::ceil(fx1)) + 1;
    // A strip that reaches past the front's columns on either side keeps the full height.
    float bottom = h_;
    if (c0 >= 0 && c1 <= columns) {
      int row = 0;
      // The largest row wins, so the strip goes down far enough for the column whose opaque part
      // starts lowest.
      for (int c = c0; c < c1; ++c) row = std::max<int>(row, foot[static_cast<std::size_t>(c)]);
      // The front's row back into this image's space.
      const float fy = fd.y + static_cast<float>(row) / fky;
      bottom = std::clamp((fy - toFront.ty) / toFront.d, 0.0f, h_);
    }
    if (bottom <= 0) continue;
    const Point pos[4] = {{lx0, 0}, {lx1, 0}, {lx0, bottom}, {lx1, bottom}};
    const float u0 = (m.region.x + static_cast<float>(px0)) / m.pictureWidth,
                u1 = (m.region.x + static_cast<float>(px1)) / m.pictureWidth;
    // The texture is cut in the same proportion as the quad, so nothing is squeezed: with h_ 200,
    // bottom 50 and a region 400 pixels high, the strip shows the first 100 rows.
    const float v1 = (m.region.y + bottom / h_ * m.region.height) / m.pictureHeight;
    const float v0 = m.region.y / m.pictureHeight;
    const Point uv[4] = {{u0, v0}, {u1, v0}, {u0, v1}, {u1, v1}};
    painter.drawQuad(m.picture, pos, uv, col, 1, smoothing_, true);
  }
  // True even if every strip was skipped, since the image then needs no drawing at all.
  return true;
}

Rect Image::destination(const Mapping& m) const {
  if (!texture_->frame() || !hasDefaultTexCoords()) return {0, 0, w_, h_};
  // A trimmed sub-picture: the region sits inside the untrimmed frame.
  const Rect& f = *texture_->frame();
  const float sx = w_ / m.textureWidth, sy = h_ / m.textureHeight;
  const float ps = texture_->scale();  // the region is in picture pixels
  // With f.x = -10, a texture width of 100 and w_ = 200, sx is 2 and the picture starts at x = 20.
  // A region 160 pixels wide at scale 2 counts as 80 units and covers 160.
  return {-f.x * sx, -f.y * sy, m.region.width / ps * sx, m.region.height / ps * sy};
}

// [SECTION] Slices: the ends keep their size, the middle stretches.

namespace {

// Edges along one axis: positions 0, end of the first part, start of the last, size; texture
// coordinates likewise. Ends larger than the size shrink in proportion.
struct SliceEdges {
  float pos[4];
  float tex[4];
};

// For size 100, texSize 60, first 20 and middle 20, the positions are 0, 20, 80, 100 and the
// texture coordinates 0, 1/3, 2/3, 1. At size 30 the ends need 40, so k = 0.75 and the positions
// become 0, 15, 15, 30, leaving no middle.
SliceEdges sliceEdges(float size, float texSize, float first, float middle) {
  first = std::clamp(first, 0.0f, texSize);
  middle = std::clamp(middle, 0.0f, texSize - first);
  float a = first, b = texSize - first - middle;
  if (a + b > std::fabs(size) && a + b > 0) {
    const float k = std::fabs(size) / (a + b);
    a *= k;
    b *= k;
  }
  // A negative size mirrors the parts: at -100 the same example gives 0, -20, -80, -100.
  const float sign = size < 0 ? -1.0f : 1.0f;
  return {{0, sign * a, size - sign * b, size}, {0, first / texSize, (first + middle) / texSize, 1}};
}

SliceEdges unsliced(float size) {
  // Three parts of which two are empty: drawn as one.
  return {{0, 0, size, size}, {0, 0, 1, 1}};
}

}  // namespace

void Image::renderSlices(Painter& painter, const Mapping& m) {
  // Both axes start out unsliced, and each mode replaces just the ones it cuts, so a single 3 by 3
  // loop serves them all.
  SliceEdges x = unsliced(w_), y = unsliced(h_);
  switch (slicing_.mode) {
    case Slicing::Mode::Nine:
      x = sliceEdges(w_, m.textureWidth, slicing_.grid.x, slicing_.grid.width);
      y = sliceEdges(h_, m.textureHeight, slicing_.grid.y, slicing_.grid.height);
      break;
    case Slicing::Mode::ThreeHorizontal:
      x = sliceEdges(w_, m.textureWidth, slicing_.first, slicing_.second);
      break;
    case Slicing::Mode::ThreeVertical:
      y = sliceEdges(h_, m.textureHeight, slicing_.first, slicing_.second);
      break;
    case Slicing::Mode::None:
      break;
  }
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      // Parts with no extent on screen or in the texture are skipped, including the two empty ones
      // from unsliced.
      if (x.pos[c + 1] == x.pos[c] || y.pos[r + 1] == y.pos[r] || x.tex[c + 1] == x.tex[c] ||
          y.tex[r + 1] == y.tex[r])
        continue;
      const Point pos[4] = {{x.pos[c], y.pos[r]},
                            {x.pos[c + 1], y.pos[r]},
                            {x.pos[c], y.pos[r + 1]},
                            {x.pos[c + 1], y.pos[r + 1]}};
      const Point uv[4] = {m.toPicture({x.tex[c], y.tex[r]}), m.toPicture({x.tex[c + 1], y.tex[r]}),
                           m.toPicture({x.tex[c], y.tex[r + 1]}), m.toPicture({x.tex[c + 1], y.tex[r + 1]})};
      // Colours are taken at the slice's own corners so that a gradient runs on across the whole
      // image instead of restarting in each slice.
      const std::uint32_t col[4] = {colorAt(pos[0]), colorAt(pos[1]), colorAt(pos[2]), colorAt(pos[3])};
      painter.drawQuad(m.picture, pos, uv, col, 1, smoothing_);
    }
  }
}

// Blends along the top and bottom edges, then between them. At p.x = 50 with w_ = 200, fx is 0.25,
// so a channel going from 0 to 200 along an edge gives 50.
std::uint32_t Image::colorAt(Point p) const {
  if (uniformColor()) return colors_[0];
  const float fx = w_ != 0 ? p.x / w_ : 0, fy = h_ != 0 ? p.y / h_ : 0;
  const Rgb c0 = rgbOf(colors_[0]), c1 = rgbOf(colors_[1]), c2 = rgbOf(colors_[2]), c3 = rgbOf(colors_[3]);
  return packRgb(lerp(lerp(c0, c1, fx), lerp(c2, c3, fx), fy));
}

// [SECTION] Wrapping: the renderer cannot repeat a texture, so each of the quad's two triangles is cut
// along the integer lines of texture space and every piece drawn with coordinates inside [0, 1].

namespace {

// A vertex while a wrapped quad is cut: position, texture-space coordinates, colour.
struct ClipVertex {
  Point pos;
  Point t;
  Rgb color;
};

// Position, coordinates and colour all move by the same fraction, so a vertex added on an edge
// leaves the look of the triangle unchanged.
ClipVertex mix(const ClipVertex& a, const ClipVertex& b, float k) {
  return {{a.pos.x + (b.pos.x - a.pos.x) * k, a.pos.y + (b.pos.y - a.pos.y) * k},
          {a.t.x + (b.t.x - a.t.x) * k, a.t.y + (b.t.y - a.t.y) * k},
          lerp(a.color, b.color, k)};
}

// A triangle cut by the four sides of a square gains at most one corner per side.
struct Polygon {
  // Three corners plus one for each of four cuts. clipAgainst appends without a bounds check, so
  // more cuts or a larger starting shape need a larger array.
  ClipVertex v[7];
  int n = 0;
};

// Sutherland-Hodgman against one axis-aligned half plane in texture space: keeps
// side * (t[axis] - limit) >= 0.
Polygon clipAgainst(const Polygon& in, int axis, float limit, float side) {
  Polygon out;
  for (int i = 0; i < in.n; ++i) {
    const ClipVertex& a = in.v[i];
    const ClipVertex& b = in.v[(i + 1) % in.n];
    const float da = side * ((axis == 0 ? a.t.x : a.t.y) - limit);
    const float db = side * ((axis == 0 ? b.t.x : b.t.y) - limit);
    if (da >= 0) out.v[out.n++] = a;
    // The signs differ here, so da - db cannot be zero. Keeping x <= 1 on an edge from 0.5 to 1.5
    // gives da = 0.5, db = -0.5 and a new vertex halfway.
    if ((da >= 0) != (db >= 0)) out.v[out.n++] = mix(a, b, da / (da - db));
  }
  return out;
}

// The part of a triangle inside the square [i, i + 1] x [j, j + 1] of texture space.
Polygon cell(const Polygon& triangle, float i, float j) {
  Polygon p = clipAgainst(triangle, 0, i, 1);
  if (p.n >= 3) p = clipAgainst(p, 0, i + 1, -1);
  if (p.n >= 3) p = clipAgainst(p, 1, j, 1);
  if (p.n >= 3) p = clipAgainst(p, 1, j + 1, -1);
  return p;
}

}  // namespace

bool Image::renderWrapped(Painter& painter, const Mapping& m) {
  float umin = uv_[0].x, umax = uv_[0].x, vmin = uv_[0].y, vmax = uv_[0].y;
  for (const Point& t : uv_) {
    umin = std::min(umin, t.x);
    umax = std::max(umax, t.x);
    vmin = std::min(vmin, t.y);
    vmax = std::max(vmax, t.y);
  }
  // Absorbs rounding: a umax of 1.000001 does not count as outside, and 2.000001 does not open a
  // third column.
  constexpr float eps = 1e-5f;
  const bool outside = umin < -eps || vmin < -eps || umax > 1 + eps || vmax > 1 + eps;
  // Cell range, with the end exclusive: u from 0 to 2.5 gives i0 = 0 and i1 = 3, hence three
  // columns.
  const float i0 = std::floor(umin + eps), i1 = std::ceil(umax - eps);
  const float j0 = std::floor(vmin + eps), j1 = std::ceil(vmax - eps);
  const double tiles = double(i1 - i0) * double(j1 - j0);
  if (!(texture_->repeat() && outside && tiles >= 1 && tiles <= kMaxTiles)) return false;
  if (upright() && areasApply(painter, m)) {
    // Each whole repeat of the picture within the quad is a rectangle of it laid onto a part of the quad.
    const float u0 = uv_[0].x, u1 = uv_[1].x, v0 = uv_[0].y, v1 = uv_[2].y;
    for (float i = i0; i < i1; ++i) {
      for (float j = j0; j < j1; ++j) {
        // For u from 0 to 2.5 and w_ = 250, cell i = 2 covers 2 to 2.5: the left half of the
        // picture, laid at x = 200 with width 50.
        const float a0 = std::max(u0, i), a1 = std::min(u1, i + 1), b0 = std::max(v0, j),
                    b1 = std::min(v1, j + 1);
        if (a1 <= a0 || b1 <= b0) continue;
        const Rect from{(a0 - i) * m.pictureWidth, (b0 - j) * m.pictureHeight, (a1 - a0) * m.pictureWidth,
                        (b1 - b0) * m.pictureHeight};
        const Rect to{(a0 - u0) / (u1 - u0) * w_, (b0 - v0) / (v1 - v0) * h_, (a1 - a0) / (u1 - u0) * w_,
                      (b1 - b0) / (v1 - v0) * h_};
        renderAreas(painter, m, from, to);
      }
    }
    return true;
  }

  const Point pos[4] = {{0, 0}, {w_, 0}, {0, h_}, {w_, h_}};
  Polygon triangles[2];
  // The quad is split along the diagonal from top right to bottom left, and both triangles wind
  // the same way.
  const int corners[2][3] = {{0, 1, 2}, {1, 3, 2}};
  for (int k = 0; k < 2; ++k) {
    triangles[k].n = 3;
    for (int c = 0; c < 3; ++c) {
      const auto at = static_cast<std::size_t>(corners[k][c]);
      triangles[k].v[c] = {pos[at], uv_[at], rgbOf(colors_[at])};
    }
  }
  for (const Polygon& triangle : triangles) {
    for (float i = i0; i < i1; ++i) {
      for (float j = j0; j < j1; ++j) {
        const Polygon p = cell(triangle, i, j);
        if (p.n < 3) continue;
        MeshVertex mesh[7];
        // Seven corners make at most five triangles.
        int indices[3 * 5];
        for (int k = 0; k < p.n; ++k) {
          // Moves the coordinates into the cell, so 2.25 in cell 2 becomes 0.25. The clamp removes
          // rounding left by the cuts, which could otherwise sample beyond the region.
          const Point local{std::clamp(p.v[k].t.x - i, 0.0f, 1.0f), std::clamp(p.v[k].t.y - j, 0.0f, 1.0f)};
          mesh[k] = {p.v[k].pos, m.toPicture(local), packRgb(p.v[k].color), 1};
        }
        // Fans out from corner 0, which works because a clipped triangle stays convex. Five
        // corners give 0 1 2, 0 2 3 and 0 3 4.
        for (int k = 1; k + 1 < p.n; ++k) {
          indices[3 * (k - 1)] = 0;
          indices[3 * (k - 1) + 1] = k;
          indices[3 * (k - 1) + 2] = k + 1;
        }
        painter.drawTriangles(m.picture, mesh, p.n, indices, 3 * (p.n - 2), smoothing_);
      }
    }
  }
  return true;
}

// [SECTION] Areas: only the parts of the picture that add anything under the blend mode, the opaque ones
// overwriting.

bool Image::areasApply(const Painter& painter, const Mapping& m) const {
  const BlendMode blend = painter.blendMode();
  const bool normal = blend == BlendMode::Normal,
             added = blend == BlendMode::Add || blend == BlendMode::Screen;
  // A whole opaque picture overwrites as one quad; added or screened, its black parts still add nothing.
  return m.picture->areas() && wholePicture(m) && uniformColor() &&
         (added || (normal && !m.picture->opaque()));
}

// Lays the pixel rectangle from of the picture onto the rectangle to in image space, area by area.
void Image::renderAreas(Painter& painter, const Mapping& m, const Rect& from, const Rect& to) {
  const PictureAreas* areas = m.picture->areas();
  // areasApply lets in just Normal, Add and Screen, so anything but Normal means light is being
  // added.
  const bool added = painter.blendMode() != BlendMode::Normal;
  // Picture pixels to the image's own space.
  const float kx = to.width / from.width, ky = to.height / from.height;
  const std::uint32_t col[4] = {colors_[0], colors_[0], colors_[0], colors_[0]};
  auto draw = [&](const PictureAreas::Area& a, bool solid) {
    // Clips the area to from, still in picture pixels. Position and texture coordinates both
    // derive from the clipped edges, so a cut area is cropped, not squashed.
    const float x0 = std::max(from.x, static_cast<float>(a.x0)),
                x1 = std::min(from.right(), static_cast<float>(a.x1));
    const float y0 = std::max(from.y, static_cast<float>(a.y0)),
                y1 = std::min(from.bottom(), static_cast<float>(a.y1));
    if (x1 <= x0 || y1 <= y0) return;
    // If from starts at 0 and is 100 wide, and to starts at 200 and is 50 wide, kx is 0.5 and an
    // area from 20 to 60 lands at 210 to 230.
    const float lx0 = to.x + (x0 - from.x) * kx, lx1 = to.x + (x1 - from.x) * kx;
    const float ly0 = to.y + (y0 - from.y) * ky, ly1 = to.y + (y1 - from.y) * ky;
    const Point pos[4] = {{lx0, ly0}, {lx1, ly0}, {lx0, ly1}, {lx1, ly1}};
    const float u0 = x0 / m.pictureWidth, u1 = x1 / m.pictureWidth;
    const float v0 = y0 / m.pictureHeight, v1 = y1 / m.pictureHeight;
    const Point uv[4] = {{u0, v0}, {u1, v0}, {u0, v1}, {u1, v1}};
    painter.drawQuad(m.picture, pos, uv, col, 1, smoothing_, solid);
  };
  if (added) {
    for (const auto& a : areas->lit) draw(a, false);
    return;
  }
  // The areas never overlap: the opaque ones first, all in one batch, then the rest.
  for (const auto& a : areas->opaque) draw(a, true);
  for (const auto& a : areas->translucent) draw(a, false);
}

}  // namespace engine
