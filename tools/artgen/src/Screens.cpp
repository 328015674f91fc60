// The screen pictures: the hub, registration, couple form, the lucky-number artwork and the clip thumbnail.
// They are placed 1:1 on the 720 x 1280 stage and stay transparent where the night sky should show.
#include <cmath>
#include <numbers>
#include <string>

#include "Art.h"
#include "Generators.h"
#include "Noise.h"

namespace artgen {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr Rgb kSubtitle = rgb(0xD3DDF7);
constexpr Rgb kNumberRed = rgb(0xE0303A);

// ---- Shared pieces ----

// A rounded, translucent night-blue panel with a gold border and a fine inner line.
void panel(cairo_t* cr, double x, double y, double w, double h, double r, double alpha = 0.80) {
  // Shadow.
  roundedRect(cr, x + 2, y + 5, w, h, r);
  // The shadow weakens with the panel: the default alpha of 0.80 gives 0.28.
  setColour(cr, rgb(0x02040E), 0.35 * alpha);
  cairo_fill(cr);
  roundedRect(cr, x, y, w, h, r);
  Pattern fill = Pattern::linear(x, y, x + w * 0.3, y + h);
  fill.stop(0, rgb(0x22327C), alpha).stop(0.5, rgb(0x141F58), alpha).stop(1, rgb(0x0B1238), alpha + 0.05);
  cairo_set_source(cr, fill);
  cairo_fill(cr);
  // A soft sheen along the top.
  roundedRect(cr, x + 3, y + 3, w - 6, h * 0.45, r - 2);
  // The gradient reaches zero just above the lower edge of its shape, so the sheen ends without a
  // visible line.
  Pattern sheen = Pattern::linear(0, y, 0, y + h * 0.45);
  sheen.stop(0, rgb(0x9FB2FF), 0.10).stop(1, rgb(0x9FB2FF), 0);
  cairo_set_source(cr, sheen);
  cairo_fill(cr);
  roundedRect(cr, x + 1, y + 1, w - 2, h - 2, r - 1);
  Pattern border = Pattern::linear(0, y, 0, y + h);
  border.stop(0, pal::kGoldLight).stop(0.5, pal::kGold).stop(1, rgb(0xB08A3C));
  cairo_set_source(cr, border);
  cairo_set_line_width(cr, 2.2);
  cairo_stroke(cr);
  // The inner line's radius shrinks with its inset, 24 giving 19, and the floor of 2 keeps it
  // positive for small panels.
  roundedRect(cr, x + 6, y + 6, w - 12, h - 12, std::max(2.0, r - 5));
  setColour(cr, pal::kGold, 0.35);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
}

// Small gold diamond ornaments in the four corners of a panel.
void cornerOrnaments(cairo_t* cr, double x, double y, double w, double h, double inset) {
  const double pts[4][2] = {{x + inset, y + inset},
                            {x + w - inset, y + inset},
                            {x + inset, y + h - inset},
                            {x + w - inset, y + h - inset}};
  for (const auto& p : pts) {
    starPath(cr, p[0], p[1], 5, 1.6, 4);
    setColour(cr, pal::kGoldLight, 0.9);
    cairo_fill(cr);
  }
}

// A gold rule that fades at both ends, with a small star in the middle.
void divider(cairo_t* cr, double cx, double y, double half) {
  // The step of 2 visits just -1 and 1, the left and right halves. With cx 360 and half 200 the
  // left line runs from 348 to 160; the gap of 12 leaves room for the star.
  for (int side = -1; side <= 1; side += 2) {
    Pattern g = Pattern::linear(cx, 0, cx + side * half, 0);
    g.stop(0, pal::kGoldLight, 0.95).stop(1, pal::kGoldLight, 0);
    cairo_move_to(cr, cx + side * 12, y);
    cairo_line_to(cr, cx + side * half, y);
    cairo_set_source(cr, g);
    cairo_set_line_width(cr, 1.4);
    cairo_stroke(cr);
    circlePath(cr, cx + side * 18, y, 1.8);
    setColour(cr, pal::kGoldLight);
    cairo_fill(cr);
  }
  // Glow and star come after both halves, so that they lie over the inner ends of the lines.
  radialGlow(cr, cx, y, 14, pal::kGoldLight, 0.5);
  starPath(cr, cx, y, 7, 2.2, 4);
  setColour(cr, pal::kCream);
  cairo_fill(cr);
}

// Shared by title() and the card titles of the hub, which take a copy and soften its glow.
TextLook titleLook() {
  TextLook look;
  look.goldFill = true;
  look.outline = 1.3;
  look.outlineColour = rgb(0x2A1E06);
  look.glowRadius = 7;
  look.glowColour = pal::kGold;
  look.glowAlpha = 0.5;
  return look;
}

// The glow is black here: it works as a soft shadow that keeps light captions readable over the
// panels.
TextLook captionLook(Rgb colour = pal::kGoldLight) {
  TextLook look;
  look.colour = colour;
  look.glowRadius = 3;
  look.glowColour = rgb(0x000000);
  look.glowAlpha = 0.7;
  return look;
}

// A title line fitted into a width; returns its ink box.
Box title(Image& img, const char* text, double cx, double baseline, double px, double maxWidth) {
  Font f{kTitleFamily, px, true};
  {
    // This Painter serves to measure the text and ends with its block, before drawText works on
    // the same image.
    Painter cr(img);
    f = fitFont(cr, text, f, maxWidth);
  }
  return drawText(img, text, f, cx, baseline, Anchor::kCentre, titleLook());
}

// ---- Emblems of the hub's cards (drawn in a circle of radius r) ----

void emblemBase(Image& img, double cx, double cy, double r, Rgb glowColour) {
  Painter cr(img);
  // The glow reaches a quarter of the radius beyond the medallion, which covers its centre: with r
  // 64 a ring 16 wide stays visible.
  radialGlow(cr, cx, cy, r * 1.25, glowColour, 0.35);
  medallion(cr, cx, cy, r, rgb(0x16215C));
}

// Adds the outline to the path without painting, so callers can fill, stroke or glow the same
// shape. The corner radius follows the width, which lets the small emblem and the big phone share
// it.
void phoneShape(cairo_t* cr, double cx, double cy, double w, double h) {
  roundedRect(cr, cx - w / 2, cy - h / 2, w, h, w * 0.18);
}

// All parts are fractions of r, or of the phone's w and h derived from it, so the emblem scales as
// a whole apart from its fixed line widths and glow. With r 64 the phone is about 50 x 82.
void emblemNumber(Image& img, double cx, double cy, double r) {
  emblemBase(img, cx, cy, r, rgb(0xE0303A));
  Painter cr(img);
  const double w = r * 0.78, h = r * 1.28;
  phoneShape(cr, cx, cy, w, h);
  setColour(cr, rgb(0x0A0F2E));
  // Keeps the outline in the path for the gold stroke below; a plain fill would clear it.
  cairo_fill_preserve(cr);
  Pattern b = goldGradient(cy - h / 2, cy + h / 2);
  cairo_set_source(cr, b);
  cairo_set_line_width(cr, 2.4);
  cairo_stroke(cr);
  // Screen with a glowing number, keypad below.
  roundedRect(cr, cx - w * 0.38, cy - h * 0.40, w * 0.76, h * 0.34, 3);
  Pattern sc = Pattern::linear(0, cy - h * 0.4, 0, cy - h * 0.06);
  sc.stop(0, rgb(0x3348B0)).stop(1, rgb(0x1A2468));
  cairo_set_source(cr, sc);
  cairo_fill(cr);
  // The nine keys gather in one path and are filled once. Their rows lie 0.08, 0.20 and 0.32 of h
  // below the centre, clear of the screen, which ends 0.06 above it.
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      circlePath(cr, cx + (col - 1) * w * 0.26, cy + h * 0.08 + row * h * 0.12, w * 0.07);
    }
  }
  setColour(cr, pal::kGoldLight, 0.9);
  cairo_fill(cr);
  TextLook look;
  look.colour = rgb(0xFFF3C8);
  look.glowRadius = 3;
  look.glowColour = pal::kGoldLight;
  look.glowAlpha = 0.9;
  // The y given is the text's baseline, so it sits below the middle of the screen (0.23 of h above
  // the centre) for the digit to look centred.
  drawText(img, "๙", Font{kTitleFamily, h * 0.30, true}, cx, cy - h * 0.12, Anchor::kCentre, look);
  sparkle(cr, cx + r * 0.52, cy - r * 0.50, r * 0.12, pal::kCream, 0.9);
  sparkle(cr, cx - r * 0.55, cy + r * 0.35, r * 0.08, pal::kCream, 0.8);
}

