// The splash atlas initialsprite: title, loading caption, emblem and the ring of zodiac marks.
#include <cmath>
#include <numbers>

#include "Art.h"
#include "Generators.h"

namespace artgen {
namespace {

constexpr double kPi = std::numbers::pi;

// ring() puts the first sign at the top and the others clockwise after it, so the order here is
// the order on the ring.
const char* const kWesternSigns[12] = {"♈", "♉", "♊", "♋", "♌", "♍", "♎", "♏", "♐", "♑", "♒", "♓"};

Image title() {
  Image img(340, 120);
  TextLook gold;
  gold.goldFill = true;
  gold.outline = 1.2;
  gold.outlineColour = rgb(0x3A2A0A);
  gold.glowRadius = 6;
  gold.glowColour = pal::kGold;
  gold.glowAlpha = 0.55;
  Font f{kTitleFamily, 60, true};
  {
    Painter cr(img);
    // Fitting to 316 of the 340 pixels leaves 12 on each side for the outline and glow. The
    // painter here serves only for measuring.
    f = fitFont(cr, "SoravaHoro", f, 316);
  }
  drawText(img, "SoravaHoro", f, 170, 64, Anchor::kCentre, gold);
  TextLook sub;
  sub.colour = pal::kGoldLight;
  sub.glowRadius = 3;
  sub.glowColour = rgb(0x000000);
  sub.glowAlpha = 0.6;
  const Box b = drawText(img, "ดูดวงแม่นทุกศาสตร์", Font{kTextFamily, 24, false}, 170, 102, Anchor::kCentre, sub);
  // Small flourishes either side of the Thai line.
  Painter cr(img);
  for (int side = -1; side <= 1; side += 2) {
    // The line starts 12 px beyond the ink box that drawText returned, so the flourishes follow
    // the real width of the caption, and runs 38 px outwards while fading to nothing. The small
    // four-pointed star sits 3 px back towards the text.
    const double x0 = side < 0 ? b.x - 12 : b.x + b.w + 12;
    const double x1 = x0 + side * 38;
    const double y = 94;
    Pattern g = Pattern::linear(x0, 0, x1, 0);
    g.stop(0, pal::kGoldLight, 0.9).stop(1, pal::kGoldLight, 0);
    cairo_move_to(cr, x0, y);
    cairo_line_to(cr, x1, y);
    cairo_set_source(cr, g);
    cairo_set_line_width(cr, 1.2);
    cairo_stroke(cr);
    starPath(cr, x0 - side * 3, y, 4, 1.4, 4);
    setColour(cr, pal::kGoldLight);
    cairo_fill(cr);
  }
  return img;
}

Image downloading() {
  Image img(260, 44);
  TextLook look;
  look.colour = pal::kGoldLight;
  look.glowRadius = 3;
  look.glowColour = pal::kGold;
  look.glowAlpha = 0.35;
  drawText(img, "กำลังโหลด...", Font{kTextFamily, 26, false}, 130, 31, Anchor::kCentre, look);
  return img;
}

// Lotus petal from the centre outwards at angle a, between radii r0 and r1, half-width w (radians).
void petal(cairo_t* cr, double cx, double cy, double a, double r0, double r1, double w) {
  const double ca = std::cos(a), sa = std::sin(a);
  // Turns a distance along the petal's axis and a sideways offset into a point, so the curves can
  // be written as if the petal were not rotated.
  auto pt = [&](double r, double off, double& x, double& y) {
    x = cx + ca * r - sa * off;
    y = cy + sa * r + ca * off;
  };
  const double half = (r1 - r0) * w;
  double x0, y0, x1, y1, xa, ya, xb, yb, xc, yc, xd, yd;
  pt(r0, 0, x0, y0);
  pt(r1, 0, x1, y1);
  pt(r0 + (r1 - r0) * 0.35, -half * 1.1, xa, ya);
  pt(r0 + (r1 - r0) * 0.85, -half * 0.5, xb, yb);
  pt(r0 + (r1 - r0) * 0.85, half * 0.5, xc, yc);
  pt(r0 + (r1 - r0) * 0.35, half * 1.1, xd, yd);
  cairo_move_to(cr, x0, y0);
  cairo_curve_to(cr, xa, ya, xb, yb, x1, y1);
  cairo_curve_to(cr, xc, yc, xd, yd, x0, y0);
  cairo_close_path(cr);
}

Image logo() {
  Image img(300, 300);
  const double c = 150;
  {
    Painter cr(img);
    radialGlow(cr, c, c, 150, rgb(0x3A4FB8), 0.8);
    // Outer lotus: sixteen petals, then sixteen between them.
    for (int layer = 0; layer < 2; ++layer) {
      for (int i = 0; i < 16; ++i) {
        // Petals stand 22.5 degrees apart, and the second layer is turned by half of that. It is
        // also shorter and drawn later, so it lies over the gaps of the first.
        const double a = -kPi / 2 + (i + layer * 0.5) * kPi / 8;
        petal(cr, c, c, a, layer ? 70 : 82, layer ? 128 : 142, 0.36);
      }
      Pattern fill = Pattern::radial(c, c, 60, 142);
      fill.stop(0, rgb(0x2A3A90), 0.9).stop(1, rgb(0x1A2460), 0.7);
      cairo_set_source(cr, fill);
      // Keeps the petals' path for the stroke that follows.
      cairo_fill_preserve(cr);
      setColour(cr, layer ? pal::kGoldLight : pal::kGold, 0.95);
      cairo_set_line_width(cr, layer ? 1.6 : 1.3);
      cairo_stroke(cr);
    }
    // Inner petal veins.
    for (int i = 0; i < 16; ++i) {
      // The half step puts the veins on the axes of the second layer's petals.
      const double a = -kPi / 2 + (i + 0.5) * kPi / 8;
      cairo_move_to(cr, c + std::cos(a) * 80, c + std::sin(a) * 80);
      cairo_line_to(cr, c + std::cos(a) * 116, c + std::sin(a) * 116);
    }
    setColour(cr, pal::kGoldLight, 0.5);
    cairo_set_line_width(cr, 0.8);
    cairo_stroke(cr);
    // Mandala rings.
    circlePath(cr, c, c, 72);
    // Covers the inner ends of the second layer, which start at radius 70, inside this disc of 72.
    // The gradient's inner circle sits 20 px above the centre, so the light seems to fall from
    // above.
    Pattern disc = Pattern::radial(c, c - 20, 5, c, c, 72);
    disc.stop(0, rgb(0x1A2566)).stop(1, rgb(0x060A20));
    cairo_set_source(cr, disc);
    cairo_fill(cr);
    goldRing(cr, c, c, 72, 3);
    circlePath(cr, c, c, 64);
    setColour(cr, pal::kGold, 0.7);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    for (int i = 0; i < 48; ++i) {
      const double a = i * kPi / 24;
      // The 48 dots stand 7.5 degrees apart at radius 68, midway between the rings at 64 and 72.
      circlePath(cr, c + std::cos(a) * 68, c + std::sin(a) * 68, 0.9);
    }
    setColour(cr, pal::kGoldLight, 0.8);
    cairo_fill(cr);
  }
  // Crescent moon with a star in its arms, glowing.
  auto moon = [&](cairo_t* cr) { crescentPath(cr, c - 6, c + 2, 46, 18, -10, 40); };
  glow(
      img, [&](cairo_t* cr) { moon(cr); }, pal::kGoldLight, 0.45, 5);
  Painter cr(img);
  moon(cr);
  // The limits are the crescent's own top and bottom, c + 2 - 46 and c + 2 + 46; the star below
  // uses c - 14 - 15 and c - 14 + 15 likewise. They must change with the shapes.
  fillGold(cr, c - 44, c + 48);
  radialGlow(cr, c + 20, c - 14, 20, pal::kCream, 0.4);
  starPath(cr, c + 20, c - 14, 15, 6, 5);
  fillGold(cr, c - 29, c + 1);
  sparkle(cr, c + 40, c + 22, 5, pal::kCream, 0.9);
  sparkle(cr, c - 30, c - 40, 3.5, pal::kCream, 0.8);
  // Comes last so that every part is weighted by alpha exactly once.
  screenReady(img);
  return img;
}

Image ring() {
  Image img(380, 380);
  const double c = 190;
  // Used twice, as the blurred shape of the glow and as the sharp marks on top, so both always
  // agree. Radius 166 is midway between the rings at 150 and 182.
  auto marks = [&](cairo_t* cr) {
    for (int i = 0; i < 12; ++i) {
      const double a = -kPi / 2 + i * kPi / 6;
      symbolPath(cr, kWesternSigns[i], c + std::cos(a) * 166, c + std::sin(a) * 166, 19);
    }
  };
  glow(img, marks, pal::kGoldLight, 0.9, 4);
  Painter cr(img);
  // Two fine rings with ticks between the marks.
  for (double r : {150.0, 182.0}) {
    circlePath(cr, c, c, r);
    setColour(cr, pal::kGoldLight, 0.9);
    cairo_set_line_width(cr, 1.6);
    cairo_stroke(cr);
  }
  circlePath(cr, c, c, 155);
  setColour(cr, pal::kGold, 0.6);
  cairo_set_line_width(cr, 0.8);
  cairo_stroke(cr);
  for (int d = 0; d < 360; d += 5) {
    const double a = d * kPi / 180;
    // The signs stand at multiples of 30 degrees, so a remainder of 15 picks the middle between
    // two of them. Those ticks cross the whole band from 150 to 182; the others stop at the fine
    // circle at 155.
    const bool major = d % 30 == 15;
    const double r0 = major ? 150 : 150, r1 = major ? 182 : 155;
    cairo_move_to(cr, c + std::cos(a) * r0, c + std::sin(a) * r0);
    cairo_line_to(cr, c + std::cos(a) * r1, c + std::sin(a) * r1);
    setColour(cr, pal::kGoldLight, major ? 0.9 : 0.6);
    cairo_set_line_width(cr, major ? 1.3 : 0.8);
    cairo_stroke(cr);
  }
  // Drawn after the rings and ticks so that the signs stay on top.
  marks(cr);
  setColour(cr, rgb(0xFFF3CC));
  cairo_fill(cr);
  for (int i = 0; i < 12; ++i) {
    const double a = -kPi / 2 + (i + 0.5) * kPi / 6;
    // The dots continue the long ticks outside the ring. They reach 187.5 + 1.8 = 189.3, just
    // inside the picture's half width of 190.
    circlePath(cr, c + std::cos(a) * 187.5, c + std::sin(a) * 187.5, 1.8);
    setColour(cr, pal::kCream, 0.95);
    cairo_fill(cr);
  }
  screenReady(img);
  return img;
}

}  // namespace

void makeInitial(Output& out) {
  Atlas atlas;
  atlas.add("Initial_Title", title());
  atlas.add("Initial_Downloading", downloading());
  atlas.add("Initial_Logo", logo());
  atlas.add("Initial_Ring", ring());
  atlas.write(out, "", "initialsprite");
}

namespace {

// The app's icon for a phone's home screen: the splash's emblem and ring on the night sky, opaque. A
// maskable icon keeps the emblem inside the middle 80 % that every launcher's mask leaves whole.
Image icon(int size, bool maskable) {
  Image img(size, size);
  const double c = size / 2.0;
  {
    Painter cr(img);
    // The outer radius must exceed the distance to a corner, about 0.707 * size, for the gradient
    // to end beyond the picture: at 512 it is 384 against 362.
    Pattern sky = Pattern::radial(c, c * 0.8, 0, c, c, size * 0.75);
    sky.stop(0, pal::kNightLow).stop(1, pal::kNightTop);
    cairo_set_source(cr, sky);
    cairo_paint(cr);
  }
  // The emblem and the ring are kept for screen blending (colour weighted by alpha).
  const Image emblem = logo(), marks = ring();
  const double ringWidth = (maskable ? 0.78 : 0.94) * size;
  Painter cr(img);
  // Screen blending only lightens, so the parts' black and transparent areas leave the sky
  // unchanged.
  cairo_set_operator(cr, CAIRO_OPERATOR_SCREEN);
  auto place = [&](const Image& part, double width) {
    const double k = width / part.width();
    cairo_save(cr);
    // The shift comes before the scale, so it is in icon pixels and puts the part's centre on the
    // icon's centre.
    cairo_translate(cr, c - part.width() * k / 2, c - part.height() * k / 2);
    cairo_scale(cr, k, k);
    cairo_set_source_surface(cr, part.surface(), 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_restore(cr);
  };
  place(marks, ringWidth);
  // The ratio of about 0.79 nearly equals that of the two pictures' own widths, 300 to 380, so
  // emblem and ring are scaled almost alike. At 512 without a mask the ring is about 481 px wide
  // and the emblem about 381.
  place(emblem, ringWidth * 250 / 316);
  return img;
}

}  // namespace

void makeIcons(Output& out) {
  out.png("icons/icon-192.png", icon(192, false));
  out.png("icons/icon-512.png", icon(512, false));
  out.png("icons/icon-maskable-512.png", icon(512, true));
  out.png("icons/apple-touch-icon.png", icon(180, false));
}

}  // namespace artgen
