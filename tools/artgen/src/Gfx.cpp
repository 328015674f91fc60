/*
 * Wraps Cairo surfaces, contexts and patterns, and Pango layouts, in owning objects, and builds
 * paths, blurs, glows and text on top of them. The path functions add outlines to the current path
 * and leave filling or stroking to the caller, so one shape can serve a glow, an outline and a
 * fill in turn. A glow takes such a shape as a callback, fills it on a scratch image, blurs that
 * and composites it onto the target. Text drawing joins these parts: it measures a layout, lays
 * the glow first, then the outline, then the fill. Pixel loops work on premultiplied ARGB32 memory
 * and must sit between beginPixels() and endPixels().
 */
#include "Gfx.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <vector>

namespace artgen {

// t is not clamped: 0 gives a, 1 gives b, and values outside that range extrapolate past the two
// colours.
Rgb mix(Rgb a, Rgb b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// ---- Image ----

Image::Image(int width, int height)
    : width_(width),
      height_(height),
      surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)) {
  // Cairo returns a surface object in an error state rather than null, so failure shows only in
  // its status.
  if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) {
    throw std::runtime_error("cannot create a " + std::to_string(width) + "x" + std::to_string(height) +
                             " picture");
  }
}

// The source keeps its width and height but loses its surface, so its destructor releases nothing
// and it must not be drawn on afterwards.
Image::Image(Image&& other) noexcept
    : width_(other.width_), height_(other.height_), surface_(other.surface_) {
  other.surface_ = nullptr;
}

Image& Image::operator=(Image&& other) noexcept {
  // Without this test a self-assignment would destroy the very surface it is about to keep.
  if (this != &other) {
    if (surface_) cairo_surface_destroy(surface_);
    width_ = other.width_;
    height_ = other.height_;
    surface_ = other.surface_;
    other.surface_ = nullptr;
  }
  return *this;
}

Image::~Image() {
  if (surface_) cairo_surface_destroy(surface_);
}

// Cairo may still hold pending drawing for the surface; the flush puts it into memory before the
// pixels are read or changed directly.
void Image::beginPixels() {
  cairo_surface_flush(surface_);
}
// Tells Cairo that the memory changed behind its back, so that it does not go on using cached
// content.
void Image::endPixels() {
  cairo_surface_mark_dirty(surface_);
}

// The stride counts bytes and may exceed width * 4, so the offset is added to the byte pointer
// before the cast. y is not checked against the height.
uint32_t* Image::row(int y) {
  return reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface_) +
                                     static_cast<ptrdiff_t>(y) * cairo_image_surface_get_stride(surface_));
}

void Image::writePng(const std::filesystem::path& path) const {
  cairo_surface_flush(surface_);
  const cairo_status_t st = cairo_surface_write_to_png(surface_, path.c_str());
  if (st != CAIRO_STATUS_SUCCESS) {
    throw std::runtime_error("cannot write " + path.string() + ": " + cairo_status_to_string(st));
  }
}

std::string Image::pngBytes() const {
  cairo_surface_flush(surface_);
  std::string out;
  const cairo_status_t st = cairo_surface_write_to_png_stream(
      surface_,
      [](void* closure, const unsigned char* data, unsigned int length) {
        // Cairo delivers the PNG in pieces. The lambda captures nothing, so that it converts to a
        // C callback, and reaches the string through the closure pointer.
        static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
        return CAIRO_STATUS_SUCCESS;
      },
      &out);
  if (st != CAIRO_STATUS_SUCCESS)
    throw std::runtime_error(std::string("cannot encode: ") + cairo_status_to_string(st));
  return out;
}

Painter::Painter(Image& image) : cr_(cairo_create(image.surface())) {}
Painter::~Painter() {
  cairo_destroy(cr_);
}

// ---- Patterns and paths ----

Pattern Pattern::linear(double x0, double y0, double x1, double y1) {
  return Pattern(cairo_pattern_create_linear(x0, y0, x1, y1));
}
Pattern Pattern::radial(double cx, double cy, double r0, double r1) {
  return Pattern(cairo_pattern_create_radial(cx, cy, r0, cx, cy, r1));
}
Pattern Pattern::radial(double cx0, double cy0, double r0, double cx1, double cy1, double r1) {
  return Pattern(cairo_pattern_create_radial(cx0, cy0, r0, cx1, cy1, r1));
}
Pattern::~Pattern() {
  if (p_) cairo_pattern_destroy(p_);
}
Pattern& Pattern::stop(double offset, Rgb c, double alpha) {
  cairo_pattern_add_color_stop_rgba(p_, offset, c.r, c.g, c.b, alpha);
  return *this;
}