void emblemZodiacYear(Image& img, double cx, double cy, double r) {
  emblemBase(img, cx, cy, r, pal::kGold);
  {
    Painter cr(img);
    for (int i = 0; i < 12; ++i) {
      // Starts at the top and, as y grows downwards, runs clockwise in steps of 30 degrees: i = 3
      // is at the right.
      const double a = -kPi / 2 + i * kPi / 6;
      circlePath(cr, cx + std::cos(a) * r * 0.70, cy + std::sin(a) * r * 0.70, r * 0.035);
    }
    setColour(cr, pal::kGoldLight, 0.9);
    cairo_fill(cr);
  }
  // The callback builds the shape on the context that glow passes in, so the path has to be built
  // again on cr for the gold fill. The glow goes first to stay beneath the symbol.
  glow(
      img, [&](cairo_t* g) { symbolPath(g, "🐉", cx, cy, r * 1.05); }, pal::kGold, 0.5, 3);
  Painter cr(img);
  symbolPath(cr, "🐉", cx, cy, r * 1.05);
  fillGold(cr, cy - r * 0.5, cy + r * 0.5);
}

void emblemTarot(Image& img, double cx, double cy, double r) {
  emblemBase(img, cx, cy, r, rgb(0x8E6FE0));
  Painter cr(img);
  const double s = r / 34.0;
  // The cards are painted from left to right, so where they overlap the later one covers the
  // earlier.
  tarotCard(cr, cx - r * 0.06, cy + r * 0.52, -0.42, 1, s);
  tarotCard(cr, cx, cy + r * 0.48, 0.0, 0, s);
  tarotCard(cr, cx + r * 0.06, cy + r * 0.52, 0.42, 2, s);
}

