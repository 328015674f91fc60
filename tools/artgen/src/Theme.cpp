// The toolkit theme atlas theme/soravahorotheme: button, radio, input and scroll-bar skins, and the
// full-stage pop-ups' frame and title plate.
// Every border and corner stays inside the slicing margins, so the skins stretch cleanly.
#include <cmath>

#include "Art.h"
#include "Generators.h"

namespace artgen {
namespace {

enum class ButtonState { kUp, kDown, kDisabled };

// 60 x 60, nine-sliced on (5, 5, 50, 50): radius and border fit in the 5-point margin.
Image buttonSkin(ButtonState state) {
  Image img(60, 60);
  Painter cr(img);
  const double r = 5;
  roundedRect(cr, 0.5, 0.5, 59, 59, r);
  Pattern fill = Pattern::linear(0, 0, 0, 60);
  switch (state) {
    case ButtonState::kUp:
      fill.stop(0, rgb(0x26378C)).stop(0.5, rgb(0x1A2768)).stop(1, rgb(0x111A4A));
      break;
    case ButtonState::kDown:
      fill.stop(0, rgb(0x6A5A86)).stop(0.5, rgb(0x45408A)).stop(1, rgb(0x33306E));
      break;
    case ButtonState::kDisabled:
      fill.stop(0, rgb(0x4A5166)).stop(1, rgb(0x353B4C));
      break;
  }
  cairo_set_source(cr, fill);
  cairo_fill(cr);

  if (state == ButtonState::kDown) {
    // A golden glow inside the rim (within the margins, so it follows the edges when stretched).
    for (int i = 0; i < 3; ++i) {
      roundedRect(cr, 2.5 + i, 2.5 + i, 55 - 2 * i, 55 - 2 * i, r - 1);
      setColour(cr, pal::kGoldLight, 0.55 - i * 0.17);
      cairo_set_line_width(cr, 1);
      cairo_stroke(cr);
    }
  } else if (state == ButtonState::kUp) {
    // Thin highlight under the top border.
    cairo_move_to(cr, 4, 3.5);
    cairo_line_to(cr, 56, 3.5);
    setColour(cr, rgb(0x8FA3F0), 0.35);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
  }

  roundedRect(cr, 1, 1, 58, 58, r - 0.5);
  cairo_set_line_width(cr, 2);
  if (state == ButtonState::kDisabled) {
    setColour(cr, rgb(0x7A8094));
  } else if (state == ButtonState::kDown) {
    Pattern g = Pattern::linear(0, 0, 0, 60);
    g.stop(0, rgb(0xFFF3C8)).stop(1, pal::kGoldLight);
    cairo_set_source(cr, g);
    cairo_stroke(cr);
    return img;
  } else {
    Pattern g = Pattern::linear(0, 0, 0, 60);
    g.stop(0, pal::kGoldLight).stop(0.5, pal::kGold).stop(1, rgb(0xB8913F));
    cairo_set_source(cr, g);
    cairo_stroke(cr);
    return img;
  }
  cairo_stroke(cr);
  return img;
}

enum class RadioState { kUncheck, kSelectedUp, kSelectedDown, kSelectedDisabled };

Image radioIcon(RadioState state) {
  Image img(48, 48);
  Painter cr(img);
  const double c = 24;
  const bool disabled = state == RadioState::kSelectedDisabled;
  if (state == RadioState::kSelectedDown) radialGlow(cr, c, c, 24, pal::kGoldLight, 0.5);
  circlePath(cr, c, c, 18);
  setColour(cr, disabled ? rgb(0x353B4C) : rgb(0x141F52), 0.85);
  cairo_fill(cr);
  if (disabled) {
    circlePath(cr, c, c, 18);
    setColour(cr, rgb(0x7A8094));
    cairo_set_line_width(cr, 2.6);
    cairo_stroke(cr);
  } else {
    goldRing(cr, c, c, 18, state == RadioState::kSelectedDown ? 3.2 : 2.6);
  }
  if (state == RadioState::kUncheck) return img;
  if (disabled) {
    circlePath(cr, c, c, 9);
    setColour(cr, rgb(0x8F95A8));
    cairo_fill(cr);
    return img;
  }
  const bool down = state == RadioState::kSelectedDown;
  radialGlow(cr, c, c, 15, pal::kGoldLight, down ? 0.8 : 0.5);
  circlePath(cr, c, c, down ? 10 : 9);
  fillGold(cr, c - 10, c + 10);
  circlePath(cr, c - 3, c - 3.5, 3);
  setColour(cr, rgb(0xFFFFFF), 0.6);
  cairo_fill(cr);
  return img;
}

// 31 x 31, nine-sliced on (8, 8, 15, 15).
Image picklistSkin() {
  Image img(31, 31);
  Painter cr(img);
  roundedRect(cr, 0.5, 0.5, 30, 30, 7);
  setColour(cr, rgb(0xFFFFFF));
  cairo_fill_preserve(cr);
  setColour(cr, rgb(0xC8B27C));
  cairo_set_line_width(cr, 1.2);
  cairo_stroke(cr);
  // A soft inner shadow along the top edge.
  cairo_move_to(cr, 6, 2.5);
  cairo_line_to(cr, 25, 2.5);
  setColour(cr, rgb(0x000000), 0.08);
  cairo_set_line_width(cr, 2);
  cairo_stroke(cr);
  return img;
}

// 32 x 32, nine-sliced on (5, 5, 22, 22).
Image fieldSkin(bool focused) {
  Image img(32, 32);
  Painter cr(img);
  if (focused) {
    roundedRect(cr, 0.5, 0.5, 31, 31, 5);
    setColour(cr, rgb(0xFFFFFF));
    cairo_fill(cr);
    roundedRect(cr, 1.25, 1.25, 29.5, 29.5, 4.5);
    setColour(cr, pal::kGold);
    cairo_set_line_width(cr, 2.5);
    cairo_stroke(cr);
  } else {
    roundedRect(cr, 0.5, 0.5, 31, 31, 5);
    setColour(cr, rgb(0xC4C6CE));
    cairo_fill_preserve(cr);
    setColour(cr, rgb(0x9598A4));
    cairo_set_line_width(cr, 1.2);
    cairo_stroke(cr);
  }
  return img;
}

// Three-sliced with ends of 5 and a middle of 14.
Image scrollThumb(bool vertical) {
  Image img(vertical ? 6 : 24, vertical ? 24 : 6);
  Painter cr(img);
  roundedRect(cr, 0, 0, img.width(), img.height(), 3);
  setColour(cr, pal::kGoldLight, 0.85);
  cairo_fill(cr);
  return img;
}

// The full-stage pop-ups' gold frame, in four clear pieces laid over the panel's opaque night-blue fill
// (which the app draws itself, so no picture blends over the whole stage): the frame of a 96 x 96 card
// with a double gold line and a star in each corner, cut into its top and bottom 32 rows (three-sliced
// 32 / 32 / 32, the middle stretched sideways) and 8 rows of each side (stretched downwards). The lines
// are one gold all round, so the pieces meet without a step.
constexpr double kFrameSize = 96, kFrameMargin = 32;

// Draws the frame of the card, shifted up by `top` and left by `left`, into `img`.
Image popupFramePiece(int width, int height, double left, double top) {
  constexpr double kR = 18;
  Image img(width, height);
  Painter cr(img);
  cairo_translate(cr, -left, -top);
  roundedRect(cr, 6.5, 6.5, kFrameSize - 13, kFrameSize - 13, kR);
  setColour(cr, pal::kGold);
  cairo_set_line_width(cr, 2.4);
  cairo_stroke(cr);
  roundedRect(cr, 13, 13, kFrameSize - 26, kFrameSize - 26, kR - 6);
  setColour(cr, pal::kGold, 0.45);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  for (double x : {20.0, kFrameSize - 20}) {
    for (double y : {20.0, kFrameSize - 20}) sparkle(cr, x, y, 6, pal::kGoldLight, 0.85);
  }
  return img;
}

// The pop-ups' title plate, 120 x 100, nine-sliced on (40, 30, 40, 40) and stretched sideways only: an
// indigo plate with a sheen, a gold rim and a diamond at each end.
Image popupTitleSkin() {
  constexpr double kW = 120, kH = 100, kR = 14;
  Image img(static_cast<int>(kW), static_cast<int>(kH));
  Painter cr(img);
  roundedRect(cr, 1, 1, kW - 2, kH - 2, kR);
  Pattern fill = Pattern::linear(0, 0, 0, kH);
  fill.stop(0, rgb(0x2A3C96)).stop(0.5, rgb(0x1A2768)).stop(1, rgb(0x111A4A));
  cairo_set_source(cr, fill);
  cairo_fill(cr);
  // A soft sheen over the upper half.
  roundedRect(cr, 4, 4, kW - 8, kH / 2 - 4, kR - 3);
  Pattern sheen = Pattern::linear(0, 4, 0, kH / 2);
  sheen.stop(0, rgb(0xA9BBFF), 0.18).stop(1, rgb(0xA9BBFF), 0);
  cairo_set_source(cr, sheen);
  cairo_fill(cr);

  roundedRect(cr, 1.5, 1.5, kW - 3, kH - 3, kR);
  cairo_set_source(cr, goldGradient(0, kH));
  cairo_set_line_width(cr, 2.4);
  cairo_stroke(cr);
  roundedRect(cr, 7, 7, kW - 14, kH - 14, kR - 5);
  setColour(cr, pal::kGold, 0.35);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);

