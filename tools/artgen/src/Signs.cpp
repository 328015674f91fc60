// The sign atlases iconsprite/nuksudsprite (twelve animals, Rat first) and iconsprite/daysprite (seven
// weekdays, Sunday first), each sign in three forms: icon (wheel), iconBig (wheel centre) and iconSelect
// (highlighted, also drawn with screen blending).
#include <string>

#include "Art.h"
#include "Generators.h"

namespace artgen {
namespace {

struct Sign {
  const char* glyph;  // Symbola pictograph or planet symbol
  const char* name;   // Thai name
  Rgb colour;         // medallion colour
  double glyphScale;  // some pictographs fill their box less well than others
};

// The animal pictographs of Symbola (U+1F400 block), drawn in gold.
const Sign kAnimals[12] = {
    {"🐀", "ชวด", pal::kIndigo, 1.0},   {"🐂", "ฉลู", pal::kIndigo, 1.0},    {"🐅", "ขาล", pal::kIndigo, 1.0},
    {"🐇", "เถาะ", pal::kIndigo, 0.92}, {"🐉", "มะโรง", pal::kIndigo, 0.9}, {"🐍", "มะเส็ง", pal::kIndigo, 0.9},
    {"🐎", "มะเมีย", pal::kIndigo, 1.0}, {"🐐", "มะแม", pal::kIndigo, 0.92}, {"🐒", "วอก", pal::kIndigo, 0.92},
    {"🐓", "ระกา", pal::kIndigo, 0.9},  {"🐕", "จอ", pal::kIndigo, 1.0},    {"🐖", "กุน", pal::kIndigo, 1.0},
};

// The weekdays in their traditional colours, with the symbol of each day's planet.
const Sign kDays[7] = {
    {"☉", "อาทิตย์", rgb(0xE0393E), 0.8},  {"☽", "จันทร์", rgb(0xF2C94C), 0.8},
    {"♂", "อังคาร", rgb(0xEE6FA5), 0.8},  {"☿", "พุธ", rgb(0x3FA45B), 0.8},
    {"♃", "พฤหัสบดี", rgb(0xF28C28), 0.8}, {"♀", "ศุกร์", rgb(0x5EC4F0), 0.8},
    {"♄", "เสาร์", rgb(0x8E4FC0), 0.8},
};

// The glyph filled and lightly stroked (Symbola's line drawings need a little weight at icon size).
void glyphPath(cairo_t* cr, const Sign& s, double cx, double cy, double size) {
  symbolPath(cr, s.glyph, cx, cy, size * s.glyphScale);
}

void fillGlyph(Image& img, const Sign& s, double cx, double cy, double size, double weight, bool bright,
               double glowAlpha) {
  if (glowAlpha > 0) {
    glow(
        img, [&](cairo_t* g) { glyphPath(g, s, cx, cy, size); }, bright ? pal::kGoldLight : pal::kGold,
        glowAlpha, size * 0.06);
  }
  Painter cr(img);
  // A dark under-stroke separates the glyph from busy backgrounds.
  glyphPath(cr, s, cx, cy + size * 0.012, size);
  setColour(cr, pal::kInk, bright ? 0.5 : 0.6);
  cairo_set_line_width(cr, weight * 2.4);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_stroke(cr);
  glyphPath(cr, s, cx, cy, size);
  Pattern g = Pattern::linear(0, cy - size / 2, 0, cy + size / 2);
  if (bright) {
    g.stop(0, rgb(0xFFFFFF)).stop(0.5, rgb(0xFFF3C8)).stop(1, pal::kGoldLight);
  } else {
    g.stop(0, rgb(0xFFF0C0)).stop(0.35, pal::kGoldLight).stop(0.75, pal::kGold).stop(1, rgb(0xC49A48));
  }
  cairo_set_source(cr, g);
  cairo_fill_preserve(cr);
  cairo_set_line_width(cr, weight);
  cairo_stroke(cr);
}

// The sign's Thai name on a small dark plaque with a gold edge.
void namePlaque(Image& img, const char* name, double cx, double top, double width, double height,
                bool bright) {
  {
    Painter cr(img);
    roundedRect(cr, cx - width / 2, top, width, height, height / 2);
    setColour(cr, bright ? rgb(0x3A2E10) : rgb(0x0C1336), bright ? 0.75 : 0.92);
    cairo_fill_preserve(cr);
    Pattern g = goldGradient(top, top + height);
    cairo_set_source(cr, g);
    cairo_set_line_width(cr, 1.3);
    cairo_stroke(cr);
  }
  Font f{kTextFamily, height * 0.72, true};
  {
    Painter cr(img);
    f = fitFont(cr, name, f, width - height * 0.7);
  }
  TextLook look;
  look.colour = bright ? rgb(0xFFF6DA) : pal::kGoldLight;
  // Thai marks above and below the line make ink centring uneven; centre on the x-height band instead.
  Painter cr(img);
  Text probe(cr, "ก", f);
  const Box xb = probe.ink();
  const double baseline = top + height / 2 + xb.h / 2 - 0.5;
  drawText(img, name, f, cx, baseline, Anchor::kCentre, look);
}

// Medallion with a coloured interior: indigo for the animals, the day's colour for the weekdays.
void signMedallion(cairo_t* cr, double cx, double cy, double r, const Sign& s, bool day) {
  if (day) {
    const Rgb inner = mix(s.colour, pal::kNightTop, 0.35);
    medallion(cr, cx, cy, r, inner);
    // A bright ring of the day's colour inside the rim.
    circlePath(cr, cx, cy, r * 0.74);
    setColour(cr, mix(s.colour, rgb(0xFFFFFF), 0.35), 0.9);
    cairo_set_line_width(cr, r * 0.035);
    cairo_stroke(cr);
  } else {
    medallion(cr, cx, cy, r, s.colour);
  }
}

Image icon(const Sign& s, bool day) {
  Image img(100, 100);
  {
    Painter cr(img);
    signMedallion(cr, 50, 44, 42, s, day);
  }
  fillGlyph(img, s, 50, day ? 42 : 41, day ? 54 : 56, 1.1, day, 0.35);
  namePlaque(img, s.name, 50, 75, day ? 70 : 60, 21, false);
  return img;
}

Image iconBig(const Sign& s, bool day) {
  Image img(110, 110);
  {
    Painter cr(img);
    if (day) {
      signMedallion(cr, 55, 55, 52, s, day);
    } else {
      // Dark glass over the glowing disc behind, so that the gold animal reads clearly.
      Pattern g = Pattern::radial(55, 55, 10, 52);
      g.stop(0, rgb(0x0C1336), 0.55).stop(0.85, rgb(0x0C1336), 0.35).stop(1, rgb(0x0C1336), 0);
      cairo_set_source(cr, g);
      cairo_paint(cr);
      goldRing(cr, 55, 55, 51, 2.2);
      circlePath(cr, 55, 55, 46);
      setColour(cr, pal::kGold, 0.5);
      cairo_set_line_width(cr, 0.8);
      cairo_stroke(cr);
    }
  }
  if (day) {
    fillGlyph(img, s, 55, 46, 52, 1.2, true, 0.4);
    namePlaque(img, s.name, 55, 78, 76, 20, false);
  } else {
    fillGlyph(img, s, 55, 55, 78, 1.3, false, 0.5);
  }
  return img;
}

Image iconSelect(const Sign& s, bool day) {
  Image img(100, 100);
  {
    Painter cr(img);
    // The halo: a bright band around a slightly smaller medallion (this form is also drawn with screen
    // blending, so the halo has to carry the highlight on its own).
    Pattern halo = Pattern::radial(50, 44, 0, 50);
    const Rgb hc = day ? mix(s.colour, pal::kGoldLight, 0.45) : pal::kGoldLight;
    halo.stop(0, hc, 1).stop(0.72, hc, 1).stop(0.82, hc, 0.8).stop(0.91, hc, 0.4).stop(1, hc, 0);
    cairo_set_source(cr, halo);
    circlePath(cr, 50, 44, 50);
    cairo_fill(cr);
    const Rgb inner = day ? mix(s.colour, pal::kNightTop, 0.2) : rgb(0x24358A);
    circlePath(cr, 50, 43, 34);
    Pattern disc = Pattern::radial(50, 30, 4, 50, 43, 34);
    disc.stop(0, mix(inner, rgb(0xFFFFFF), 0.25)).stop(1, mix(inner, rgb(0x000000), 0.45));
    cairo_set_source(cr, disc);
    cairo_fill(cr);
    goldRing(cr, 50, 43, 35, 2.8);
  }
  fillGlyph(img, s, 50, day ? 41 : 42, day ? 46 : 50, 1.1, true, 0.8);
  namePlaque(img, s.name, 50, 76, day ? 70 : 60, 21, true);
  screenReady(img);
  return img;
}

void makeSet(Output& out, const Sign* signs, int count, bool day, const std::string& base) {
  Atlas atlas;
  for (int i = 0; i < count; ++i) atlas.add("icon" + std::to_string(i), icon(signs[i], day));
  for (int i = 0; i < count; ++i) atlas.add("iconBig" + std::to_string(i), iconBig(signs[i], day));
  for (int i = 0; i < count; ++i) atlas.add("iconSelect" + std::to_string(i), iconSelect(signs[i], day));
  atlas.write(out, "iconsprite/", base);
}

}  // namespace

void makeSigns(Output& out) {
  makeSet(out, kAnimals, 12, false, "nuksudsprite");
  makeSet(out, kDays, 7, true, "daysprite");
}

}  // namespace artgen