void emblemUranian(Image& img, double cx, double cy, double r) {
  emblemBase(img, cx, cy, r, rgb(0x4FC3F7));
  Painter cr(img);
  // A 360-degree dial with fine ticks and the Uranus symbol at its heart.
  circlePath(cr, cx, cy, r * 0.66);
  setColour(cr, pal::kGold, 0.8);
  cairo_set_line_width(cr, 1.2);
  cairo_stroke(cr);
  for (int d = 0; d < 360; d += 10) {
    const double a = d * kPi / 180;
    // Ticks at 0, 90, 180 and 270 degrees start further in, which makes them 0.12 r long, twice
    // the 0.06 r of the others.
    const double r0 = (d % 90 == 0) ? r * 0.54 : r * 0.60;
    cairo_move_to(cr, cx + std::cos(a) * r0, cy + std::sin(a) * r0);
    cairo_line_to(cr, cx + std::cos(a) * r * 0.66, cy + std::sin(a) * r * 0.66);
  }
  setColour(cr, pal::kGoldLight, 0.8);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  // Two planets on an inclined orbit.
  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  cairo_rotate(cr, -0.5);
  cairo_scale(cr, 1, 0.36);
  circlePath(cr, 0, 0, r * 0.86);
  // The path keeps its flattened, tilted shape after the restore, while the stroke below uses the
  // normal scale. Stroking before the restore would make the line uneven in width.
  cairo_restore(cr);
  setColour(cr, pal::kCream, 0.5);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  radialGlow(cr, cx - r * 0.62, cy + r * 0.40, r * 0.2, rgb(0x9FE3FF), 0.9);
  circlePath(cr, cx + r * 0.70, cy - r * 0.36, r * 0.06);
  setColour(cr, pal::kCream);
  cairo_fill(cr);
  symbolPath(cr, "♅", cx, cy, r * 0.62);
  fillGold(cr, cy - r * 0.3, cy + r * 0.3);
}

void emblemCouple(Image& img, double cx, double cy, double r) {
  emblemBase(img, cx, cy, r, rgb(0xF06292));
  // Both hearts share one glow, so it surrounds them as a pair. They are then built again one by
  // one, because each has its own fill, and the golden one is painted over the pink one.
  auto hearts = [&](cairo_t* cr) {
    heartPath(cr, cx - r * 0.20, cy - r * 0.02, r * 0.80);
    heartPath(cr, cx + r * 0.24, cy + r * 0.10, r * 0.62);
  };
  glow(img, hearts, rgb(0xFF8FB8), 0.6, 4);
  Painter cr(img);
  heartPath(cr, cx - r * 0.20, cy - r * 0.02, r * 0.80);
  Pattern pink = Pattern::linear(0, cy - r * 0.4, 0, cy + r * 0.4);
  pink.stop(0, rgb(0xFF9CC0)).stop(1, rgb(0xC2185B));
  cairo_set_source(cr, pink);
  cairo_fill_preserve(cr);
  setColour(cr, pal::kGoldLight);
  cairo_set_line_width(cr, 1.8);
  cairo_stroke(cr);
  heartPath(cr, cx + r * 0.24, cy + r * 0.10, r * 0.62);
  fillGold(cr, cy - r * 0.2, cy + r * 0.4);
  sparkle(cr, cx + r * 0.50, cy - r * 0.45, r * 0.12, pal::kCream, 0.9);
  sparkle(cr, cx - r * 0.55, cy + r * 0.42, r * 0.08, pal::kCream, 0.8);
}

// ---- chooseastro: the hub ----

struct Choice {
  const char* title;
  const char* subtitle;
  // Draws the card's picture; the arguments are the image, the centre x and y, and the radius.
  void (*emblem)(Image&, double, double, double);
};

// The cards appear from top to bottom in this order. The length must agree with the loop in
// chooseAstro(), whose fixed spacing leaves no room for a sixth card.
const Choice kChoices[5] = {
    {"เบอร์มงคล", "ไขรหัสพลังตัวเลขในเบอร์โทรศัพท์ของคุณ", emblemNumber},
    {"ดวงรายวัน 12 นักษัตร", "ทำนายตามปีนักษัตรจีน", emblemZodiacYear},
    {"ดวงรายวันไพ่ทาโรต์", "ทำนายตามวันเกิดด้วยศาสตร์ไพ่ทาโรต์", emblemTarot},
    {"ดวงรายวันยูเรเนียน", "ทำนายตามวันเกิดด้วยโหราศาสตร์ยูเรเนียน", emblemUranian},
    {"ดูดวงคู่รัก", "ความเข้ากันตามปีนักษัตร", emblemCouple},
};

