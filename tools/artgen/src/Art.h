// Motifs shared by several pictures: gold rings, medallions, chevrons, glyphs and the astrologer figures.
#pragma once

#include "Gfx.h"

namespace artgen {

// A gold ring stroked along a circle, lighter at the top.
void goldRing(cairo_t* cr, double cx, double cy, double r, double width);

// A dark indigo disc with a soft light from above.
void indigoDisc(cairo_t* cr, double cx, double cy, double r, double alpha = 1);

// A gold-rimmed indigo medallion: disc, double rim and a ring of small dots.
void medallion(cairo_t* cr, double cx, double cy, double r, Rgb inner = pal::kIndigo);

// Fills the current path with the gold gradient between y0 and y1 (the path is consumed).
void fillGold(cairo_t* cr, double y0, double y1);

// A chevron stroke (three points), gold with a dark edge.
void chevron(cairo_t* cr, double x0, double y0, double x1, double y1, double x2, double y2, double width);

// A small calendar glyph in a box of the given size, top-left at (x, y).
void calendarGlyph(cairo_t* cr, double x, double y, double size, Rgb ink);

// Soft radial glow painted with the given colour, falling off to nothing at radius r.
void radialGlow(cairo_t* cr, double cx, double cy, double r, Rgb colour, double alpha);

// A cluster of sparkles: four-pointed twinkles.
void sparkle(cairo_t* cr, double cx, double cy, double r, Rgb colour, double alpha);

// A tarot card standing on its bottom centre (cx, cy), turned by angle; emblem 0 star, 1 moon, 2 sun.
// The card is 26 x 42 at scale 1.
void tarotCard(cairo_t* cr, double cx, double cy, double angle, int emblem, double scale = 1);

// The three astrologers, 220 x 340 each: 1 hermit sage, 2 tarot reader, 3 scholar with an astrolabe.
Image makeAstrologer(int which);

}  // namespace artgen