void setColour(cairo_t* cr, Rgb c, double alpha) {
  cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha);
}

// The radius is cut to half the shorter side so that opposite corners cannot overlap: a 10x40 box
// with r = 8 gets r = 5 and semicircular ends. The four arcs run clockwise from the top right
// corner, and cairo_arc adds the straight sides between them.
void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  r = std::min({r, w / 2, h / 2});
  const double pi = std::numbers::pi;
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -pi / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, pi / 2);
  cairo_arc(cr, x + r, y + h - r, r, pi / 2, pi);
  cairo_arc(cr, x + r, y + r, r, pi, 3 * pi / 2);
  cairo_close_path(cr);
}

void circlePath(cairo_t* cr, double cx, double cy, double r) {
  // Without a new sub-path cairo_arc would first draw a line from the current point to the start
  // of the circle.
  cairo_new_sub_path(cr);
  cairo_arc(cr, cx, cy, r, 0, 2 * std::numbers::pi);
  cairo_close_path(cr);
}

// Walks 2 * points corners, even ones on the outer radius and odd ones on the inner. Five points
// give steps of 36 degrees, starting at -90 degrees, which is upwards because y grows downwards;
// rotation is in radians and turns the star clockwise.
void starPath(cairo_t* cr, double cx, double cy, double rOuter, double rInner, int points, double rotation) {
  const double pi = std::numbers::pi;
  cairo_new_sub_path(cr);
  for (int i = 0; i < points * 2; ++i) {
    const double a = -pi / 2 + rotation + i * pi / points;
    const double r = (i % 2 == 0) ? rOuter : rInner;
    const double x = cx + std::cos(a) * r, y = cy + std::sin(a) * r;
    if (i == 0) {
      cairo_move_to(cr, x, y);
    } else {
      cairo_line_to(cr, x, y);
    }
  }
  cairo_close_path(cr);
}

void heartPath(cairo_t* cr, double cx, double cy, double s) {
  // Two lobes and a point; s is the width of the heart.
  const double top = cy - s * 0.30, bottom = cy + s * 0.45;
  cairo_new_sub_path(cr);
  cairo_move_to(cr, cx, bottom);
  cairo_curve_to(cr, cx - s * 0.18, cy + s * 0.25, cx - s * 0.50, cy + s * 0.08, cx - s * 0.50,
                 cy - s * 0.12);
  // The two upper curves meet in the notch. With s = 100 the sides are widest at cy - 12, the
  // lobes rise to about cy - 46, the notch lies at cy - 28 and the point at cy + 45, which keeps
  // the heart nearly centred on cy.
  cairo_curve_to(cr, cx - s * 0.50, top - s * 0.22, cx - s * 0.06, top - s * 0.26, cx, top + s * 0.02);
  cairo_curve_to(cr, cx + s * 0.06, top - s * 0.26, cx + s * 0.50, top - s * 0.22, cx + s * 0.50,
                 cy - s * 0.12);
  cairo_curve_to(cr, cx + s * 0.50, cy + s * 0.08, cx + s * 0.18, cy + s * 0.25, cx, bottom);
  cairo_close_path(cr);
}