// Layers each card from back to front: panel, ornaments and chevron, then emblem, then texts. The
// Painters are kept in short blocks so that each is closed before a helper that takes the whole
// image draws on it.
Image chooseAstro() {
  Image img(720, 1280);
  // Title between y 205 and 300; the band above stays empty for the service's banner.
  title(img, "SoravaHoro", 360, 268, 66, 520);
  {
    Painter cr(img);
    divider(cr, 360, 290, 200);
  }
  for (int k = 0; k < 5; ++k) {
    // Cards are 180 high in steps of 190, leaving gaps of 10. The last one spans 1070 to 1250,
    // just inside the stage.
    const double x = 30, y = 310 + 190 * k, w = 660, h = 180;
    {
      Painter cr(img);
      panel(cr, x, y, w, h, 24);
      cornerOrnaments(cr, x, y, w, h, 14);
      chevron(cr, x + w - 44, y + h / 2 - 14, x + w - 30, y + h / 2, x + w - 44, y + h / 2 + 14, 4.5);
    }
    // The emblem spans x 66 to 194, clear of the text that starts at 220.
    kChoices[k].emblem(img, x + 100, y + h / 2, 64);
    // The text width is 660 - 190 - 60 = 410, so lines end by x 630, before the chevron at 646.
    const double tx = x + 190, tw = w - 190 - 60;
    Font tf{kTitleFamily, 42, true};
    Font sf{kTextFamily, 25, false};
    {
      Painter cr(img);
      tf = fitFont(cr, kChoices[k].title, tf, tw);
      // Title and subtitle are fitted separately, so a long subtitle does not change the size of
      // its title.
      sf = fitFont(cr, kChoices[k].subtitle, sf, tw);
    }
    TextLook tl = titleLook();
    tl.glowRadius = 4;
    tl.glowAlpha = 0.35;
    drawText(img, kChoices[k].title, tf, tx, y + 84, Anchor::kLeft, tl);
    drawText(img, kChoices[k].subtitle, sf, tx, y + 128, Anchor::kLeft, captionLook(kSubtitle));
  }
  return img;
}

// ---- register ----

Image registerScreen() {
  Image img(720, 1280);
  title(img, "ลงทะเบียน", 360, 222, 66, 560);
  {
    Painter cr(img);
    divider(cr, 360, 252, 190);
    panel(cr, 60, 320, 600, 660, 28, 0.78);
    cornerOrnaments(cr, 60, 320, 600, 660, 16);
    // A medallion with the person glyph crowning the panel.
    radialGlow(cr, 360, 320, 70, pal::kGold, 0.35);
    // Centred on the panel's top edge at y 320, so it must be painted after the panel to cover the
    // border there.
    medallion(cr, 360, 320, 44, rgb(0x16215C));
    // Head and shoulders form one path, so a single gold gradient from 296 to 344 runs through
    // both.
    circlePath(cr, 360, 308, 11);
    cairo_move_to(cr, 336, 344);
    cairo_curve_to(cr, 336, 328, 346, 322, 360, 322);
    cairo_curve_to(cr, 374, 322, 384, 328, 384, 344);
    cairo_close_path(cr);
    fillGold(cr, 296, 344);
    divider(cr, 360, 930, 220);
  }
  const Font cap{kTextFamily, 32, true};
  drawText(img, "ชื่อ", cap, 112, 418, Anchor::kLeft, captionLook());
  drawText(img, "วันเกิด", cap, 112, 598, Anchor::kLeft, captionLook());
  return img;
}

// ---- Couple/couple: the form with its captions, at (0, 160) ----

Image couple() {
  Image img(720, 760);
  // The title's ink box is kept because fitting and font decide its real width; the hearts are
  // placed from its edges.
  const Box t = title(img, "ดูดวงคู่รัก", 360, 88, 68, 460);
  {
    Painter cr(img);
    // Hearts either side of the title.
    for (int side = -1; side <= 1; side += 2) {
      // Measured outwards from the ink, 40 on either side, so the hearts follow the title if its
      // text or size changes.
      const double hx = side < 0 ? t.x - 40 : t.x + t.w + 40;
      radialGlow(cr, hx, 62, 30, rgb(0xFF7FAF), 0.45);
      heartPath(cr, hx, 64, 34);
      Pattern pink = Pattern::linear(0, 44, 0, 82);
      pink.stop(0, rgb(0xFF9CC0)).stop(1, rgb(0xC2185B));
      cairo_set_source(cr, pink);
      cairo_fill_preserve(cr);
      setColour(cr, pal::kGoldLight);
      cairo_set_line_width(cr, 1.6);
      cairo_stroke(cr);
      heartPath(cr, hx + side * 24, 40, 16);
      fillGold(cr, 30, 50);
    }
    divider(cr, 360, 120, 200);
    panel(cr, 60, 150, 600, 590, 28, 0.76);
    cornerOrnaments(cr, 60, 150, 600, 590, 16);
    // Two rings joined between the fields.
    for (int side = -1; side <= 1; side += 2) {
      // The centres lie at 347 and 373 with radius 17, so the rings reach 364 and 356 and overlap
      // by 8, which makes them look linked.
      goldRing(cr, 360 + side * 13, 392, 17, 2.6);
    }
    radialGlow(cr, 360, 370, 12, pal::kCream, 0.7);
    heartPath(cr, 360, 370, 12);
    setColour(cr, rgb(0xFF8FB8));
    cairo_fill(cr);
  }
  const Font cap{kTextFamily, 30, true};
  drawText(img, "วันเกิดของคุณ", cap, 112, 238, Anchor::kLeft, captionLook());
  drawText(img, "วันเกิดของคนรัก", cap, 112, 468, Anchor::kLeft, captionLook());
  return img;
}

