/*
 * Paints reusable gold and indigo motifs onto the Cairo context passed in. Each function builds a
 * path, sets a source and then fills or strokes, which also clears the path; fillGold instead
 * paints a path its caller has already built. Larger motifs layer smaller ones, so paint order
 * matters: medallion puts goldRing over its disc, and sparkle lays radialGlow under its star.
 * goldRing, chevron, calendarGlyph and tarotCard restore the drawing state, while the others leave
 * their source, and medallion its line width, set on the context.
 */
#include "Art.h"

#include <cmath>
#include <numbers>

namespace artgen {

namespace {
constexpr double kPi = std::numbers::pi;
}

void goldRing(cairo_t* cr, double cx, double cy, double r, double width) {
  cairo_save(cr);
  // cairo_save does not cover the path, so a leftover one would be stroked along with the ring.
  cairo_new_path(cr);
  // Dark shadow under the rim, then the gold.
  circlePath(cr, cx, cy + width * 0.35, r);
  setColour(cr, pal::kInk, 0.55);
  cairo_set_line_width(cr, width * 1.3);
  cairo_stroke(cr);
  circlePath(cr, cx, cy, r);
  Pattern g = Pattern::linear(cx - r * 0.4, cy - r, cx + r * 0.4, cy + r);
  g.stop(0, rgb(0xFFF3C8))
      .stop(0.25, pal::kGoldLight)
      .stop(0.6, pal::kGold)
      .stop(0.85, pal::kGoldDeep)
      .stop(1, rgb(0xD6B062));
  cairo_set_source(cr, g);
  cairo_set_line_width(cr, width);
  cairo_stroke(cr);
  cairo_restore(cr);
}

void indigoDisc(cairo_t* cr, double cx, double cy, double r, double alpha) {
  Pattern g = Pattern::radial(cx, cy - r * 0.45, r * 0.1, cx, cy, r);
  g.stop(0, rgb(0x2C3C8C), alpha).stop(0.6, rgb(0x18235C), alpha).stop(1, rgb(0x0C1336), alpha);
  circlePath(cr, cx, cy, r);
  cairo_set_source(cr, g);
  cairo_fill(cr);
}

void medallion(cairo_t* cr, double cx, double cy, double r, Rgb inner) {
  Pattern g = Pattern::radial(cx, cy - r * 0.5, r * 0.05, cx, cy, r);
  g.stop(0, mix(inner, rgb(0xFFFFFF), 0.22)).stop(0.55, inner).stop(1, mix(inner, rgb(0x000000), 0.55));
  circlePath(cr, cx, cy, r);
  cairo_set_source(cr, g);
  cairo_fill(cr);
  // Widths have floors so that small medallions keep visible lines. At r = 100 the rim is 8.5 wide
  // around radius 95, covering about 90.8 to 99.3, which leaves room for the dots at 86 and the
  // fine rim at 80.
  goldRing(cr, cx, cy, r - r * 0.05, std::max(1.6, r * 0.085));
  // Inner fine rim and a ring of dots.
  circlePath(cr, cx, cy, r * 0.80);
  setColour(cr, pal::kGold, 0.55);
  cairo_set_line_width(cr, std::max(0.8, r * 0.018));
  cairo_stroke(cr);
  const int dots = 24;
  for (int i = 0; i < dots; ++i) {
    const double a = 2 * kPi * i / dots;
    circlePath(cr, cx + std::cos(a) * r * 0.86, cy + std::sin(a) * r * 0.86, std::max(0.6, r * 0.016));
  }
  setColour(cr, pal::kGoldLight, 0.7);
  cairo_fill(cr);
}

void fillGold(cairo_t* cr, double y0, double y1) {
  Pattern g = goldGradient(y0, y1);
  cairo_set_source(cr, g);
  cairo_fill(cr);
}

void chevron(cairo_t* cr, double x0, double y0, double x1, double y1, double x2, double y2, double width) {
  cairo_save(cr);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  // The dark edge sits evenly around the stroke: the picker turns this picture upside down.
  cairo_move_to(cr, x0, y0);
  cairo_line_to(cr, x1, y1);
  cairo_line_to(cr, x2, y2);
  setColour(cr, pal::kInk, 0.5);
  cairo_set_line_width(cr, width * 1.35);
  cairo_stroke(cr);
  // The first stroke consumed the path, so the same three points are laid again for the gold.
  cairo_move_to(cr, x0, y0);
  cairo_line_to(cr, x1, y1);
  cairo_line_to(cr, x2, y2);
  // The gradient runs one width past the outermost points, so the round caps, which reach half a
  // width out, stay inside it.
  Pattern g = goldGradient(std::min({y0, y1, y2}) - width, std::max({y0, y1, y2}) + width);
  cairo_set_source(cr, g);
  cairo_set_line_width(cr, width);
  cairo_stroke(cr);
  cairo_restore(cr);
}

void calendarGlyph(cairo_t* cr, double x, double y, double s, Rgb ink) {
  cairo_save(cr);
  // The body starts 0.14 s down to leave room for the rings, and its 0.86 s height ends it exactly
  // at y + s.
  const double top = y + s * 0.14;
  roundedRect(cr, x, top, s, s * 0.86, s * 0.12);
  setColour(cr, ink, 0.95);
  cairo_set_line_width(cr, std::max(1.5, s * 0.07));
  cairo_stroke(cr);
  // Header band.
  roundedRect(cr, x, top, s, s * 0.26, s * 0.12);
  // Squares off the header's lower corners: the rectangle spans 0.14 s to 0.26 s, just the part
  // that the 0.12 s radius rounds.
  cairo_rectangle(cr, x, top + s * 0.14, s, s * 0.12);
  cairo_fill(cr);
  // Binding rings.
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_width(cr, std::max(1.5, s * 0.08));
  for (double fx : {0.28, 0.72}) {
    cairo_move_to(cr, x + s * fx, y);
    cairo_line_to(cr, x + s * fx, top + s * 0.1);
  }
  cairo_stroke(cr);
  // Day grid.
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c) {
      if (r == 2 && c == 3) continue;
      // Columns start at 0.14, 0.34, 0.54 and 0.74 of s and are 0.12 wide, so the last ends at
      // 0.86 and both side margins are 0.14.
      cairo_rectangle(cr, x + s * (0.14 + c * 0.2), top + s * (0.36 + r * 0.16), s * 0.12, s * 0.1);
    }
  }
  cairo_fill(cr);
  cairo_restore(cr);
}

