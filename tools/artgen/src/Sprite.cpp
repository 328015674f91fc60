// The shared atlas sprite/soravahorosprite: icons, arrows, the date field, the wheel's decorations and the
// three astrologers.
#include <cmath>
#include <numbers>

#include "Art.h"
#include "Generators.h"

namespace artgen {
namespace {

// Angles in the drawing code are radians in cairo's default space, where y grows downwards. Zero
// points right and a growing angle turns clockwise on screen, so -kPi / 2 is the top.
constexpr double kPi = std::numbers::pi;

Image iconInfo() {
  Image img(72, 72);
  Painter cr(img);
  indigoDisc(cr, 36, 36, 31, 0.9);
  goldRing(cr, 36, 36, 31, 3.2);
  // A serif "i": dot, stem and foot.
  circlePath(cr, 36, 21.5, 4.6);
  // The dot's circle is still the pending path here, so dot and stem are filled together. The
  // range 16 to 54 given to fillGold spans both, from the dot's top at 16.9 to the foot at 53.
  cairo_move_to(cr, 30, 30);
  cairo_line_to(cr, 39.5, 30);
  cairo_line_to(cr, 39.5, 49);
  cairo_line_to(cr, 43, 49);
  cairo_line_to(cr, 43, 53);
  cairo_line_to(cr, 29, 53);
  cairo_line_to(cr, 29, 49);
  cairo_line_to(cr, 32.5, 49);
  cairo_line_to(cr, 32.5, 34);
  cairo_line_to(cr, 30, 34);
  cairo_close_path(cr);
  fillGold(cr, 16, 54);
  return img;
}

Image iconUser() {
  Image img(96, 96);
  Painter cr(img);
  indigoDisc(cr, 48, 48, 42, 0.92);
  // Head and shoulders, clipped to the disc.
  cairo_save(cr);
  // The shoulders run down to y = 92, past the disc's lower edge at 90, so the clip is what gives
  // them their round end. The restore below must come before goldRing, or the ring at radius 42
  // would be cut off at radius 40.
  circlePath(cr, 48, 48, 40);
  cairo_clip(cr);
  circlePath(cr, 48, 37, 13.5);
  cairo_new_sub_path(cr);
  cairo_move_to(cr, 18, 92);
  cairo_curve_to(cr, 18, 66, 30, 56, 48, 56);
  cairo_curve_to(cr, 66, 56, 78, 66, 78, 92);
  cairo_close_path(cr);
  fillGold(cr, 22, 90);
  cairo_restore(cr);
  goldRing(cr, 48, 48, 42, 3.6);
  return img;
}

Image iconHoro() {
  Image img(96, 96);
  Painter cr(img);
  indigoDisc(cr, 48, 48, 43, 0.92);
  goldRing(cr, 48, 48, 43, 3.2);
  circlePath(cr, 48, 48, 30);
  setColour(cr, pal::kGold, 0.9);
  cairo_set_line_width(cr, 1.4);
  cairo_stroke(cr);
  // Twelve houses and their signs.
  static const char* kSigns[] = {"♈", "♉", "♊", "♋", "♌", "♍", "♎", "♏", "♐", "♑", "♒", "♓"};
  for (int i = 0; i < 12; ++i) {
    // House borders start at the top and go clockwise in steps of 30 degrees: i = 0 is straight
    // up, i = 3 points right.
    const double a = -kPi / 2 + i * kPi / 6;
    cairo_move_to(cr, 48 + std::cos(a) * 30, 48 + std::sin(a) * 30);
    cairo_line_to(cr, 48 + std::cos(a) * 41, 48 + std::sin(a) * 41);
    setColour(cr, pal::kGold, 0.8);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    // Half a house further on, at radius 35.5, midway between the circles of 30 and 41, so each
    // sign sits in the middle of its cell.
    const double m = a + kPi / 12;
    symbolPath(cr, kSigns[i], 48 + std::cos(m) * 35.5, 48 + std::sin(m) * 35.5, 7.5);
    setColour(cr, pal::kGoldLight);
    cairo_fill(cr);
  }
  // Aspect lines and a sun in the middle.
  cairo_set_line_width(cr, 0.9);
  setColour(cr, pal::kGoldLight, 0.45);
  for (int i = 0; i < 3; ++i) {
    const double a = -kPi / 2 + i * 2 * kPi / 3;
    cairo_move_to(cr, 48 + std::cos(a) * 29, 48 + std::sin(a) * 29);
    // Each line joins a point to the one 120 degrees on, so the three close into a triangle. They
    // are stroked as one path, which keeps the translucent corners from being blended twice.
    cairo_line_to(cr, 48 + std::cos(a + 2 * kPi / 3) * 29, 48 + std::sin(a + 2 * kPi / 3) * 29);
  }
  cairo_stroke(cr);
  radialGlow(cr, 48, 48, 16, pal::kGoldLight, 0.55);
  starPath(cr, 48, 48, 10, 4.2, 8);
  fillGold(cr, 38, 58);
  return img;
}

Image iconBigPlay() {
  Image img(48, 48);
  Painter cr(img);
  circlePath(cr, 24, 24, 21.5);
  setColour(cr, pal::kInk, 0.55);
  cairo_fill(cr);
  circlePath(cr, 24, 24, 21.5);
  setColour(cr, pal::kCream, 0.95);
  cairo_set_line_width(cr, 2);
  cairo_stroke(cr);
  // The triangle sits a little right of centre so that it looks centred.
  cairo_move_to(cr, 19, 14.5);
  // The corners' mean x is (19 + 34 + 19) / 3 = 24, the disc's centre, although the triangle's
  // extent from 19 to 34 has its middle at 26.5.
  cairo_line_to(cr, 34, 24);
  cairo_line_to(cr, 19, 33.5);
  cairo_close_path(cr);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_set_line_width(cr, 1.6);
  setColour(cr, pal::kCream);
  // Filling and then stroking in the same opaque colour with round joins softens the corners and
  // grows the shape by 0.8 on each side.
  cairo_fill_preserve(cr);
  cairo_stroke(cr);
  return img;
}

Image iconButtonArrow() {
  Image img(44, 44);
  Painter cr(img);
  radialGlow(cr, 22, 22, 20, pal::kGoldLight, 0.22);
  chevron(cr, 16, 10, 28, 22, 16, 34, 5);
  return img;
}

Image pickerArrow() {
  Image img(40, 24);
  // The middle point (20, 6) is higher than the ends at y = 18, so the arrow points up.
  Painter cr(img);
  chevron(cr, 7, 18, 20, 6, 33, 18, 4.5);
  return img;
}

Image pickerButton() {
  Image img(500, 80);
  Painter cr(img);
  // Soft shadow below the field.
  roundedRect(cr, 3, 6, 494, 72, 16);
  setColour(cr, pal::kInk, 0.35);
  cairo_fill(cr);
  // The field ends at y = 74 and the shadow at 78, so only a strip of about 4 pixels shows below
  // it. The image height of 80 leaves room for that.
  roundedRect(cr, 2, 2, 496, 72, 16);
  Pattern g = Pattern::linear(0, 2, 0, 74);
  g.stop(0, rgb(0xFFFEF9)).stop(0.6, rgb(0xFAF4E4)).stop(1, rgb(0xEDE2C6));
  cairo_set_source(cr, g);
  cairo_fill_preserve(cr);
  cairo_set_line_width(cr, 2.2);
  Pattern b = goldGradient(2, 74);
  cairo_set_source(cr, b);
  cairo_stroke(cr);
  // Inner hairline for a finished edge.
  roundedRect(cr, 6, 6, 488, 64, 12);
  setColour(cr, pal::kGold, 0.35);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  // A divider and the calendar glyph at the right end.
  cairo_move_to(cr, 428.5, 16);
  // A line of width 1 centred on 428.5 covers exactly the pixel column from 428 to 429 and stays
  // sharp.
  cairo_line_to(cr, 428.5, 60);
  setColour(cr, pal::kGold, 0.55);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  calendarGlyph(cr, 446, 20, 34, rgb(0xA67C2E));
  return img;
}

Image zodiacBg() {
  Image img(110, 110);
  Painter cr(img);
  const double c = 55;
  Pattern g = Pattern::radial(c, c, 0, 54);
  g.stop(0, rgb(0x6C80E0), 0.95)
      .stop(0.45, rgb(0x2E3F9A), 0.85)
      .stop(0.78, rgb(0x1A2468), 0.55)
      .stop(1, rgb(0x101844), 0);
  cairo_set_source(cr, g);
  // Painting the whole image needs no clip, because the gradient's last stop is fully transparent
  // and carries on beyond radius 54.
  cairo_paint(cr);
  // Faint rays.
  for (int i = 0; i < 36; ++i) {
    const double a = i * kPi / 18;
    cairo_move_to(cr, c + std::cos(a) * 20, c + std::sin(a) * 20);
    cairo_line_to(cr, c + std::cos(a) * 52, c + std::sin(a) * 52);
  }
  Pattern rays = Pattern::radial(c, c, 18, 53);
  // One radial pattern strokes all 36 rays, so each fades outwards by itself and is almost gone at
  // its end, radius 52.
  rays.stop(0, pal::kGoldLight, 0.35).stop(1, pal::kGoldLight, 0);
  cairo_set_source(cr, rays);
  cairo_set_line_width(cr, 0.7);
  cairo_stroke(cr);
  circlePath(cr, c, c, 46);
  setColour(cr, pal::kGoldLight, 0.75);
  cairo_set_line_width(cr, 1.2);
  cairo_stroke(cr);
  for (int i = 0; i < 48; ++i) {
    const double a = i * kPi / 24;
    circlePath(cr, c + std::cos(a) * 50, c + std::sin(a) * 50, 0.6);
  }
  setColour(cr, pal::kGoldLight, 0.6);
  cairo_fill(cr);
  screenReady(img);
  return img;
}

Image arcZodiac() {
  // The lower half of the wheel ring; its centre is the middle of the top edge.
  Image img(190, 95);
  Painter cr(img);
  const double cx = 95, cy = 0, r = 92;
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  // With y growing downwards, the sweep from 0 to kPi passes through the bottom, which gives the
  // lower half of the circle.
  cairo_arc(cr, cx, cy, r, 0, kPi);
  Pattern g = Pattern::linear(0, 0, 0, 95);
  g.stop(0, pal::kGold).stop(0.7, pal::kGoldLight).stop(1, rgb(0xFFF0C0));
  cairo_set_source(cr, g);
  cairo_set_line_width(cr, 1.5);
  cairo_stroke(cr);
  cairo_arc(cr, cx, cy, r - 6, 0, kPi);
  setColour(cr, pal::kGold, 0.6);
  cairo_set_line_width(cr, 0.8);
  cairo_stroke(cr);
  // Fine ticks every 5 degrees, strong ticks between the sign slots (15 + 30k), dots on the inner ring.
  for (int d = 0; d <= 180; d += 5) {
    const double a = d * kPi / 180;
    // True for 15, 45, 75, 105, 135 and 165. These strong ticks run from radius 80 to 93.5, across
    // both rings, while the fine ones run from 86 to 89, outwards from the inner ring.
    const bool major = d % 30 == 15;
    const double r0 = major ? r - 12 : r - 6, r1 = major ? r + 1.5 : r - 3;
    cairo_move_to(cr, cx + std::cos(a) * r0, cy + std::sin(a) * r0);
    cairo_line_to(cr, cx + std::cos(a) * r1, cy + std::sin(a) * r1);
    setColour(cr, major ? pal::kGoldLight : pal::kGold, major ? 0.95 : 0.6);
    cairo_set_line_width(cr, major ? 1.2 : 0.7);
    cairo_stroke(cr);
    if (major) {
      // The dot's centre is at radius 76, 4 inside the strong tick's inner end.
      circlePath(cr, cx + std::cos(a) * (r - 16), cy + std::sin(a) * (r - 16), 1.3);
      setColour(cr, pal::kGoldLight, 0.9);
      cairo_fill(cr);
    }
  }
  return img;
}

Image spotlight() {
  Image img(180, 260);
  {
    Painter cr(img);
    // The beam: narrow at the top, wide and faint at the bottom.
    cairo_move_to(cr, 78, 0);
    cairo_line_to(cr, 102, 0);
    // The beam widens from 24 at the top to 164 at y = 240, and its curved lower edge reaches y =
    // 249, just within the gradient's end at 250.
    cairo_line_to(cr, 172, 240);
    cairo_curve_to(cr, 150, 252, 30, 252, 8, 240);
    cairo_close_path(cr);
    Pattern g = Pattern::linear(0, 0, 0, 250);
    g.stop(0, rgb(0xFFF2CC), 0.85)
        .stop(0.35, rgb(0xE8D9B0), 0.45)
        .stop(0.8, rgb(0xB8C4F0), 0.22)
        .stop(1, rgb(0xB8C4F0), 0.05);
    cairo_set_source(cr, g);
    cairo_fill(cr);
  }
  // The blur runs between two Painter scopes, so it softens the beam but not the pool of light or
  // the top fade, which are drawn afterwards.
  blur(img, 6);
  {
    // A pool of light where it lands.
    Painter cr(img);
    cairo_save(cr);
    cairo_translate(cr, 90, 232);
    // The scale flattens the glow of radius 80 into an ellipse 17.6 high either side of y = 232.
    // The restore returns to plain pixel coordinates for the fade that follows.
    cairo_scale(cr, 1, 0.22);
    radialGlow(cr, 0, 0, 80, rgb(0xFFF2CC), 0.35);
    cairo_restore(cr);
    // Keep the top edge soft where the beam leaves the source.
    Pattern top = Pattern::linear(0, 0, 0, 18);
    top.stop(0, rgb(0x000000), 1).stop(1, rgb(0x000000), 0);
    // DEST_OUT erases what is already there by the source's alpha, so the black itself never
    // shows. The top row is nearly cleared, half remains at y = 9, and from y = 18 down nothing
    // changes.
    cairo_set_operator(cr, CAIRO_OPERATOR_DEST_OUT);
    cairo_set_source(cr, top);
    cairo_paint(cr);
  }
  screenReady(img);
  return img;
}

Image zodiacGlow() {
  Image img(48, 32);
  Painter cr(img);
  cairo_save(cr);
  cairo_translate(cr, 24, 16);
  // Squeezes the circle of radius 23 into an ellipse of half-axes 23 and 15, which leaves a
  // 1-pixel clear margin on each side of the 48 x 32 image.
  cairo_scale(cr, 1, 15.0 / 23.0);
  Pattern g = Pattern::radial(0, 0, 0, 23);
  g.stop(0, rgb(0x6F84E8), 0.9)
      .stop(0.35, rgb(0x4A5CC0), 0.5)
      .stop(0.7, rgb(0x2A3890), 0.15)
      .stop(1, rgb(0x1A2468), 0);
  cairo_set_source(cr, g);
  cairo_paint(cr);
  cairo_restore(cr);
  screenReady(img);
  return img;
}

}  // namespace

// Each builder returns a finished picture and shares no state with the others, so one can be
// changed on its own. The string passed to add() is the picture's name in the atlas, and write()
// has to follow the last add().
void makeSharedSprite(Output& out) {
  Atlas atlas;
  atlas.add("icon_info", iconInfo());
  atlas.add("icon_user", iconUser());
  atlas.add("icon_horo1", iconHoro());
  atlas.add("icon_bigplay", iconBigPlay());
  atlas.add("icon_button_arrow", iconButtonArrow());
  atlas.add("picker_arrow", pickerArrow());
  atlas.add("picker_button", pickerButton());
  atlas.add("picker_panel", pickerPanel());
  atlas.add("zodiac_bg", zodiacBg());
  atlas.add("arc_zodiac", arcZodiac());
  atlas.add("spotlight", spotlight());
  atlas.add("zodiac_glow", zodiacGlow());
  atlas.add("Astrologer1", makeAstrologer(1));
  atlas.add("Astrologer2", makeAstrologer(2));
  atlas.add("Astrologer3", makeAstrologer(3));
  atlas.write(out, "sprite/", "soravahorosprite");
}

}  // namespace artgen