// ---- Berrubchok: the lucky-number artwork ----

// Digits and their planets in Thai numerology (1 Sun ... 7 Saturn, 8 Rahu, 9 Ketu), in the days' colours.
const Rgb kDigitColours[10] = {rgb(0xC9D5F5), rgb(0xE0393E), rgb(0xF2C94C), rgb(0xEE6FA5), rgb(0x3FA45B),
                               rgb(0xF28C28), rgb(0x5EC4F0), rgb(0x8E4FC0), rgb(0x9AA3B8), rgb(0xE8C777)};

// Draws one digit in a lightened tone of its colour with a glow of the pure colour around it. Glow
// radius and strength follow size and alpha: 62 px at alpha 0.85 gives a radius of 7.44 and a glow
// alpha of 0.765. The y is the baseline, so callers add an offset to centre a digit.
void glowingDigit(Image& img, const std::string& digit, double x, double y, double px, Rgb colour,
                  double alpha) {
  TextLook look;
  look.colour = mix(colour, rgb(0xFFFFFF), 0.35);
  look.alpha = alpha;
  look.glowRadius = px * 0.12;
  look.glowColour = colour;
  look.glowAlpha = 0.9 * alpha;
  drawText(img, digit, Font{kTitleFamily, px, true}, x, y, Anchor::kCentre, look);
}

Image number1() {
  Image img(720, 1280);
  {
    Painter cr(img);
    Pattern bg = Pattern::linear(0, 0, 0, 1280);
    bg.stop(0, rgb(0x0A0A2A)).stop(0.5, rgb(0x1A1450)).stop(1, rgb(0x0C0C30));
    cairo_set_source(cr, bg);
    cairo_paint(cr);
    radialGlow(cr, 360, 640, 560, rgb(0x4A2E9A), 0.45);
    // Orbits around the central sun.
    for (int i = 0; i < 3; ++i) {
      cairo_save(cr);
      cairo_translate(cr, 360, 640);
      // Flattens the circles of radius 234, 296 and 358 into ellipses. The planets further down
      // repeat the same 0.92 and the same radii; change them together or the planets leave their
      // lines.
      cairo_scale(cr, 1, 0.92);
      circlePath(cr, 0, 0, 234 + i * 62);
      cairo_restore(cr);
      setColour(cr, pal::kGold, 0.30);
      cairo_set_line_width(cr, 1.2);
      cairo_stroke(cr);
    }
    // The magic square's grid, glowing faintly.
    for (int i = 0; i <= 3; ++i) {
      // Four lines each way make nine cells of 100, from (210, 490) to (510, 790), centred on the
      // orbits' centre (360, 640).
      cairo_move_to(cr, 210 + i * 100, 490);
      cairo_line_to(cr, 210 + i * 100, 790);
      cairo_move_to(cr, 210, 490 + i * 100);
      cairo_line_to(cr, 510, 490 + i * 100);
    }
    setColour(cr, pal::kGoldLight, 0.35);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
  }
  // The Lo Shu square (every line sums to 15).
  const int square[3][3] = {{4, 9, 2}, {3, 5, 7}, {8, 1, 6}};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      const int d = square[r][c];
      // Column centres are 260, 360 and 460. The baseline of 562 is 22 below the first row's
      // centre at 540, which centres digits of this size by eye.
      glowingDigit(img, std::to_string(d), 260 + c * 100, 562 + r * 100, 62, kDigitColours[d], 0.85);
    }
  }
  // The nine planets of the digits on the orbits.
  for (int d = 1; d <= 9; ++d) {
    const double a = -kPi / 2 + (d - 1) * 2 * kPi / 9;
    // The orbits are taken in turn: 1, 4 and 7 on the inner one, 2, 5 and 8 on the middle, 3, 6
    // and 9 on the outer. In angle the digits are 40 degrees apart, clockwise from the top.
    const double orbit = 234 + ((d - 1) % 3) * 62;
    const double px = 360 + std::cos(a) * orbit, py = 640 + std::sin(a) * orbit * 0.92;
    {
      Painter cr(img);
      radialGlow(cr, px, py, 34, kDigitColours[d], 0.6);
      circlePath(cr, px, py, 17);
      // The inner circle is shifted up and to the left, which puts the highlight there and makes
      // the disc look like a ball.
      Pattern p = Pattern::radial(px - 5, py - 6, 2, px, py, 17);
      p.stop(0, mix(kDigitColours[d], rgb(0xFFFFFF), 0.5)).stop(1, mix(kDigitColours[d], rgb(0x000000), 0.4));
      cairo_set_source(cr, p);
      cairo_fill(cr);
    }
    glowingDigit(img, std::to_string(d), px, py + 8, 22, rgb(0xFFFFFF), 1);
  }
  // Faint digits drifting in the dark.
  Rng rng(0x4E55);
  for (int i = 0; i < 40; ++i) {
    const int d = rng.below(10);
    const double x = rng.range(20, 700), y = rng.range(30, 1260);
    // Keeps the digits out of an ellipse somewhat larger than the outer orbit, so fewer than 40
    // may be drawn. A skipped digit takes no size or alpha from the generator, so moving this test
    // would change the rest of the picture.
    if (std::hypot(x - 360, (y - 640) / 0.92) < 400) continue;
    glowingDigit(img, std::to_string(d), x, y, rng.range(18, 44), kDigitColours[d], rng.range(0.2, 0.45));
  }
  return img;
}