void crescentPath(cairo_t* cr, double cx, double cy, double r, double dx, double dy, double r2) {
  // Outer arc of the first disc outside the second, then the second disc's arc back inside the first.
  const double pi = std::numbers::pi;
  const double d = std::hypot(dx, dy);
  cairo_new_sub_path(cr);
  // The circles do not cross at two points here, so there are no arcs to join and the full first
  // disc is drawn. It also keeps d = 0 away from the division below.
  if (d <= std::abs(r - r2) || d >= r + r2 || d == 0) {
    circlePath(cr, cx, cy, r);
    cairo_close_path(cr);
    return;
  }
  const double phi = std::atan2(dy, dx);
  // a is the distance from the first centre, along the line between the centres, to the chord
  // through both crossing points; alpha is half the angle that chord spans. For r = 46, r2 = 40
  // and a shift of (18, -10), d is about 20.6, a about 22.8 and alpha about 60 degrees. The clamp
  // keeps rounding errors from giving acos a value outside its domain.
  const double a = (r * r - r2 * r2 + d * d) / (2 * d);
  const double alpha = std::acos(std::clamp(a / r, -1.0, 1.0));
  const double px = cx + r * std::cos(phi + alpha), py = cy + r * std::sin(phi + alpha);
  // The same crossing point seen from the second centre, as an angle from phi. The remainder wraps
  // it into -pi to pi, so the absolute value is a true half angle.
  double beta = std::remainder(std::atan2(py - (cy + dy), px - (cx + dx)) - phi, 2 * pi);
  beta = std::abs(beta);
  // The first arc takes the long way round, on the side away from the second disc, and ends at phi
  // - alpha. The second starts at that same point and runs backwards through the first disc to the
  // beginning, so no stray line joins them.
  cairo_arc(cr, cx, cy, r, phi + alpha, phi - alpha + 2 * pi);
  cairo_arc_negative(cr, cx + dx, cy + dy, r2, phi - beta, phi + beta - 2 * pi);
  cairo_close_path(cr);
}

// y0 and y1 are in the coordinates of the context that paints with the pattern, so they must match
// the top and bottom of the shape for the whole range of tones to show.
Pattern goldGradient(double y0, double y1) {
  Pattern p = Pattern::linear(0, y0, 0, y1);
  p.stop(0.0, rgb(0xFFF0C0))
      .stop(0.30, pal::kGoldLight)
      .stop(0.55, pal::kGold)
      .stop(0.80, rgb(0xB88E3E))
      .stop(1.0, rgb(0xE8C777));
  return p;
}

void paintImage(cairo_t* cr, const Image& src, double x, double y, double alpha, cairo_operator_t op) {
  // The save and restore keep the caller's operator and source as they were.
  cairo_save(cr);
  cairo_set_operator(cr, op);
  cairo_set_source_surface(cr, src.surface(), x, y);
  cairo_paint_with_alpha(cr, alpha);
  cairo_restore(cr);
}

// ---- Blur ----

namespace {

// One box pass along rows (horizontal) of premultiplied pixels; pixels outside count as transparent.
void boxPassRows(const uint32_t* src, uint32_t* dst, int w, int h, int srcStride, int dstStride, int b) {
  const int span = 2 * b + 1;
  for (int y = 0; y < h; ++y) {
    const uint32_t* s = src + static_cast<ptrdiff_t>(y) * srcStride;
    uint32_t* d = dst + static_cast<ptrdiff_t>(y) * dstStride;
    int32_t sa = 0, sr = 0, sg = 0, sb = 0;
    // Loads the first b pixels only; the main loop adds pixel x + b before it writes x, which
    // completes the window for x = 0.
    for (int x = 0; x < std::min(b, w); ++x) {
      const uint32_t p = s[x];
      sa += p >> 24;
      sr += (p >> 16) & 0xFF;
      sg += (p >> 8) & 0xFF;
      sb += p & 0xFF;
    }
    for (int x = 0; x < w; ++x) {
      const int in = x + b, out = x - b - 1;
      if (in < w) {
        const uint32_t p = s[in];
        sa += p >> 24;
        sr += (p >> 16) & 0xFF;
        sg += (p >> 8) & 0xFF;
        sb += p & 0xFF;
      }
      if (out >= 0) {
        const uint32_t p = s[out];
        sa -= p >> 24;
        sr -= (p >> 16) & 0xFF;
        sg -= (p >> 8) & 0xFF;
        sb -= p & 0xFF;
      }
      d[x] = (static_cast<uint32_t>(sa / span) << 24) | (static_cast<uint32_t>(sr / span) << 16) |
             (static_cast<uint32_t>(sg / span) << 8) | static_cast<uint32_t>(sb / span);
    }
  }
}

// The result is packed, h wide and w high, so that the row pass can blur columns too.
void transpose(const uint32_t* src, uint32_t* dst, int w, int h, int srcStride) {
  for (int y = 0; y < h; ++y) {
    const uint32_t* s = src + static_cast<ptrdiff_t>(y) * srcStride;
    for (int x = 0; x < w; ++x) dst[static_cast<ptrdiff_t>(x) * h + y] = s[x];
  }
}

void blurDirect(Image& image, double sigma) {
  // Three boxes whose combined variance matches sigma.
  const int w = image.width(), h = image.height();
  // A box 2b + 1 wide has variance ((2b + 1)^2 - 1) / 12, so three give b^2 + b, and this solves
  // b^2 + b = sigma^2. Sigma 4 yields 3.53, rounded to 4. The minimum of 1 keeps a small sigma
  // from turning the passes into plain copies.
  const int b =
      std::max(1, static_cast<int>(std::lround((std::sqrt(4.0 * sigma * sigma + 1.0) - 1.0) / 2.0)));
  image.beginPixels();
  const int stride = cairo_image_surface_get_stride(image.surface()) / 4;
  uint32_t* px = image.row(0);
  std::vector<uint32_t> a(static_cast<size_t>(w) * h), c(static_cast<size_t>(w) * h);
  boxPassRows(px, a.data(), w, h, stride, w, b);
  boxPassRows(a.data(), c.data(), w, h, w, w, b);
  boxPassRows(c.data(), a.data(), w, h, w, w, b);
  transpose(a.data(), c.data(), w, h, w);  // now h wide, w high
  boxPassRows(c.data(), a.data(), h, w, h, h, b);
  boxPassRows(a.data(), c.data(), h, w, h, h, b);
  boxPassRows(c.data(), a.data(), h, w, h, h, b);
  for (int y = 0; y < h; ++y) {
    uint32_t* d = image.row(y);
    // The last pass left the columns as rows in a, so swapping the indices turns the picture back
    // while copying it.
    for (int x = 0; x < w; ++x) d[x] = a[static_cast<size_t>(x) * h + y];
  }
  image.endPixels();
}

}  // namespace

