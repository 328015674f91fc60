// The date and time pickers' panel: a night-blue card with a gold border, a band marking the middle
// row of the columns, and a darker action strip at the bottom. The app lays the title, the columns and
// the strip's labels over it at fixed places (title 0..90, middle row 217..272, strip from 399).

#include "Art.h"
#include "Generators.h"
#include "Gfx.h"

namespace artgen {

Image pickerPanel() {
  constexpr double kW = 480, kH = 489, kR = 22;
  constexpr double kMiddleTop = 217, kRow = 55, kStripTop = 399;
  Image img(static_cast<int>(kW), static_cast<int>(kH));
  Painter cr(img);

  roundedRect(cr, 1, 1, kW - 2, kH - 2, kR);
  Pattern fill = Pattern::linear(0, 0, kW * 0.25, kH);
  fill.stop(0, rgb(0x24347E)).stop(0.55, rgb(0x141E56)).stop(1, rgb(0x0C1440));
  cairo_set_source(cr, fill);
  cairo_fill(cr);

  // A soft sheen behind the title.
  roundedRect(cr, 4, 4, kW - 8, 120, kR - 3);
  Pattern sheen = Pattern::linear(0, 4, 0, 124);
  sheen.stop(0, rgb(0xA9BBFF), 0.16).stop(1, rgb(0xA9BBFF), 0);
  cairo_set_source(cr, sheen);
  cairo_fill(cr);

  // The band of the selected row, fading out towards the sides.
  Pattern band = Pattern::linear(20, 0, kW - 20, 0);
  band.stop(0, pal::kGoldLight, 0)
      .stop(0.2, pal::kGoldLight, 0.10)
      .stop(0.8, pal::kGoldLight, 0.10)
      .stop(1, pal::kGoldLight, 0);
  cairo_rectangle(cr, 20, kMiddleTop, kW - 40, kRow);
  cairo_set_source(cr, band);
  cairo_fill(cr);

  // The action strip: darker, with the lower corners of the card.
  cairo_save(cr);
  roundedRect(cr, 1, 1, kW - 2, kH - 2, kR);
  cairo_clip(cr);
  cairo_rectangle(cr, 0, kStripTop, kW, kH - kStripTop);
  Pattern strip = Pattern::linear(0, kStripTop, 0, kH);
  strip.stop(0, rgb(0x0A0F30), 0.95).stop(1, rgb(0x060A22), 0.98);
  cairo_set_source(cr, strip);
  cairo_fill(cr);
  cairo_restore(cr);

  // Gold border and a fine inner line.
  roundedRect(cr, 1.5, 1.5, kW - 3, kH - 3, kR);
  cairo_set_source(cr, goldGradient(0, kH));
  cairo_set_line_width(cr, 2.4);
  cairo_stroke(cr);
  roundedRect(cr, 7, 7, kW - 14, kH - 14, kR - 5);
  setColour(cr, pal::kGold, 0.30);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);

  // Sparkles at the title's ends.
  sparkle(cr, 60, 45, 9, pal::kGoldLight, 0.8);
  sparkle(cr, kW - 60, 45, 9, pal::kGoldLight, 0.8);
  return img;
}

}  // namespace artgen