// 360 x 1280 on black, drawn with screen blending; four copies side by side tile seamlessly.
Image number2() {
  const int W = 360, H = 1280;
  // Far digits are small, dim and out of focus; near ones are crisp with a glow.
  Image far(W, H), near(W, H);
  Rng rng(0x2B2B);
  for (int i = 0; i < 38; ++i) {
    const int d = rng.below(10);
    // x covers the full tile, as the sides repeat; y keeps 20 away from the top and bottom, which
    // do not.
    const double x = rng.uniform() * W, y = rng.range(20, H - 20);
    const bool isFar = rng.uniform() < 0.55;
    // Near or far, one number is drawn here and one for alpha, so each digit uses seven numbers in
    // all. Adding or reordering a draw changes the whole picture that follows.
    const double px = isFar ? rng.range(18, 36) : rng.range(30, 62);
    const double alpha = isFar ? rng.range(0.25, 0.5) : rng.range(0.35, 0.7);
    const double k = rng.uniform();
    // About 55 percent of the digits are gold, 25 percent blue and 20 percent violet.
    const Rgb colour = k < 0.55 ? pal::kGoldLight : (k < 0.8 ? rgb(0x8FA8FF) : rgb(0xC08CFF));
    // Across the side seams the digit is drawn on both sides.
    for (int copy = -1; copy <= 1; ++copy) {
      // A digit at x 350 sticks out past the right edge at 360; its copy at -10 supplies the
      // missing part at the left edge of the next tile. Copies wholly outside the image leave no
      // trace.
      glowingDigit(isFar ? far : near, std::to_string(d), x + copy * W, y, px, colour, alpha);
    }
  }
  // Blurred while still on its own layer, so the near digits stay crisp.
  blur(far, 1.6);
  Image img(W, H);
  Painter cr(img);
  // Under screen blending black leaves the backdrop unchanged, so just the digits show up.
  setColour(cr, rgb(0x000000));
  cairo_paint(cr);
  paintImage(cr, far, 0, 0);
  paintImage(cr, near, 0, 0);
  return img;
}

// A soft dark glass behind a title, so that it reads over the busy artwork behind.
void titleShade(cairo_t* cr, double cx, double cy, double rx, double ry, double alpha) {
  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  // Stretches a circle of radius ry into an ellipse rx wide: 340 by 90 scales x by about 3.78. The
  // gradient is set under the same scale, so it fades evenly to the ellipse's edge.
  cairo_scale(cr, rx / ry, 1);
  Pattern g = Pattern::radial(0, 0, 0, ry);
  g.stop(0, rgb(0x050818), alpha).stop(0.6, rgb(0x050818), alpha * 0.7).stop(1, rgb(0x050818), 0);
  cairo_set_source(cr, g);
  circlePath(cr, 0, 0, ry);
  cairo_fill(cr);
  cairo_restore(cr);
}

// The phone of the number entry screen, with glowing keys; (cx, cy) is its centre.
void bigPhone(Image& img, double cx, double cy) {
  const double w = 176, h = 300;
  glow(
      img, [&](cairo_t* cr) { phoneShape(cr, cx, cy, w, h); }, pal::kGold, 0.6, 12);
  Painter cr(img);
  phoneShape(cr, cx, cy, w, h);
  Pattern body = Pattern::linear(cx - w / 2, 0, cx + w / 2, 0);
  body.stop(0, rgb(0x0E1438)).stop(0.5, rgb(0x1A2256)).stop(1, rgb(0x0A0F2C));
  cairo_set_source(cr, body);
  // Body and edge share one path: the gradient fill keeps it and the gold stroke uses it up.
  cairo_fill_preserve(cr);
  Pattern edge = goldGradient(cy - h / 2, cy + h / 2);
  cairo_set_source(cr, edge);
  cairo_set_line_width(cr, 3.5);
  cairo_stroke(cr);
  // Screen.
  roundedRect(cr, cx - w / 2 + 12, cy - h / 2 + 28, w - 24, h - 64, 10);
  Pattern sc = Pattern::linear(0, cy - h / 2, 0, cy + h / 2);
  sc.stop(0, rgb(0x2A3C9C)).stop(1, rgb(0x121A52));
  cairo_set_source(cr, sc);
  cairo_fill(cr);
  roundedRect(cr, cx - 18, cy - h / 2 + 12, 36, 6, 3);
  setColour(cr, pal::kGold, 0.7);
  cairo_fill(cr);
  // Keypad: a grid of glowing digits.
  static const char* kKeys[12] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "*", "0", "#"};
  for (int i = 0; i < 12; ++i) {
    // The remainder gives the column and the quotient the row: i = 7, the key "8", has column 0
    // and row 2, so it sits at (cx, cy + 56).
    const double kx = cx + (i % 3 - 1) * 44, ky = cy - 36 + (i / 3) * 46;
    circlePath(cr, kx, ky, 18);
    setColour(cr, rgb(0x0B1134), 0.6);
    cairo_fill_preserve(cr);
    setColour(cr, pal::kGold, 0.7);
    cairo_set_line_width(cr, 1.2);
    cairo_stroke(cr);
  }
  // A second pass over the same grid puts the digits on top of the finished keys. Its position
  // formula must stay equal to the one above, or the digits slip off them.
  for (int i = 0; i < 12; ++i) {
    const double kx = cx + (i % 3 - 1) * 44, ky = cy - 36 + (i / 3) * 46;
    const bool accent = i == 7 || i == 8;  // 8 and 9, the lucky digits
    glowingDigit(img, kKeys[i], kx, ky + 8, 24, accent ? kNumberRed : pal::kGoldLight, 1);
  }
  // The number on the screen.
  glowingDigit(img, "08", cx, cy - 86, 38, pal::kGoldLight, 1);
}