void blur(Image& image, double sigma) {
  // So small a sigma leaves the picture untouched.
  if (sigma <= 0.3) return;
  if (sigma <= 6) {
    blurDirect(image, sigma);
    return;
  }
  // Wide blurs run on a reduced copy and are scaled back up: the result is smooth either way.
  const int f = std::min(8, static_cast<int>(sigma / 3));
  // Rounds the size up and adds a transparent pixel on each side, so the enlarged picture can fade
  // at its borders. A width of 100 with f = 3 becomes 34 + 2 = 36.
  const int sw = (image.width() + f - 1) / f + 2, sh = (image.height() + f - 1) / f + 2;
  Image small(sw, sh);
  {
    Painter cr(small);
    cairo_translate(cr, 1, 1);
    cairo_scale(cr, 1.0 / f, 1.0 / f);
    cairo_set_source_surface(cr, image.surface(), 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
  }
  // A distance on the reduced copy stands for f pixels of the original, so sigma shrinks by the
  // same factor.
  blurDirect(small, sigma / f);
  Painter cr(image);
  // SOURCE replaces the sharp picture; the default operator would leave it showing under the blur.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_scale(cr, f, f);
  // The offset of -1 undoes the one-pixel border, so the blurred picture lands where the sharp one
  // was.
  cairo_set_source_surface(cr, small.surface(), -1, -1);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
  cairo_paint(cr);
}

void glow(Image& target, const std::function<void(cairo_t*)>& shape, Rgb colour, double alpha, double radius,
          cairo_operator_t op) {
  // The scratch image covers only the shape and the reach of the blur.
  double x1, y1, x2, y2;
  {
    // Measuring the path needs a context but not a real canvas, since fill extents ignore the
    // surface's size. shape therefore runs twice, on different contexts, and must build the same
    // path each time.
    Image probe(1, 1);
    Painter pc(probe);
    shape(pc);
    cairo_fill_extents(pc, &x1, &y1, &x2, &y2);
  }
  // The blur's three passes reach 3b pixels, which this covers: radius 4 gives b = 4, a reach of
  // 12 and a margin of 14.
  const double margin = std::ceil(radius * 3 + 2);
  const int left = std::max(0, static_cast<int>(std::floor(x1 - margin)));
  const int top = std::max(0, static_cast<int>(std::floor(y1 - margin)));
  const int right = std::min(target.width(), static_cast<int>(std::ceil(x2 + margin)));
  const int bottom = std::min(target.height(), static_cast<int>(std::ceil(y2 + margin)));
  // The shape and its glow lie wholly outside the target, and the scratch image would have no
  // area.
  if (right <= left || bottom <= top) return;
  Image scratch(right - left, bottom - top);
  {
    Painter cr(scratch);
    // Lets shape go on using target coordinates although the scratch image starts at (left, top).
    cairo_translate(cr, -left, -top);
    shape(cr);
    setColour(cr, colour, 1);
    cairo_fill(cr);
  }
  blur(scratch, radius);
  Painter cr(target);
  paintImage(cr, scratch, left, top, alpha, op);
}

// The channels are already premultiplied, so this weights them by alpha a second time: a stored
// 100 at alpha 128 becomes 50. Opaque pixels stay as they are. It must run once, after the last
// drawing, since another call would darken translucent pixels again.
void screenReady(Image& image) {
  image.beginPixels();
  for (int y = 0; y < image.height(); ++y) {
    uint32_t* r = image.row(y);
    for (int x = 0; x < image.width(); ++x) {
      const uint32_t p = r[x];
      const uint32_t a = p >> 24;
      if (a == 255) continue;
      auto ch = [&](int shift) { return ((((p >> shift) & 0xFF) * a + 127) / 255) << shift; };
      r[x] = (a << 24) | ch(16) | ch(8) | ch(0);
    }
  }
  image.endPixels();
}

void fadeAll(Image& image, double factor) {
  Image copy(image.width(), image.height());
  {
    Painter cr(copy);
    // On the empty copy, SOURCE with an alpha stores each pixel times the factor. Painting the
    // image onto itself this way would blend it with its own pixels and change nothing.
    paintImage(cr, image, 0, 0, factor, CAIRO_OPERATOR_SOURCE);
  }
  image = std::move(copy);
}

// ---- Text ----

namespace {

void applyFontOptions(PangoContext* context) {
  // Fixed rendering options: the pictures must not depend on the desktop's font settings.
  cairo_font_options_t* fo = cairo_font_options_create();
  cairo_font_options_set_antialias(fo, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(fo, CAIRO_HINT_STYLE_NONE);
  // Unrounded glyph metrics let the text scale evenly with its size.
  cairo_font_options_set_hint_metrics(fo, CAIRO_HINT_METRICS_OFF);
  pango_cairo_context_set_font_options(context, fo);
  cairo_font_options_destroy(fo);
}

Box toBox(const PangoRectangle& r) {
  return {r.x / double(PANGO_SCALE), r.y / double(PANGO_SCALE), r.width / double(PANGO_SCALE),
          r.height / double(PANGO_SCALE)};
}

}  // namespace

Text::Text(cairo_t* cr, std::string_view utf8, Font font, double width, PangoAlignment align)
    : layout_(pango_cairo_create_layout(cr)) {
  applyFontOptions(pango_layout_get_context(layout_));
  // The layout was made before the font options were set, so it has to be told that its context
  // changed.
  pango_layout_context_changed(layout_);
  PangoFontDescription* desc = pango_font_description_new();
  pango_font_description_set_family(desc, font.family);
  pango_font_description_set_weight(desc, font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  // An absolute size is in pixels; an ordinary size would be in points and depend on the
  // resolution.
  pango_font_description_set_absolute_size(desc, font.px * PANGO_SCALE);
  pango_layout_set_font_description(layout_, desc);
  pango_font_description_free(desc);
  if (width > 0) {
    pango_layout_set_width(layout_, static_cast<int>(width * PANGO_SCALE));
    pango_layout_set_wrap(layout_, PANGO_WRAP_WORD);
  }
  pango_layout_set_alignment(layout_, align);
  // The length is passed because a string_view need not end in a null character.
  pango_layout_set_text(layout_, utf8.data(), static_cast<int>(utf8.size()));
}

Text::~Text() {
  g_object_unref(layout_);
}

Box Text::ink() const {
  PangoRectangle ink, logical;
  pango_layout_get_extents(layout_, &ink, &logical);
  return toBox(ink);
}

Box Text::logical() const {
  PangoRectangle ink, logical;
  pango_layout_get_extents(layout_, &ink, &logical);
  return toBox(logical);
}

double Text::baseline() const {
  return pango_layout_get_baseline(layout_) / double(PANGO_SCALE);
}

void Text::path(cairo_t* cr, double x, double y) const {
  cairo_move_to(cr, x, y);
  pango_cairo_layout_path(cr, layout_);
}

void Text::show(cairo_t* cr, double x, double y) const {
  cairo_move_to(cr, x, y);
  pango_cairo_show_layout(cr, layout_);
}

double Text::originXForInkCentre(double cx) const {
  // Ink may start off the layout origin, so its own offset counts: ink at x = 2 and 20 wide has
  // its centre at 12, and for cx = 100 the origin becomes 88.
  const Box b = ink();
  return cx - (b.x + b.w / 2);
}

double Text::originYForInkCentre(double cy) const {
  const Box b = ink();
  return cy - (b.y + b.h / 2);
}

// Lays the text out anew at each size. The loop ends at 8 px or below without measuring, so a long
// text can still be wider than maxWidth.
Font fitFont(cairo_t* cr, std::string_view utf8, Font font, double maxWidth) {
  while (font.px > 8) {
    Text t(cr, utf8, font);
    if (t.logical().w <= maxWidth) break;
    font.px -= 1;
  }
  return font;
}

Box drawText(Image& target, std::string_view utf8, Font font, double x, double baselineY, Anchor anchor,
             const TextLook& look, double width) {
  Painter cr(target);
  const PangoAlignment align = anchor == Anchor::kCentre  ? PANGO_ALIGN_CENTER
                               : anchor == Anchor::kRight ? PANGO_ALIGN_RIGHT
                                                          : PANGO_ALIGN_LEFT;
  Text text(cr, utf8, font, width, align);
  const Box lg = text.logical();
  double ox = x;
  if (width > 0) {
    // Pango aligns the lines inside a box of the given width, so the box is placed rather than the
    // text: centring on x = 170 with width 100 starts it at 120.
    ox = anchor == Anchor::kCentre ? x - width / 2 : anchor == Anchor::kRight ? x - width : x;
  } else {
    ox = anchor == Anchor::kCentre ? x - lg.w / 2 : anchor == Anchor::kRight ? x - lg.w : x;
  }
  const double oy = text.originYForBaseline(baselineY);

  if (look.glowRadius > 0) {
    glow(
        target, [&](cairo_t* g) { text.path(g, ox, oy); }, look.glowColour, look.glowAlpha, look.glowRadius);
  }
  const Box ib = text.ink();
  if (look.outline > 0) {
    text.path(cr, ox, oy);
    setColour(cr, look.outlineColour, look.alpha);
    // A stroke lies half inside the letters, where the fill covers it; doubling the width leaves
    // the requested outline visible outside.
    cairo_set_line_width(cr, look.outline * 2);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
  }
  // The stroke consumed the path, so it is built again for the fill.
  text.path(cr, ox, oy);
  if (look.goldFill) {
    Pattern g = goldGradient(oy + ib.y, oy + ib.y + ib.h);
    cairo_set_source(cr, g);
    if (look.alpha < 1) {
      // The gradient's stops are opaque, so the overall alpha is applied by painting through the
      // letters as a clip.
      cairo_clip(cr);
      cairo_paint_with_alpha(cr, look.alpha);
      cairo_reset_clip(cr);
    } else {
      cairo_fill(cr);
    }
  } else {
    setColour(cr, look.colour, look.alpha);
    cairo_fill(cr);
  }
  // Covers the letters' ink only; the outline and glow reach beyond it.
  return {ox + ib.x, oy + ib.y, ib.w, ib.h};
}

void symbolPath(cairo_t* cr, std::string_view utf8, double cx, double cy, double size, const char* family) {
  Text t(cr, utf8, Font{family, 100, false});
  const Box b = t.ink();
  // Measures the glyph at 100 px and scales by the longer side of its ink: a 50x80 glyph at size
  // 19 gets a factor of 0.2375 and becomes about 12x19.
  const double s = size / std::max(b.w, b.h);
  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  cairo_scale(cr, s, s);
  // Transformations reach the points in reverse order: the ink centre moves to the origin, is
  // scaled there and then goes to (cx, cy).
  cairo_translate(cr, -(b.x + b.w / 2), -(b.y + b.h / 2));
  t.path(cr, 0, 0);
  cairo_restore(cr);  // the path survives the restore, already in device space
}

}  // namespace artgen