  // Diamonds at the ends, in the margins that do not stretch.
  for (double cx : {20.0, kW - 20}) {
    const double cy = kH / 2, r = 7;
    cairo_move_to(cr, cx, cy - r);
    cairo_line_to(cr, cx + r * 0.7, cy);
    cairo_line_to(cr, cx, cy + r);
    cairo_line_to(cr, cx - r * 0.7, cy);
    cairo_close_path(cr);
    fillGold(cr, cy - r, cy + r);
  }
  return img;
}

}  // namespace

void makeTheme(Output& out) {
  Atlas atlas;
  atlas.add("button-up-skin", buttonSkin(ButtonState::kUp));
  atlas.add("button-down-skin", buttonSkin(ButtonState::kDown));
  atlas.add("button-disabled-skin", buttonSkin(ButtonState::kDisabled));
  atlas.add("radio-uncheck-icon", radioIcon(RadioState::kUncheck));
  atlas.add("radio-selected-up-icon", radioIcon(RadioState::kSelectedUp));
  atlas.add("radio-selected-down-icon", radioIcon(RadioState::kSelectedDown));
  atlas.add("radio-selected-disabled-icon", radioIcon(RadioState::kSelectedDisabled));
  atlas.add("background-picklist-skin", picklistSkin());
  atlas.add("background-disabled-skin", fieldSkin(false));
  atlas.add("background-focused-skin", fieldSkin(true));
  atlas.add("vertical-scroll-bar-thumb-skin", scrollThumb(true));
  atlas.add("horizontal-scroll-bar-thumb-skin", scrollThumb(false));
  atlas.add("popup-title-skin", popupTitleSkin());
  const int f = static_cast<int>(kFrameSize), m = static_cast<int>(kFrameMargin);
  atlas.add("popup-frame-top", popupFramePiece(f, m, 0, 0));
  atlas.add("popup-frame-bottom", popupFramePiece(f, m, 0, kFrameSize - kFrameMargin));
  atlas.add("popup-frame-left", popupFramePiece(m, 8, 0, kFrameMargin + 8));
  atlas.add("popup-frame-right", popupFramePiece(m, 8, kFrameSize - kFrameMargin, kFrameMargin + 8));
  atlas.write(out, "theme/", "soravahorotheme");
}

}  // namespace artgen