// Builds the picture from back to front: shade, title and subtitle, glow and rays, phone, floating
// digits and sparkles. Everything not painted stays transparent for the artwork behind.
Image brcMain() {
  Image img(720, 520);
  {
    Painter cr(img);
    titleShade(cr, 360, 100, 340, 90, 0.55);
  }
  title(img, "เบอร์มงคล", 360, 84, 70, 520);
  const Font sub{kTextFamily, 30, false};
  drawText(img, "กรอกหมายเลขโทรศัพท์ 10 หลัก", sub, 360, 134, Anchor::kCentre, captionLook(kSubtitle));
  {
    Painter cr(img);
    divider(cr, 360, 156, 220);
    radialGlow(cr, 360, 340, 250, rgb(0x6A4FD0), 0.45);
    // Rays behind the phone.
    for (int i = 0; i < 24; ++i) {
      // The 24 rays are 15 degrees apart and start 120 from the phone's centre. Their upright
      // inner ends lie under the phone, which reaches 150 up and down, so the phone has to be
      // drawn later.
      const double a = i * kPi / 12;
      cairo_move_to(cr, 360 + std::cos(a) * 120, 340 + std::sin(a) * 120);
      cairo_line_to(cr, 360 + std::cos(a) * 230, 340 + std::sin(a) * 230);
    }
    Pattern rays = Pattern::radial(360, 340, 110, 230);
    rays.stop(0, pal::kGoldLight, 0.35).stop(1, pal::kGoldLight, 0);
    cairo_set_source(cr, rays);
    cairo_set_line_width(cr, 1.2);
    cairo_stroke(cr);
  }
  bigPhone(img, 360, 340);
  // Digits floating up from the phone on both sides.
  const struct {
    const char* d;
    double x, y, px;
    bool red;
  } floating[] = {{"9", 196, 238, 54, false}, {"8", 150, 352, 46, true}, {"6", 214, 452, 40, false},
                  {"5", 524, 226, 48, false}, {"9", 574, 340, 52, true}, {"2", 512, 456, 40, false},
                  {"4", 112, 250, 30, false}, {"1", 614, 254, 30, false}};
  for (const auto& f : floating)
    glowingDigit(img, f.d, f.x, f.y, f.px, f.red ? kNumberRed : pal::kGoldLight, 0.95);
  Painter cr(img);
  sparkle(cr, 250, 200, 7, pal::kCream, 0.9);
  sparkle(cr, 470, 480, 6, pal::kCream, 0.85);
  sparkle(cr, 470, 190, 4, pal::kCream, 0.8);
  return img;
}

Image brcPredict() {
  Image img(720, 300);
  {
    Painter cr(img);
    titleShade(cr, 360, 70, 360, 70, 0.5);
  }
  title(img, "ผลการทำนายเบอร์ของคุณ", 360, 78, 58, 640);
  Painter cr(img);
  divider(cr, 360, 112, 240);
  // The plate on which the number is written in red: cream, framed in gold.
  const double x = 110, y = 150, w = 500, h = 110;
  // Centred on the plate, whose middle is at y 150 + 55 = 205.
  radialGlow(cr, 360, 205, 300, pal::kGold, 0.25);
  // The frame is a filled shape 6 larger on each side. The plate covers its middle, which leaves
  // an even gold band.
  roundedRect(cr, x - 6, y - 6, w + 12, h + 12, 20);
  Pattern frame = goldGradient(y - 6, y + h + 6);
  cairo_set_source(cr, frame);
  cairo_fill(cr);
  roundedRect(cr, x, y, w, h, 15);
  Pattern plate = Pattern::linear(0, y, 0, y + h);
  plate.stop(0, rgb(0xFFFBF0)).stop(1, rgb(0xF3E6C6));
  cairo_set_source(cr, plate);
  cairo_fill(cr);
  roundedRect(cr, x + 6, y + 6, w - 12, h - 12, 10);
  setColour(cr, pal::kGold, 0.8);
  cairo_set_line_width(cr, 1.2);
  cairo_stroke(cr);
  // Ornaments at the plate's ends.
  for (int side = -1; side <= 1; side += 2) {
    // The stars sit on the frame's outer edges at x 104 and 616, with the dots 26 and 40 further
    // out on each side.
    const double ex = side < 0 ? x - 6 : x + w + 6;
    starPath(cr, ex, y + h / 2, 14, 4, 4);
    fillGold(cr, y + h / 2 - 14, y + h / 2 + 14);
    circlePath(cr, ex + side * 26, y + h / 2, 3);
    circlePath(cr, ex + side * 40, y + h / 2, 2);
    setColour(cr, pal::kGoldLight);
    cairo_fill(cr);
  }
  return img;
}