void radialGlow(cairo_t* cr, double cx, double cy, double r, Rgb colour, double alpha) {
  Pattern g = Pattern::radial(cx, cy, 0, r);
  g.stop(0, colour, alpha)
      .stop(0.25, colour, alpha * 0.55)
      .stop(0.55, colour, alpha * 0.18)
      .stop(1, colour, 0);
  cairo_set_source(cr, g);
  circlePath(cr, cx, cy, r);
  cairo_fill(cr);
}

void sparkle(cairo_t* cr, double cx, double cy, double r, Rgb colour, double alpha) {
  // The glow's fill paints the whole current path, so callers must finish any pending shape first.
  radialGlow(cr, cx, cy, r * 0.9, colour, alpha * 0.5);
  cairo_move_to(cr, cx, cy - r);
  // Both control points coincide close to the centre, which bends each side inwards and leaves
  // four thin tips.
  cairo_curve_to(cr, cx + r * 0.08, cy - r * 0.08, cx + r * 0.08, cy - r * 0.08, cx + r, cy);
  cairo_curve_to(cr, cx + r * 0.08, cy + r * 0.08, cx + r * 0.08, cy + r * 0.08, cx, cy + r);
  cairo_curve_to(cr, cx - r * 0.08, cy + r * 0.08, cx - r * 0.08, cy + r * 0.08, cx - r, cy);
  cairo_curve_to(cr, cx - r * 0.08, cy - r * 0.08, cx - r * 0.08, cy - r * 0.08, cx, cy - r);
  cairo_close_path(cr);
  setColour(cr, colour, alpha);
  cairo_fill(cr);
}

void tarotCard(cairo_t* cr, double cx, double cy, double angle, int emblem, double scale) {
  cairo_save(cr);
  // The origin becomes the card's bottom centre and the card is drawn upwards from it, so rotation
  // pivots on the bottom edge and cards sharing a base fan out. Scaling also applies to line
  // widths: the 1.6 border becomes 3.2 at scale 2.
  cairo_translate(cr, cx, cy);
  cairo_rotate(cr, angle);
  cairo_scale(cr, scale, scale);
  const double w = 26, h = 42;
  roundedRect(cr, -w / 2, -h, w, h, 3);
  Pattern g = Pattern::linear(0, -h, 0, 0);
  g.stop(0, rgb(0x2A3A8C)).stop(1, rgb(0x141C52));
  cairo_set_source(cr, g);
  cairo_fill_preserve(cr);
  Pattern b = goldGradient(-h, 0);
  cairo_set_source(cr, b);
  cairo_set_line_width(cr, 1.6);
  cairo_stroke(cr);
  roundedRect(cr, -w / 2 + 3, -h + 3, w - 6, h - 6, 1.5);
  setColour(cr, pal::kGold, 0.6);
  cairo_set_line_width(cr, 0.7);
  cairo_stroke(cr);
  if (emblem == 0) {
    starPath(cr, 0, -h / 2, 7.5, 3, 5);
  } else if (emblem == 1) {
    crescentPath(cr, 0, -h / 2, 7.5, 3.5, -2.5, 6.5);
  } else {
    circlePath(cr, 0, -h / 2, 4.5);
    // Rays run from 6 to 9, clear of the disc, whose stroked edge ends at 5.1. They are open
    // segments without area, so the shared fill below adds only the disc.
    for (int i = 0; i < 8; ++i) {
      const double a = i * kPi / 4;
      cairo_move_to(cr, std::cos(a) * 6, -h / 2 + std::sin(a) * 6);
      cairo_line_to(cr, std::cos(a) * 9, -h / 2 + std::sin(a) * 9);
    }
    setColour(cr, pal::kGoldLight);
    cairo_set_line_width(cr, 1.2);
    cairo_stroke_preserve(cr);
  }
  setColour(cr, pal::kGoldLight);
  cairo_fill(cr);
  cairo_restore(cr);
}

}  // namespace artgen
