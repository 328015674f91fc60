// Three astrologers in gold line art over dark silhouettes, each 220 x 340, facing left (towards the wheel).
#include <cmath>
#include <functional>
#include <numbers>

#include "Art.h"

namespace artgen {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr int kW = 220, kH = 340;

using Shape = std::function<void(cairo_t*)>;

// Silhouette with glow, dark body and gold outline.
void figure(Image& img, const Shape& body) {
  glow(img, body, pal::kGold, 0.55, 5);
  Painter cr(img);
  body(cr);
  Pattern fill = Pattern::linear(0, 0, 0, kH);
  fill.stop(0, rgb(0x24357F)).stop(0.45, rgb(0x17225E)).stop(1, rgb(0x0B1134));
  cairo_set_source(cr, fill);
  cairo_fill_preserve(cr);
  Pattern g = goldGradient(0, kH);
  cairo_set_source(cr, g);
  cairo_set_line_width(cr, 1.8);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_stroke(cr);
}

// Fine gold detail lines.
void detail(cairo_t* cr, double width = 1.1, double alpha = 0.85) {
  setColour(cr, pal::kGoldLight, alpha);
  cairo_set_line_width(cr, width);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_stroke(cr);
}

void goldStroke(cairo_t* cr, double width) {
  Pattern g = goldGradient(0, kH);
  cairo_set_source(cr, g);
  cairo_set_line_width(cr, width);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_stroke(cr);
}

// ---- 1: the hermit sage (ruesi) with a staff and a tall hat ----

void sageBody(cairo_t* cr) {
  // Hat: a tall cone leaning back a little, over a band.
  cairo_move_to(cr, 91, 80);
  cairo_curve_to(cr, 93, 52, 104, 26, 119, 8);
  cairo_curve_to(cr, 124, 30, 134, 54, 138, 80);
  cairo_close_path(cr);
  // Head in profile facing left, the beard flowing to the chest.
  cairo_new_sub_path(cr);
  cairo_move_to(cr, 93, 80);
  cairo_line_to(cr, 137, 80);
  cairo_curve_to(cr, 140, 92, 139, 106, 133, 118);
  cairo_line_to(cr, 128, 126);
  // Beard from the jaw down to its point and back up to the lips.
  cairo_curve_to(cr, 124, 148, 114, 170, 100, 188);
  cairo_curve_to(cr, 98, 170, 90, 140, 88, 114);
  cairo_line_to(cr, 87, 109);
  cairo_curve_to(cr, 85, 107, 84, 105, 86, 104);  // lips
  cairo_line_to(cr, 82, 101);                     // nose tip
  cairo_curve_to(cr, 84, 96, 88, 92, 89, 90);
  cairo_curve_to(cr, 90, 86, 92, 83, 93, 80);
  cairo_close_path(cr);
  // Robe: from the shoulders widening to the hem, stooped a little forward.
  cairo_new_sub_path(cr);
  cairo_move_to(cr, 126, 124);
  cairo_curve_to(cr, 144, 128, 156, 138, 158, 160);
  cairo_curve_to(cr, 162, 210, 166, 270, 176, 322);
  cairo_curve_to(cr, 140, 328, 100, 328, 62, 322);
  cairo_curve_to(cr, 70, 270, 78, 220, 86, 186);
  cairo_line_to(cr, 98, 184);
  cairo_close_path(cr);
  // Front arm reaching to the staff, with a wide sleeve.
  cairo_new_sub_path(cr);
  cairo_move_to(cr, 104, 150);
  cairo_curve_to(cr, 90, 160, 72, 168, 58, 172);
  cairo_line_to(cr, 50, 171);
  cairo_curve_to(cr, 45, 176, 45, 186, 52, 190);
  cairo_line_to(cr, 60, 190);
  cairo_curve_to(cr, 76, 196, 96, 200, 112, 196);
  cairo_close_path(cr);
  // Feet.
  cairo_new_sub_path(cr);
  cairo_move_to(cr, 72, 322);
  cairo_curve_to(cr, 62, 326, 58, 332, 62, 335);
  cairo_line_to(cr, 96, 335);
  cairo_line_to(cr, 98, 322);
  cairo_close_path(cr);
  cairo_new_sub_path(cr);
  cairo_move_to(cr, 128, 322);
  cairo_curve_to(cr, 122, 328, 120, 333, 124, 335);
  cairo_line_to(cr, 154, 335);
  cairo_line_to(cr, 156, 322);
  cairo_close_path(cr);
}

Image sage() {
  Image img(kW, kH);
  {
    // Staff behind the hand: a long pole with a round knob and a small crescent.
    Painter cr(img);
    cairo_move_to(cr, 48, 40);
    cairo_line_to(cr, 50, 336);
    goldStroke(cr, 4.2);
  }
  figure(img, sageBody);
  Painter cr(img);
  // Hand over the staff.
  roundedRect(cr, 44, 170, 12, 20, 5);
  fillGold(cr, 170, 190);
  // Staff head.
  radialGlow(cr, 47, 28, 22, pal::kGoldLight, 0.45);
  circlePath(cr, 47, 32, 7);
  fillGold(cr, 25, 39);
  crescentPath(cr, 47, 16, 9, 4, -3, 8);
  fillGold(cr, 7, 25);
  // Hat bands and the tiger stripes of the hat.
  cairo_move_to(cr, 92, 79);
  cairo_curve_to(cr, 108, 84, 122, 84, 137, 79);
  cairo_move_to(cr, 94, 71);
  cairo_curve_to(cr, 108, 75, 122, 75, 136, 70);
  detail(cr, 1.4);
  for (int i = 0; i < 5; ++i) {
    const double y = 60 - i * 10;
    const double x0 = 97 + i * 3.2, x1 = 133 - i * 3.0;
    cairo_move_to(cr, x0 + 4, y);
    cairo_curve_to(cr, x0 + 10, y - 3, x0 + 12, y + 2, x0 + 16, y - 1);
    cairo_move_to(cr, x1 - 4, y - 2);
    cairo_curve_to(cr, x1 - 9, y - 5, x1 - 11, y, x1 - 14, y - 3);
  }
  detail(cr, 1.0, 0.7);
  // Eye, brow, ear, beard strands.
  cairo_move_to(cr, 92, 94);
  cairo_curve_to(cr, 95, 92, 98, 92, 101, 93);
  detail(cr, 1.3);
  cairo_move_to(cr, 93, 98);
  cairo_line_to(cr, 98, 98);
  detail(cr, 1.2);
  cairo_arc(cr, 124, 100, 5, kPi * 0.6, kPi * 1.8);
  detail(cr, 1.1, 0.7);
  for (int i = 0; i < 5; ++i) {
    const double x = 94 + i * 6;
    cairo_move_to(cr, x, 116 + i * 2);
    cairo_curve_to(cr, x + 2, 140, x - 2, 158, 100 + (x - 100) * 0.3, 178 - i * 5);
  }
  detail(cr, 0.9, 0.65);
  // Tiger-skin shawl across the chest, with stripes.
  cairo_move_to(cr, 112, 192);
  cairo_curve_to(cr, 126, 170, 140, 150, 150, 138);
  cairo_move_to(cr, 96, 226);
  cairo_curve_to(cr, 120, 214, 144, 190, 157, 170);
  detail(cr, 1.3);
  for (int i = 0; i < 5; ++i) {
    const double t = i / 4.0;
    const double x = 118 + 30 * t, y = 196 - 44 * t;
    cairo_move_to(cr, x - 6, y + 10);
    cairo_curve_to(cr, x - 2, y + 4, x + 2, y + 6, x + 4, y - 2);
  }
  detail(cr, 1.0, 0.7);
  // Robe folds and hem.
  cairo_move_to(cr, 120, 232);
  cairo_curve_to(cr, 118, 262, 116, 292, 112, 322);
  cairo_move_to(cr, 146, 220);
  cairo_curve_to(cr, 150, 256, 154, 290, 160, 322);
  cairo_move_to(cr, 92, 240);
  cairo_curve_to(cr, 88, 270, 84, 296, 80, 322);
  detail(cr, 1.0, 0.55);
  cairo_move_to(cr, 64, 316);
  cairo_curve_to(cr, 100, 322, 140, 322, 174, 316);
  detail(cr, 1.2, 0.8);
  // Sleeve edge.
  cairo_move_to(cr, 60, 190);
  cairo_curve_to(cr, 64, 180, 64, 176, 60, 172);
  detail(cr, 1.1, 0.7);
  sparkle(cr, 24, 60, 7, pal::kGoldLight, 0.9);
  sparkle(cr, 74, 26, 4.5, pal::kGoldLight, 0.8);
  sparkle(cr, 176, 40, 5, pal::kGoldLight, 0.8);
  sparkle(cr, 196, 110, 3.5, pal::kGoldLight, 0.7);
  return img;
}

// ---- 2: the fortune teller with tarot cards ----

void tellerBody(cairo_t* cr) {
  // Head with a headscarf falling down the back.
  cairo_move_to(cr, 104, 70);
  cairo_curve_to(cr, 104, 46, 120, 36, 136, 38);
  cairo_curve_to(cr, 154, 40, 162, 56, 160, 76);
  cairo_curve_to(cr, 166, 110, 176, 150, 172, 200);  // scarf down the back
  cairo_curve_to(cr, 160, 190, 150, 160, 146, 120);
  cairo_line_to(cr, 136, 118);
  cairo_line_to(cr, 132, 126);
  // Face in profile.
  cairo_curve_to(cr, 124, 124, 116, 118, 113, 112);
  cairo_curve_to(cr, 110, 110, 110, 106, 112, 104);  // chin
  cairo_curve_to(cr, 109, 102, 109, 99, 111, 97);    // lips
  cairo_line_to(cr, 107, 92);                        // nose
  cairo_curve_to(cr, 108, 86, 108, 80, 105, 76);
  cairo_close_path(cr);
  // Body: shoulders, a fitted bodice, then a full skirt to the ground.
  cairo_new_sub_path(cr);
  cairo_move_to(cr, 128, 124);
  cairo_curve_to(cr, 146, 126, 158, 136, 160, 156);
  cairo_curve_to(cr, 158, 184, 152, 200, 150, 214);
  cairo_curve_to(cr, 170, 250, 186, 290, 196, 330);
  cairo_curve_to(cr, 150, 338, 90, 338, 50, 330);
  cairo_curve_to(cr, 66, 290, 88, 248, 108, 214);
  cairo_curve_to(cr, 106, 196, 104, 176, 108, 160);
  cairo_curve_to(cr, 110, 140, 116, 128, 128, 124);
  cairo_close_path(cr);
  // Front arm raised, holding the cards up.
  cairo_new_sub_path(cr);
  cairo_move_to(cr, 116, 138);
  cairo_curve_to(cr, 100, 146, 86, 150, 76, 140);
  cairo_curve_to(cr, 70, 132, 68, 122, 70, 112);
  cairo_line_to(cr, 80, 112);
  cairo_curve_to(cr, 80, 122, 84, 132, 92, 134);
  cairo_curve_to(cr, 100, 132, 108, 128, 118, 126);
  cairo_close_path(cr);
  // Back arm, hand resting at the waist holding one card.
  cairo_new_sub_path(cr);
  cairo_move_to(cr, 150, 140);
  cairo_curve_to(cr, 158, 170, 150, 196, 134, 206);
  cairo_line_to(cr, 128, 200);
  cairo_curve_to(cr, 140, 188, 144, 170, 140, 148);
  cairo_close_path(cr);
}

Image teller() {
  Image img(kW, kH);
  figure(img, tellerBody);
  Painter cr(img);
  // The fanned cards above the raised hand, with a glow.
  radialGlow(cr, 72, 80, 52, pal::kGoldLight, 0.35);
  tarotCard(cr, 74, 114, -0.55, 1);
  tarotCard(cr, 75, 112, 0.0, 0);
  tarotCard(cr, 76, 114, 0.55, 2);
  // Hand and fingers over the cards.
  roundedRect(cr, 68, 104, 14, 14, 5);
  fillGold(cr, 104, 118);
  // The single card in the back hand.
  tarotCard(cr, 132, 226, 0.25, 0);
  // Coin fringe of the scarf across the brow, earring, eye.
  for (int i = 0; i < 7; ++i) {
    const double t = i / 6.0;
    const double x = 108 + 30 * t, y = 62 - 10 * std::sin(t * kPi) + 4 * t;
    circlePath(cr, x, y, 1.9);
  }
  setColour(cr, pal::kGoldLight);
  cairo_fill(cr);
  cairo_move_to(cr, 106, 64);
  cairo_curve_to(cr, 118, 50, 136, 50, 152, 62);
  detail(cr, 1.2);
  // The scarf's front edge, framing the face, and a lock of hair at the temple.
  cairo_move_to(cr, 104, 68);
  cairo_curve_to(cr, 116, 66, 128, 74, 132, 90);
  cairo_curve_to(cr, 136, 104, 138, 114, 140, 122);
  detail(cr, 1.4);
  cairo_move_to(cr, 112, 70);
  cairo_curve_to(cr, 118, 74, 120, 80, 118, 88);
  detail(cr, 1.0, 0.7);
  // Lips.
  cairo_move_to(cr, 110, 99);
  cairo_line_to(cr, 114, 99.5);
  detail(cr, 1.1, 0.8);
  circlePath(cr, 134, 112, 2.6);
  setColour(cr, pal::kGoldLight);
  cairo_fill(cr);
  // Eye with lashes.
  cairo_move_to(cr, 111, 87);
  cairo_curve_to(cr, 114, 85, 117, 85, 120, 87);
  detail(cr, 1.3);
  cairo_move_to(cr, 112, 86);
  cairo_line_to(cr, 110, 83.5);
  cairo_move_to(cr, 115, 85.4);
  cairo_line_to(cr, 114, 82.5);
  detail(cr, 0.8, 0.8);
  // A crescent ornament on the scarf.
  crescentPath(cr, 140, 46, 6, 2.5, -2, 5);
  fillGold(cr, 40, 52);
  // Scarf folds.
  cairo_move_to(cr, 156, 80);
  cairo_curve_to(cr, 160, 110, 166, 150, 168, 190);
  cairo_move_to(cr, 150, 90);
  cairo_curve_to(cr, 152, 120, 156, 150, 158, 176);
  detail(cr, 1.0, 0.6);
  // Necklace and bodice.
  cairo_move_to(cr, 124, 128);
  cairo_curve_to(cr, 130, 140, 142, 142, 150, 132);
  detail(cr, 1.2);
  cairo_move_to(cr, 110, 212);
  cairo_curve_to(cr, 124, 218, 138, 218, 150, 212);
  detail(cr, 1.3);
  // Skirt folds with a patterned hem of small stars.
  for (int i = 0; i < 5; ++i) {
    const double x0 = 116 + i * 8, x1 = 66 + i * 30;
    cairo_move_to(cr, x0, 222);
    cairo_curve_to(cr, x0 + (x1 - x0) * 0.3, 262, x1 - (x1 - x0) * 0.2, 300, x1, 330);
  }
  detail(cr, 1.0, 0.5);
  cairo_move_to(cr, 56, 318);
  cairo_curve_to(cr, 100, 326, 150, 326, 192, 318);
  detail(cr, 1.3, 0.8);
  for (int i = 0; i < 7; ++i) {
    starPath(cr, 70 + i * 19, 324 - 2 * std::sin(i * 0.9), 2.8, 1.2, 5);
  }
  setColour(cr, pal::kGoldLight, 0.85);
  cairo_fill(cr);
  sparkle(cr, 34, 70, 6, pal::kGoldLight, 0.9);
  sparkle(cr, 104, 36, 4, pal::kGoldLight, 0.8);
  sparkle(cr, 40, 140, 3.5, pal::kGoldLight, 0.7);
  sparkle(cr, 190, 60, 4.5, pal::kGoldLight, 0.8);
  return img;
}

// ---- 3: the scholar with an astrolabe under the stars ----

void scholarBody(cairo_t* cr) {
  // Turban: a full wrapped dome, wider than the head.
  cairo_move_to(cr, 102, 66);
  cairo_curve_to(cr, 96, 44, 110, 24, 132, 22);
  cairo_curve_to(cr, 154, 20, 168, 38, 162, 66);
  cairo_curve_to(cr, 142, 72, 120, 72, 102, 66);
  cairo_close_path(cr);
  // Head in profile with a short beard.
  cairo_new_sub_path(cr);
  cairo_move_to(cr, 106, 62);
  cairo_line_to(cr, 156, 62);
  cairo_curve_to(cr, 160, 78, 158, 96, 150, 108);
  cairo_line_to(cr, 146, 118);
  cairo_curve_to(cr, 136, 128, 120, 128, 114, 118);  // beard
  cairo_curve_to(cr, 110, 112, 108, 106, 110, 100);
  cairo_line_to(cr, 108, 96);  // lips
  cairo_line_to(cr, 103, 90);  // nose
  cairo_curve_to(cr, 105, 84, 106, 78, 106, 74);
  cairo_close_path(cr);
  // Long robe with a collar.
  cairo_new_sub_path(cr);
  cairo_move_to(cr, 122, 124);
  cairo_curve_to(cr, 150, 118, 166, 130, 168, 160);
  cairo_curve_to(cr, 172, 220, 176, 280, 184, 330);
  cairo_curve_to(cr, 140, 336, 100, 336, 62, 330);
  cairo_curve_to(cr, 74, 280, 86, 220, 96, 168);
  cairo_curve_to(cr, 100, 146, 108, 130, 122, 124);
  cairo_close_path(cr);
  // Front arm raised with a wide sleeve, holding the astrolabe up.
  cairo_new_sub_path(cr);
  cairo_move_to(cr, 108, 146);
  cairo_curve_to(cr, 90, 160, 72, 164, 60, 150);
  cairo_curve_to(cr, 54, 142, 52, 130, 56, 122);
  cairo_line_to(cr, 68, 126);
  cairo_curve_to(cr, 68, 136, 74, 144, 84, 146);
  cairo_curve_to(cr, 92, 146, 102, 138, 110, 132);
  cairo_close_path(cr);
  // The sleeve hangs down from the forearm.
  cairo_new_sub_path(cr);
  cairo_move_to(cr, 60, 150);
  cairo_curve_to(cr, 58, 176, 70, 196, 90, 200);
  cairo_curve_to(cr, 96, 186, 100, 170, 104, 152);
  cairo_close_path(cr);
}

void astrolabe(cairo_t* cr, double cx, double cy, double r) {
  radialGlow(cr, cx, cy, r * 2.0, pal::kGoldLight, 0.4);
  // Throne (the hanging ring on top).
  circlePath(cr, cx, cy - r - 5, 4.5);
  goldStroke(cr, 2.2);
  // Mater and limb.
  circlePath(cr, cx, cy, r);
  setColour(cr, rgb(0x141C52), 0.95);
  cairo_fill_preserve(cr);
  goldStroke(cr, 3.0);
  circlePath(cr, cx, cy, r - 5);
  setColour(cr, pal::kGold, 0.8);
  cairo_set_line_width(cr, 0.8);
  cairo_stroke(cr);
  for (int i = 0; i < 36; ++i) {
    const double a = i * kPi / 18;
    const double r0 = (i % 3 == 0) ? r - 5 : r - 3;
    cairo_move_to(cr, cx + std::cos(a) * r0, cy + std::sin(a) * r0);
    cairo_line_to(cr, cx + std::cos(a) * (r - 1), cy + std::sin(a) * (r - 1));
  }
  setColour(cr, pal::kGoldLight, 0.8);
  cairo_set_line_width(cr, 0.7);
  cairo_stroke(cr);
  // Rete: an off-centre ecliptic ring and star pointers.
  circlePath(cr, cx + r * 0.18, cy - r * 0.12, r * 0.52);
  circlePath(cr, cx, cy, r * 0.22);
  setColour(cr, pal::kGoldLight, 0.95);
  cairo_set_line_width(cr, 1.3);
  cairo_stroke(cr);
  for (int i = 0; i < 6; ++i) {
    const double a = i * kPi / 3 + 0.3;
    cairo_move_to(cr, cx + std::cos(a) * r * 0.25, cy + std::sin(a) * r * 0.25);
    cairo_line_to(cr, cx + std::cos(a) * r * 0.78, cy + std::sin(a) * r * 0.78);
  }
  cairo_set_line_width(cr, 0.9);
  cairo_stroke(cr);
  // Alidade across the face.
  cairo_move_to(cr, cx - std::cos(0.6) * r * 0.95, cy - std::sin(0.6) * r * 0.95);
  cairo_line_to(cr, cx + std::cos(0.6) * r * 0.95, cy + std::sin(0.6) * r * 0.95);
  goldStroke(cr, 2.2);
  circlePath(cr, cx, cy, 2.4);
  setColour(cr, pal::kCream);
  cairo_fill(cr);
}

Image scholar() {
  Image img(kW, kH);
  {
    Painter pre(img);
    // A small constellation behind him.
    const double stars[][2] = {{150, 14}, {176, 24}, {196, 10}, {206, 44}, {186, 70}};
    for (int i = 0; i + 1 < 5; ++i) {
      cairo_move_to(pre, stars[i][0], stars[i][1]);
      cairo_line_to(pre, stars[i + 1][0], stars[i + 1][1]);
    }
    setColour(pre, pal::kGoldLight, 0.45);
    cairo_set_line_width(pre, 0.8);
    cairo_stroke(pre);
    for (const auto& s : stars) sparkle(pre, s[0], s[1], 4.5, pal::kGoldLight, 0.9);
  }
  figure(img, scholarBody);
  Painter cr(img);
  astrolabe(cr, 58, 90, 30);
  // The hand holding it by the throne side.
  roundedRect(cr, 52, 116, 14, 13, 5);
  fillGold(cr, 116, 129);
  // The turban's wraps, its jewel and plume, then eye and beard lines.
  for (int i = 0; i < 4; ++i) {
    cairo_move_to(cr, 104 + i * 2, 62 - i * 10);
    cairo_curve_to(cr, 122, 52 - i * 8, 146, 40 - i * 5, 162 - i * 4, 58 - i * 9);
  }
  detail(cr, 1.1, 0.75);
  cairo_move_to(cr, 103, 65);
  cairo_curve_to(cr, 122, 71, 142, 71, 161, 65);
  detail(cr, 1.4);
  cairo_move_to(cr, 112, 48);
  cairo_curve_to(cr, 104, 36, 106, 22, 114, 12);
  cairo_curve_to(cr, 114, 24, 116, 36, 116, 48);
  cairo_close_path(cr);
  fillGold(cr, 12, 48);
  radialGlow(cr, 113, 52, 10, pal::kCream, 0.6);
  starPath(cr, 113, 52, 5.5, 2.2, 4);
  setColour(cr, pal::kCream);
  cairo_fill(cr);
  cairo_move_to(cr, 110, 80);
  cairo_curve_to(cr, 113, 78, 116, 78, 119, 80);
  detail(cr, 1.3);
  // Spectacles.
  circlePath(cr, 113, 84, 4.2);
  detail(cr, 0.9, 0.8);
  for (int i = 0; i < 4; ++i) {
    cairo_move_to(cr, 120 + i * 7, 106 + i);
    cairo_curve_to(cr, 120 + i * 7, 114, 124 + i * 5, 120, 128 + i * 4, 124);
  }
  detail(cr, 0.8, 0.6);
  // Collar, sash and robe folds, a hem of small stars.
  cairo_move_to(cr, 120, 126);
  cairo_curve_to(cr, 130, 150, 148, 156, 164, 144);
  detail(cr, 1.3);
  cairo_move_to(cr, 126, 144);
  cairo_curve_to(cr, 128, 200, 126, 270, 122, 332);
  detail(cr, 1.4);
  cairo_move_to(cr, 150, 170);
  cairo_curve_to(cr, 156, 230, 162, 290, 170, 332);
  cairo_move_to(cr, 102, 210);
  cairo_curve_to(cr, 96, 250, 90, 290, 84, 332);
  detail(cr, 1.0, 0.55);
  cairo_move_to(cr, 66, 320);
  cairo_curve_to(cr, 110, 328, 150, 328, 182, 320);
  detail(cr, 1.3, 0.8);
  for (int i = 0; i < 6; ++i) {
    starPath(cr, 80 + i * 19, 326 - std::sin(i * 1.1) * 1.5, 2.8, 1.2, 5);
  }
  setColour(cr, pal::kGoldLight, 0.85);
  cairo_fill(cr);
  // Sleeve edge.
  cairo_move_to(cr, 62, 152);
  cairo_curve_to(cr, 62, 176, 72, 192, 90, 198);
  detail(cr, 1.1, 0.7);
  sparkle(cr, 20, 40, 5, pal::kGoldLight, 0.85);
  sparkle(cr, 100, 20, 3.5, pal::kGoldLight, 0.75);
  sparkle(cr, 24, 150, 4, pal::kGoldLight, 0.8);
  return img;
}

}  // namespace

Image makeAstrologer(int which) {
  switch (which) {
    case 1:
      return sage();
    case 2:
      return teller();
    default:
      return scholar();
  }
}

}  // namespace artgen