// ---- iconsprite/history_thumb: a framed clip thumbnail ----

Image historyThumb() {
  // Composes the scene on a square-cornered image first, then copies it through a rounded clip and
  // adds the frame, so the pieces of the scene need not care about the corners.
  const double W = 300, H = 190;
  Image scene(300, 190);
  {
    Painter cr(scene);
    Pattern sky = Pattern::linear(0, 0, 0, H);
    sky.stop(0, rgb(0x0A1230)).stop(0.7, rgb(0x1A2868)).stop(1, rgb(0x2A3A7E));
    cairo_set_source(cr, sky);
    cairo_paint(cr);
    radialGlow(cr, 70, 48, 60, rgb(0x9FB0E8), 0.35);
    circlePath(cr, 70, 48, 15);
    setColour(cr, rgb(0xFFF3D6));
    cairo_fill(cr);
    Rng rng(0x7B);
    for (int i = 0; i < 60; ++i) {
      const double sx = rng.range(0, W), sy = rng.range(0, H * 0.7);
      // A star inside this circle is dropped before its radius and alpha are drawn, so changing
      // the circle also shifts the stars that follow.
      if (std::hypot(sx - 154, sy - 95) < 52) continue;  // room for the play symbol
      circlePath(cr, sx, sy, rng.range(0.4, 1.3));
      setColour(cr, rgb(0xFFFFFF), rng.range(0.4, 1));
      cairo_fill(cr);
    }
    // Hills and a chedi on the horizon.
    cairo_move_to(cr, 0, H);
    // Points every 10 pixels trace a gentle wave between y 152 and 168. Dividing by 40.0 keeps the
    // fraction that integer division would lose.
    for (int x = 0; x <= 300; x += 10) cairo_line_to(cr, x, 160 + 8 * std::sin(x / 40.0));
    cairo_line_to(cr, W, H);
    cairo_close_path(cr);
    setColour(cr, rgb(0x070B20));
    cairo_fill(cr);
    cairo_move_to(cr, 28, 166);
    cairo_curve_to(cr, 30, 150, 38, 144, 42, 140);
    cairo_line_to(cr, 45, 110);
    cairo_line_to(cr, 48, 140);
    cairo_curve_to(cr, 52, 144, 60, 150, 62, 166);
    cairo_close_path(cr);
    // Still uses the dark source set for the hills, so hills and tower merge into one silhouette.
    cairo_fill(cr);
  }
  // The sage, small, on the right.
  Image sage = makeAstrologer(1);
  {
    Painter cr(scene);
    cairo_translate(cr, 206, 36);
    cairo_scale(cr, 0.45, 0.45);
    cairo_set_source_surface(cr, sage.surface(), 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
  }
  Image img(300, 190);
  Painter cr(img);
  roundedRect(cr, 0, 0, W, H, 14);
  cairo_clip(cr);
  cairo_set_source_surface(cr, scene.surface(), 0, 0);
  cairo_paint(cr);
  // Vignette, then the frame.
  Pattern v = Pattern::radial(150, 95, 60, 180);
  // The corners lie about 178 from the centre, close to the outer radius of 180, so they get
  // nearly the full 0.45 of darkening.
  v.stop(0, rgb(0x000000), 0).stop(1, rgb(0x000000), 0.45);
  cairo_set_source(cr, v);
  cairo_paint(cr);
  // The clip is lifted before the frame, whose 3-wide stroke covers the rounded edge instead of
  // being cut by it.
  cairo_reset_clip(cr);
  roundedRect(cr, 1.5, 1.5, W - 3, H - 3, 13);
  Pattern frame = goldGradient(0, H);
  cairo_set_source(cr, frame);
  cairo_set_line_width(cr, 3);
  cairo_stroke(cr);
  roundedRect(cr, 7, 7, W - 14, H - 14, 9);
  setColour(cr, pal::kGold, 0.45);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  return img;
}

}  // namespace

// Draws and saves the screens one after another. Those with transparent surroundings are trimmed;
// the two that must keep their full frame, the repeating digits and the thumbnail, are written
// whole.
void makeScreens(Output& out) {
  out.trimmedPng("chooseastro.png", chooseAstro());
  out.trimmedPng("register.png", registerScreen());
  out.trimmedPng("Couple/couple.png", couple());
  // Loaded with the number screens but drawn by none of them (their look is BG_Number2 over the night
  // sky): kept small.
  out.shrunkPng("Berrubchok/BG_Number1.png", number1(), 0.25);
  out.png("Berrubchok/BG_Number2.png", number2());
  out.trimmedPng("Berrubchok/brc_main.png", brcMain());
  out.trimmedPng("Berrubchok/brc_predict.png", brcPredict());
  out.png("iconsprite/history_thumb.png", historyThumb());
}

}  // namespace artgen
