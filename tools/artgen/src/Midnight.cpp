// The night background: sky, clouds, two star layers and the town skyline.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "Generators.h"
#include "Noise.h"

namespace artgen {
namespace {

constexpr double kPi = std::numbers::pi;

double smoothstep(double e0, double e1, double x) {
  const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
  return t * t * (3 - 2 * t);
}

uint32_t packPremultiplied(Rgb c, double a) {
  a = std::clamp(a, 0.0, 1.0);
  auto ch = [&](double v) { return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * a * 255)); };
  return (static_cast<uint32_t>(std::lround(a * 255)) << 24) | (ch(c.r) << 16) | (ch(c.g) << 8) | ch(c.b);
}

// Sky position of the moon; the star layers keep clear of it.
constexpr double kMoonX = 118, kMoonY = 128, kMoonR = 46;

// ---------------------------------------------------------------------------------------------------------
// Sky

void paintMilkyWay(Image& sky) {
  // Computed at half resolution: the band is soft, and the scale-up keeps it so.
  const int w = sky.width() / 2, h = sky.height() / 2;
  Image band(w, h);
  const Noise warp(11), cloud(12), dust(13), tint(14), fine(15);
  // The band runs from low on the left to high on the right.
  const double x0 = -100, y0 = 1120, x1 = 1540, y1 = 40;
  const double len = std::hypot(x1 - x0, y1 - y0);
  const double nx = -(y1 - y0) / len, ny = (x1 - x0) / len;  // unit normal
  band.beginPixels();
  for (int v = 0; v < h; ++v) {
    uint32_t* row = band.row(v);
    for (int u = 0; u < w; ++u) {
      const double x = u * 2.0, y = v * 2.0;
      const double dist = (x - x0) * nx + (y - y0) * ny;
      const double along = ((x - x0) * (x1 - x0) + (y - y0) * (y1 - y0)) / len;
      const double width = 150 + 70 * warp.value(along / 300, 3.7);
      const double env = std::exp(-(dist * dist) / (width * width));
      if (env < 0.01) {
        row[u] = 0;
        continue;
      }
      const double qx = warp.fbm(x / 420 + 3.1, y / 420, 3), qy = warp.fbm(x / 420, y / 420 + 8.3, 3);
      const double n = cloud.fbm(x / 230 + 1.6 * qx, y / 230 + 1.6 * qy, 5);
      double b = env * smoothstep(0.30, 0.80, n);
      // A dark lane of dust along the middle of the band.
      const double laneD = (dist - 25) / 38;
      const double lane = std::exp(-laneD * laneD) * smoothstep(0.35, 0.65, dust.fbm(x / 130, y / 130, 4));
      b *= 1 - 0.75 * lane;
      // Fine mottling, like unresolved star clouds.
      b *= 0.5 + 0.7 * fine.fbm(x / 38, y / 38, 3);
      // A brighter core in the middle of the sky's width.
      const double core = std::exp(-std::pow((along - 980) / 420, 2)) * env;
      const Rgb c =
          mix(mix(rgb(0x6C7CC6), rgb(0xB9A2DE), tint.fbm(x / 520, y / 520, 2)), rgb(0xF0DDBE), 0.45 * core);
      row[u] = packPremultiplied(c, b * (0.24 + 0.14 * core));
    }
  }
  band.endPixels();
  Painter cr(sky);
  cairo_scale(cr, 2, 2);
  cairo_set_source_surface(cr, band.surface(), 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
  cairo_paint(cr);
}

void paintMoon(Image& sky) {
  const double cx = kMoonX, cy = kMoonY, r = kMoonR;
  {
    Painter cr(sky);
    // Wide halo, then a tighter one.
    Pattern halo = Pattern::radial(cx, cy, r * 0.8, r * 9);
    halo.stop(0, rgb(0x9FB0E8), 0.30).stop(0.25, rgb(0x7F92D6), 0.12).stop(1, rgb(0x5A6CB8), 0);
    cairo_set_source(cr, halo);
    cairo_paint(cr);
    Pattern inner = Pattern::radial(cx, cy, r, r * 2.2);
    inner.stop(0, rgb(0xFFF1CF), 0.45).stop(1, rgb(0xFFF1CF), 0);
    cairo_set_source(cr, inner);
    cairo_paint(cr);
  }
  // The disc with soft maria and limb darkening, drawn pixel by pixel.
  const Noise maria(21), grain(22);
  sky.beginPixels();
  for (int y = static_cast<int>(cy - r - 2); y <= static_cast<int>(cy + r + 2); ++y) {
    uint32_t* row = sky.row(y);
    for (int x = static_cast<int>(cx - r - 2); x <= static_cast<int>(cx + r + 2); ++x) {
      // 4x4 supersampled coverage for a clean edge.
      double cover = 0;
      for (int s = 0; s < 16; ++s) {
        const double sx = x + (s % 4 + 0.5) / 4, sy = y + (s / 4 + 0.5) / 4;
        if (std::hypot(sx - cx, sy - cy) <= r) cover += 1.0 / 16;
      }
      if (cover <= 0) continue;
      const double dx = (x + 0.5 - cx) / r, dy = (y + 0.5 - cy) / r;
      const double d = std::min(1.0, std::hypot(dx, dy));
      const double limb = 0.80 + 0.20 * std::sqrt(1 - d * d);
      const double m = smoothstep(0.52, 0.78, maria.fbm(dx * 1.6 + 4, dy * 1.6 + 2, 4));
      const double g = grain.fbm(dx * 9, dy * 9, 2);
      Rgb c = mix(rgb(0xFFF8E6), rgb(0xE9D7A8), 0.35 * d * d);
      c = mix(c, rgb(0xC9B98E), 0.55 * m);
      c = mix(c, rgb(0xD8CBA6), 0.18 * g);
      c = {c.r * limb, c.g * limb, c.b * limb};
      const uint32_t p = row[x];
      const Rgb under{((p >> 16) & 0xFF) / 255.0, ((p >> 8) & 0xFF) / 255.0, (p & 0xFF) / 255.0};
      row[x] = packPremultiplied(mix(under, c, cover), 1);
    }
  }
  sky.endPixels();
}

void dither(Image& img, uint64_t seed) {
  // Breaks up banding of the slow gradients (one level of 255 at most).
  Rng rng(seed);
  img.beginPixels();
  for (int y = 0; y < img.height(); ++y) {
    uint32_t* row = img.row(y);
    for (int x = 0; x < img.width(); ++x) {
      const uint32_t p = row[x];
      if ((p >> 24) != 255) continue;
      const uint64_t bits = rng.next();
      auto ch = [&](int shift, int k) {
        int v = static_cast<int>((p >> shift) & 0xFF) + static_cast<int>((bits >> (k * 8)) % 3) - 1;
        return static_cast<uint32_t>(std::clamp(v, 0, 255)) << shift;
      };
      row[x] = 0xFF000000u | ch(16, 0) | ch(8, 1) | ch(0, 2);
    }
  }
  img.endPixels();
}

Image makeSky() {
  Image sky(1440, 1280);
  {
    Painter cr(sky);
    Pattern g = Pattern::linear(0, 0, 0, 1280);
    g.stop(0, rgb(0x070C24))
        .stop(0.30, rgb(0x0B1330))
        .stop(0.58, rgb(0x132057))
        .stop(0.82, rgb(0x1E2E6B))
        .stop(1, rgb(0x2A3B7E));
    cairo_set_source(cr, g);
    cairo_paint(cr);
    // Faint violet and warm glow low over the town.
    cairo_save(cr);
    cairo_translate(cr, 760, 1230);
    cairo_scale(cr, 1, 0.32);
    Pattern h = Pattern::radial(0, 0, 0, 1100);
    h.stop(0, rgb(0x5B4C8E), 0.55).stop(0.5, rgb(0x3A3C80), 0.25).stop(1, rgb(0x2A3B7E), 0);
    cairo_set_source(cr, h);
    cairo_paint(cr);
    cairo_restore(cr);
  }
  paintMilkyWay(sky);
  paintMoon(sky);
  {
    // Gentle vignette at the top corners.
    Painter cr(sky);
    Pattern v = Pattern::linear(0, 0, 0, 420);
    v.stop(0, rgb(0x03061A), 0.45).stop(1, rgb(0x03061A), 0);
    cairo_set_source(cr, v);
    cairo_paint(cr);
  }
  // Kept at half size each way and drawn at 2x: its gradients and haze lose nothing to the eye, and it
  // costs the GPU a quarter of the pixels to keep and fill. Dithered after the shrink, which would
  // average the dither away.
  Image half(sky.width() / 2, sky.height() / 2);
  {
    Painter cr(half);
    cairo_scale(cr, 0.5, 0.5);
    cairo_set_source_surface(cr, sky.surface(), 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
  }
  dither(half, 0x5151);
  return half;
}

// ---------------------------------------------------------------------------------------------------------
// Clouds: one long band of wisps, periodic across its width.

Image makeClouds() {
  const int W = 1440, H = 420;
  const int w = W / 2, h = H / 2;
  Image small(w, h);
  const Noise n1(31), n2(32), n3(33);
  constexpr int kCells = 5;  // lattice cells across the width at the lowest octave
  small.beginPixels();
  for (int v = 0; v < h; ++v) {
    uint32_t* row = small.row(v);
    const double y = v * 2.0;
    for (int u = 0; u < w; ++u) {
      const double fx = double(u) / w * kCells;  // periodic coordinate
      const double fy = y / 95;
      // Domain warp along x only keeps the period intact.
      const double warp = n3.fbm(fx * 2, fy * 0.8 + 11, 3, kCells * 2) - 0.5;
      const double base = n1.fbm(fx + warp * 0.6, fy * 1.0, 6, kCells);
      const double streak = n2.fbm(fx * 3, fy * 3.2, 4, kCells * 3);
      // Two soft bands, one high and thin, one lower and fuller.
      const double b1 = std::exp(-std::pow((y - 120 - 40 * (warp)) / 55, 2));
      const double b2 = std::exp(-std::pow((y - 270 + 50 * warp) / 80, 2));
      const double env = std::max(0.75 * b1, b2);
      double a = smoothstep(0.42, 0.78, base * 0.75 + streak * 0.25) * env;
      a *= smoothstep(0, 30, y) * smoothstep(H, H - 40, y);
      const Rgb c = mix(rgb(0x7D93D6), rgb(0xD9E2FF), std::clamp(a * 1.3, 0.0, 1.0));
      row[u] = packPremultiplied(c, a * 0.55);
    }
  }
  small.endPixels();
  // Nothing finer than half the laid-out size: stored at that, and drawn twice as large.
  return small;
}

// ---------------------------------------------------------------------------------------------------------
// Stars: tiles of 480 x 864 laid side by side at 0.75, so each star is also drawn across the side seams.
// Stored at the size they are shown (360 x 648), drawn in the tile's own coordinates.

struct StarLook {
  double core;   // radius of the bright core
  double halo;   // radius of the soft glow
  double cross;  // length of the diffraction cross, 0 for none
  double alpha;
  Rgb colour;
};

void drawStarAt(cairo_t* cr, double x, double y, const StarLook& s) {
  if (s.halo > 0) {
    Pattern g = Pattern::radial(x, y, 0, s.halo);
    g.stop(0, s.colour, 0.55 * s.alpha).stop(0.3, s.colour, 0.18 * s.alpha).stop(1, s.colour, 0);
    cairo_set_source(cr, g);
    circlePath(cr, x, y, s.halo);
    cairo_fill(cr);
  }
  if (s.cross > 0) {
    for (int k = 0; k < 2; ++k) {
      const bool horizontal = k == 0;
      Pattern g = horizontal ? Pattern::linear(x - s.cross, y, x + s.cross, y)
                             : Pattern::linear(x, y - s.cross, x, y + s.cross);
      g.stop(0, s.colour, 0).stop(0.5, s.colour, 0.85 * s.alpha).stop(1, s.colour, 0);
      cairo_set_source(cr, g);
      const double t = std::max(0.6, s.core * 0.45);
      if (horizontal) {
        cairo_rectangle(cr, x - s.cross, y - t / 2, 2 * s.cross, t);
      } else {
        cairo_rectangle(cr, x - t / 2, y - s.cross, t, 2 * s.cross);
      }
      cairo_fill(cr);
    }
  }
  Pattern c = Pattern::radial(x, y, 0, s.core * 1.6);
  c.stop(0, rgb(0xFFFFFF), s.alpha).stop(0.45, s.colour, 0.9 * s.alpha).stop(1, s.colour, 0);
  cairo_set_source(cr, c);
  circlePath(cr, x, y, s.core * 1.6);
  cairo_fill(cr);
}

Rgb starColour(Rng& rng) {
  const double k = rng.uniform();
  if (k < 0.55) return rgb(0xF4F7FF);
  if (k < 0.82) return rgb(0xBFD2FF);
  return rgb(0xFFE3A6);
}

// Stars thin out towards the bottom of the tile (the layer ends at 648 on the stage) and keep off the moon.
bool starAllowed(Rng& rng, double x, double y, double tileW) {
  const double keep = 1 - smoothstep(560, 840, y);
  if (rng.uniform() > keep) return false;
  // The moon sits at kMoonX on the sky; the four tiles repeat every 360 stage points.
  const double mx = std::fmod(kMoonX, tileW * 0.75) / 0.75, my = kMoonY / 0.75;
  return std::hypot(x - mx, y - my) > kMoonR / 0.75 + 26;
}

constexpr double kStarShown = 0.75;

Image makeStars(bool big) {
  const int W = 480, H = 864;
  Image img(static_cast<int>(W * kStarShown), static_cast<int>(H * kStarShown));
  Painter cr(img);
  cairo_scale(cr, kStarShown, kStarShown);
  Rng rng(big ? 0xB16 : 0x5A11);
  const int count = big ? 46 : 520;
  for (int i = 0; i < count; ++i) {
    const double x = rng.uniform() * W, y = rng.uniform() * H;
    StarLook s{};
    s.colour = starColour(rng);
    if (big) {
      s.core = rng.range(1.4, 2.6);
      s.halo = rng.range(7, 16);
      s.cross = rng.uniform() < 0.35 ? rng.range(9, 20) : 0;
      s.alpha = rng.range(0.7, 1.0);
    } else {
      const double m = rng.uniform();
      s.core = 0.7 + 1.0 * m * m;
      s.halo = m > 0.8 ? s.core * 3.5 : 0;
      s.cross = 0;
      s.alpha = rng.range(0.35, 1.0);
    }
    if (!starAllowed(rng, x, y, W)) continue;
    for (int copy = -1; copy <= 1; ++copy) drawStarAt(cr, x + copy * W, y, s);
  }
  return img;
}

// ---------------------------------------------------------------------------------------------------------
// Town: silhouettes of a Thai town at night, 2880 x 416; ground at the bottom. The town slides by a whole
// stage width per page (the scene's step plus its own), so four pages need four stage widths of it.

constexpr double kTownH = 416;
constexpr double kTownW = 2880;
// The landmarks were laid out for a 1800-point town; they spread over the wider one.
constexpr double kSx = kTownW / 1800.0;
constexpr double kGround = 392;  // top of the ground strip

// A small hooked eave end (hang hong), curling up and outwards.
void hangHong(cairo_t* cr, double x, double y, double size, double dir) {
  cairo_move_to(cr, x - dir * size * 0.2, y - size * 0.1);
  cairo_curve_to(cr, x + dir * size * 0.4, y + size * 0.15, x + dir * size * 0.9, y, x + dir * size * 0.85,
                 y - size * 0.85);
  cairo_curve_to(cr, x + dir * size * 0.65, y - size * 0.35, x + dir * size * 0.3, y - size * 0.2,
                 x - dir * size * 0.1, y - size * 0.45);
  cairo_close_path(cr);
}

struct Window {
  double x, y, w, h;
  bool arched;
};

// One steep gable seen from the front: slightly concave bargeboards with a saw-tooth edge (bai raka), a chofa
// at the apex and hang hong at the lower ends.
void gable(cairo_t* cr, double cx, double apexY, double footY, double half) {
  const double rise = footY - apexY;
  cairo_move_to(cr, cx - half, footY);
  cairo_curve_to(cr, cx - half * 0.62, footY - rise * 0.30, cx - half * 0.22, apexY + rise * 0.25, cx, apexY);
  cairo_curve_to(cr, cx + half * 0.22, apexY + rise * 0.25, cx + half * 0.62, footY - rise * 0.30, cx + half,
                 footY);
  cairo_close_path(cr);
  cairo_fill(cr);
  // Saw-tooth along both boards.
  const int teeth = static_cast<int>(rise / 9);
  for (int side = -1; side <= 1; side += 2) {
    for (int i = 1; i < teeth; ++i) {
      const double t = double(i) / teeth;
      const double x = cx + side * half * (0.05 + 0.95 * std::pow(t, 1.25));
      const double y = apexY + rise * t;
      cairo_move_to(cr, x - side * 2, y - 3);
      cairo_line_to(cr, x + side * 3.5, y - 4.5);
      cairo_line_to(cr, x + side * 1.5, y + 2);
      cairo_close_path(cr);
    }
  }
  cairo_fill(cr);
  // Chofa: a slender neck rising from the apex and curling forward like a bird's head.
  const double c = rise * 0.24;
  cairo_move_to(cr, cx - 2.5, apexY + 4);
  cairo_curve_to(cr, cx - 3, apexY - c * 0.5, cx - 1, apexY - c * 0.85, cx + c * 0.28, apexY - c);
  cairo_curve_to(cr, cx + c * 0.18, apexY - c * 0.78, cx + 3, apexY - c * 0.5, cx + 2.5, apexY + 4);
  cairo_close_path(cr);
  cairo_fill(cr);
  hangHong(cr, cx - half, footY, rise * 0.16, -1);
  hangHong(cr, cx + half, footY, rise * 0.16, 1);
  cairo_fill(cr);
}

// A temple hall (ubosot) from the front: two stacked gables over lower side roofs, on a platform.
void temple(cairo_t* cr, double cx, double width, double height, std::vector<Window>& windows, bool lit) {
  const double base = kGround;
  cairo_rectangle(cr, cx - width * 0.62, base - 12, width * 1.24, 12);
  cairo_rectangle(cr, cx - width * 0.70, base - 5, width * 1.40, 5);
  cairo_fill(cr);
  // Walls.
  const double wingEave = base - height * 0.36, wingTop = base - height * 0.50;
  cairo_rectangle(cr, cx - width * 0.48, wingEave, width * 0.96, base - wingEave);
  cairo_fill(cr);
  // Side roofs (two tiers each side).
  for (int side = -1; side <= 1; side += 2) {
    const double outer = cx + side * width * 0.64, inner = cx + side * width * 0.30;
    cairo_move_to(cr, outer, wingEave);
    cairo_line_to(cr, inner, wingTop);
    cairo_line_to(cr, inner, wingEave + 6);
    cairo_close_path(cr);
    cairo_fill(cr);
    hangHong(cr, outer, wingEave, height * 0.07, side);
    cairo_fill(cr);
    const double outer2 = cx + side * width * 0.52;
    cairo_move_to(cr, outer2, wingTop + 4);
    cairo_line_to(cr, inner, wingTop - height * 0.08);
    cairo_line_to(cr, inner, wingTop + 8);
    cairo_close_path(cr);
    cairo_fill(cr);
  }
  // Rear (upper) gable, then the front gable a tier lower.
  gable(cr, cx, base - height, base - height * 0.46, width * 0.40);
  gable(cr, cx, base - height * 0.80, base - height * 0.33, width * 0.46);
  if (lit) {
    const int k = std::max(3, static_cast<int>(width / 40));
    for (int i = 0; i < k; ++i) {
      const double wx = cx - width * 0.36 + (width * 0.72) * (i + 0.5) / k;
      const bool door = i == k / 2;
      windows.push_back(
          {wx - (door ? 6 : 4), base - 12 - (door ? 40 : 52), door ? 12.0 : 8.0, door ? 40.0 : 22.0, true});
    }
  }
}

// A bell-shaped chedi on a stepped base, with the rings and the spire.
void chedi(cairo_t* cr, double cx, double height) {
  const double base = kGround;
  const double s = height / 330.0;
  // Stepped square base.
  const double steps[][2] = {{120, 16}, {100, 14}, {82, 12}};
  double y = base;
  for (const auto& st : steps) {
    cairo_rectangle(cr, cx - st[0] * s, y - st[1] * s, 2 * st[0] * s, st[1] * s);
    y -= st[1] * s;
  }
  // Round moulded rings below the bell.
  const double rings[][2] = {{70, 10}, {62, 9}, {55, 8}};
  for (const auto& r : rings) {
    cairo_rectangle(cr, cx - r[0] * s, y - r[1] * s, 2 * r[0] * s, r[1] * s);
    y -= r[1] * s;
  }
  cairo_fill(cr);
  // The bell.
  const double bw = 58 * s, bh = 78 * s;
  cairo_move_to(cr, cx - bw, y);
  cairo_curve_to(cr, cx - bw, y - bh * 0.55, cx - bw * 0.55, y - bh * 0.95, cx - bw * 0.25, y - bh);
  cairo_line_to(cr, cx + bw * 0.25, y - bh);
  cairo_curve_to(cr, cx + bw * 0.55, y - bh * 0.95, cx + bw, y - bh * 0.55, cx + bw, y);
  cairo_close_path(cr);
  cairo_fill(cr);
  y -= bh;
  // Harmika.
  cairo_rectangle(cr, cx - 18 * s, y - 14 * s, 36 * s, 14 * s);
  cairo_fill(cr);
  y -= 14 * s;
  // Stacked rings (plong chanai) tapering into the spire.
  const int nr = 9;
  double rw = 15 * s;
  for (int i = 0; i < nr; ++i) {
    const double rh = 7 * s;
    roundedRect(cr, cx - rw, y - rh, 2 * rw, rh + 0.5, rh * 0.45);
    y -= rh * 0.92;
    rw *= 0.88;
  }
  cairo_fill(cr);
  cairo_move_to(cr, cx - rw, y + 1);
  cairo_line_to(cr, cx - 1.2 * s, y - 70 * s);
  cairo_line_to(cr, cx, y - 92 * s);
  cairo_line_to(cr, cx + 1.2 * s, y - 70 * s);
  cairo_line_to(cr, cx + rw, y + 1);
  cairo_close_path(cr);
  cairo_fill(cr);
  circlePath(cr, cx, y - 58 * s, 3.2 * s);
  cairo_fill(cr);
}

// A coconut palm: a leaning, ringed trunk and a crown of drooping, feathered fronds.
void palm(cairo_t* cr, double x, double height, double lean, Rng& rng) {
  const double base = kGround;
  const double topX = x + lean, topY = base - height;
  cairo_move_to(cr, x - 6.5, base);
  cairo_curve_to(cr, x - 6, base - height * 0.4, topX - lean * 0.25 - 4, topY + height * 0.3, topX - 2.5,
                 topY);
  cairo_line_to(cr, topX + 2.5, topY);
  cairo_curve_to(cr, topX - lean * 0.25 + 4, topY + height * 0.3, x + 6, base - height * 0.4, x + 6.5, base);
  cairo_close_path(cr);
  cairo_fill(cr);
  const int fronds = 11;
  for (int f = 0; f < fronds; ++f) {
    // Fronds fan over the top and both sides; the side ones droop most.
    const double a = -kPi * 1.08 + kPi * 1.16 * f / (fronds - 1) + rng.range(-0.08, 0.08);
    const double len = height * rng.range(0.30, 0.40);
    const double side = std::cos(a) >= 0 ? 1 : -1;
    const double droop = len * (0.25 + 0.55 * std::pow(std::abs(std::cos(a)), 1.5));
    const double ex = topX + std::cos(a) * len, ey = topY + std::sin(a) * len * 0.7 + droop;
    const double mx = topX + std::cos(a) * len * 0.55, my = topY + std::sin(a) * len * 0.75 - len * 0.05;
    auto at = [&](double t, double& px, double& py) {
      const double u = 1 - t;
      px = u * u * topX + 2 * u * t * mx + t * t * ex;
      py = u * u * topY + 2 * u * t * my + t * t * ey;
    };
    // Blade: the rib on one edge, leaflets hanging below it with a ragged edge.
    const int n = 18;
    cairo_move_to(cr, topX, topY);
    for (int i = 1; i <= n; ++i) {
      double px, py;
      at(double(i) / n, px, py);
      cairo_line_to(cr, px, py - 1.2);
    }
    for (int i = n; i >= 1; --i) {
      const double t = double(i) / n;
      double px, py;
      at(t, px, py);
      const double w = len * 0.16 * std::sin(kPi * std::min(1.0, t * 1.15)) * ((i % 2) ? 1.0 : 0.45);
      cairo_line_to(cr, px + side * w * 0.35, py + w);
    }
    cairo_close_path(cr);
    cairo_fill(cr);
  }
  for (int c = 0; c < 3; ++c) {
    circlePath(cr, topX - 4.5 + c * 4.5, topY + 6 + (c % 2) * 3, 3.4);
    cairo_fill(cr);
  }
}

// A broad tree made of overlapping discs.
void tree(cairo_t* cr, double x, double height, double width, Rng& rng) {
  const double base = kGround;
  cairo_rectangle(cr, x - 3, base - height * 0.45, 6, height * 0.45);
  cairo_fill(cr);
  for (int i = 0; i < 14; ++i) {
    const double a = rng.range(0, 2 * kPi), d = rng.range(0, 1);
    const double px = x + std::cos(a) * width * 0.38 * d;
    const double py = base - height * 0.62 + std::sin(a) * height * 0.28 * d;
    circlePath(cr, px, py, rng.range(0.16, 0.26) * width);
    cairo_fill(cr);
  }
}

// A Thai house on stilts with a steep gable roof; windows may glow.
void stiltHouse(cairo_t* cr, double cx, double w, double h, std::vector<Window>& windows, int lit) {
  const double base = kGround;
  const double floorY = base - h * 0.32;
  for (int i = 0; i < 4; ++i)
    cairo_rectangle(cr, cx - w / 2 + 2 + i * (w - 6) / 3, floorY, 3.5, base - floorY);
  cairo_rectangle(cr, cx - w / 2, floorY - h * 0.38, w, h * 0.38 + 3);
  cairo_fill(cr);
  // Roof with flared, curving gable ends.
  const double eave = floorY - h * 0.36, top = base - h;
  cairo_move_to(cr, cx - w * 0.68, eave + 2);
  cairo_curve_to(cr, cx - w * 0.45, eave - 4, cx - w * 0.12, top + (eave - top) * 0.3, cx, top);
  cairo_curve_to(cr, cx + w * 0.12, top + (eave - top) * 0.3, cx + w * 0.45, eave - 4, cx + w * 0.68,
                 eave + 2);
  cairo_close_path(cr);
  cairo_fill(cr);
  // Ngao hooks at the gable's top.
  cairo_move_to(cr, cx - 2, top + 2);
  cairo_curve_to(cr, cx - 4, top - 6, cx - 8, top - 10, cx - 12, top - 10);
  cairo_curve_to(cr, cx - 7, top - 6, cx - 4, top - 2, cx + 2, top + 4);
  cairo_move_to(cr, cx + 2, top + 2);
  cairo_curve_to(cr, cx + 4, top - 6, cx + 8, top - 10, cx + 12, top - 10);
  cairo_curve_to(cr, cx + 7, top - 6, cx + 4, top - 2, cx - 2, top + 4);
  cairo_fill(cr);
  for (int i = 0; i < lit; ++i) {
    windows.push_back({cx - w * 0.30 + i * w * 0.34, floorY - h * 0.30, 7, 9, false});
  }
}

// A simple shophouse block: flat roof, rows of windows.
void block(cairo_t* cr, double x, double w, double h, std::vector<Window>& windows, Rng& rng, int maxLit) {
  const double base = kGround;
  cairo_rectangle(cr, x, base - h, w, h);
  cairo_rectangle(cr, x - 2, base - h - 3, w + 4, 4);
  cairo_fill(cr);
  int lit = 0;
  windows.push_back({x + w * 0.5 - 3, base - h + 14, 6, 9, false});
  ++lit;
  for (double wy = base - h + 36; wy < base - 20 && lit < maxLit; wy += 22) {
    for (double wx = x + 7; wx < x + w - 10 && lit < maxLit; wx += 16) {
      if (rng.uniform() < 0.18) {
        windows.push_back({wx, wy, 6, 9, false});
        ++lit;
      }
    }
  }
}

// The far layer: low hills and a distant skyline in a lighter, hazier blue.
// The town ends on the right at a river bank: the land sinks to the picture's bottom edge, so that when the
// town slides past its end the skyline closes on open water instead of a cut.
constexpr double kBankStart = kTownW - 140;
double bankDrop(double x, double y) {
  if (x <= kBankStart) return y;
  const double t = std::min(1.0, (x - kBankStart) / (kTownW - kBankStart));
  return y + (kTownH - y) * t * t * (3 - 2 * t);
}

void farLayer(cairo_t* cr, Rng& rng) {
  cairo_move_to(cr, 0, kTownH);
  for (int x = 0; x <= static_cast<int>(kTownW); x += 10) {
    const double y = 318 + 22 * std::sin(x / 260.0) + 14 * std::sin(x / 97.0 + 1.3) + 6 * std::sin(x / 31.0);
    cairo_line_to(cr, x, bankDrop(x, y));
  }
  cairo_line_to(cr, kTownW, kTownH);
  cairo_close_path(cr);
  cairo_fill(cr);
  // Distant roofs and towers.
  for (double x = 20; x < kBankStart - 60; x += rng.range(28, 70)) {
    const double w = rng.range(18, 46), h = rng.range(30, 80);
    if (rng.uniform() < 0.5) {
      cairo_rectangle(cr, x, kGround - h, w, h + 30);
    } else {
      cairo_move_to(cr, x - 4, kGround - h * 0.6);
      cairo_line_to(cr, x + w / 2, kGround - h);
      cairo_line_to(cr, x + w + 4, kGround - h * 0.6);
      cairo_line_to(cr, x + w + 4, kGround + 30);
      cairo_line_to(cr, x - 4, kGround + 30);
      cairo_close_path(cr);
    }
    cairo_fill(cr);
  }
  // A far prang, thin and tall.
  const double px = 1040 * kSx;
  cairo_move_to(cr, px - 22, kGround);
  cairo_curve_to(cr, px - 20, kGround - 80, px - 10, kGround - 150, px - 2, kGround - 190);
  cairo_line_to(cr, px, kGround - 215);
  cairo_line_to(cr, px + 2, kGround - 190);
  cairo_curve_to(cr, px + 10, kGround - 150, px + 20, kGround - 80, px + 22, kGround);
  cairo_close_path(cr);
  cairo_fill(cr);
}

Image makeTown() {
  const int W = static_cast<int>(kTownW), H = static_cast<int>(kTownH);
  Rng rng(0x70E1);
  std::vector<Window> windows;

  // Far layer on its own, hazy.
  Image far(W, H);
  {
    Painter cr(far);
    setColour(cr, rgb(0x1A2660));
    farLayer(cr, rng);
  }
  // Near layer: the landmarks, page by page (the town slides 720 points a page).
  Image near(W, H);
  {
    Painter cr(near);
    setColour(cr, rgb(0x060A1D));
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    // Ground with a gentle swell.
    cairo_move_to(cr, 0, H);
    for (int x = 0; x <= W; x += 10) cairo_line_to(cr, x, bankDrop(x, kGround + 3 * std::sin(x / 140.0)));
    cairo_line_to(cr, W, H);
    cairo_close_path(cr);
    cairo_fill(cr);

    // Page 0.
    palm(cr, 40 * kSx, 250, 26, rng);
    stiltHouse(cr, 130 * kSx, 96, 120, windows, 2);
    tree(cr, 215 * kSx, 110, 90, rng);
    block(cr, 250 * kSx, 70, 96, windows, rng, 3);
    temple(cr, 430 * kSx, 200, 250, windows, true);
    palm(cr, 560 * kSx, 270, -30, rng);
    palm(cr, 600 * kSx, 210, 24, rng);
    stiltHouse(cr, 690 * kSx, 90, 108, windows, 1);
    // Page 1.
    block(cr, 760 * kSx, 54, 130, windows, rng, 4);
    tree(cr, 840 * kSx, 120, 100, rng);
    chedi(cr, 960 * kSx, 340);
    tree(cr, 1060 * kSx, 100, 90, rng);
    palm(cr, 1100 * kSx, 240, 20, rng);
    tree(cr, 1440, 96, 86, rng);
    // Page 2.
    temple(cr, 1250 * kSx, 230, 280, windows, true);
    palm(cr, 1390 * kSx, 280, -26, rng);
    stiltHouse(cr, 1470 * kSx, 100, 126, windows, 2);
    block(cr, 1530 * kSx, 60, 84, windows, rng, 2);
    palm(cr, 1600 * kSx, 230, 30, rng);
    stiltHouse(cr, 1880, 88, 104, windows, 2);
    // Page 3: the last house and a leaning palm by the river bank.
    stiltHouse(cr, 1632 * kSx, 70, 92, windows, 1);
    palm(cr, 1662 * kSx, 190, 46, rng);
  }

  Image town(W, H);
  Painter cr(town);
  // Far layer first, then a faint moonlit rim on the near roofs, then the near layer.
  paintImage(cr, far, 0, 0);
  {
    // Haze between the layers.
    Pattern haze = Pattern::linear(0, 240, 0, H);
    haze.stop(0, rgb(0x2A3B7E), 0).stop(1, rgb(0x2A3B7E), 0.35);
    cairo_set_source(cr, haze);
    cairo_mask_surface(cr, far.surface(), 0, 0);
  }
  // Rim: the near layer minus itself shifted down by 2 points leaves the top edges.
  Image rim(W, H);
  {
    Painter rc(rim);
    paintImage(rc, near, 0, 0);
    paintImage(rc, near, 0, 2, 1, CAIRO_OPERATOR_DEST_OUT);
    cairo_set_operator(rc, CAIRO_OPERATOR_IN);
    setColour(rc, rgb(0x5C6FB8), 0.75);
    cairo_paint(rc);
  }
  paintImage(cr, near, 0, 0);
  paintImage(cr, rim, 0, -1);
  // Warm windows with a small glow.
  glow(
      town,
      [&](cairo_t* g) {
        for (const Window& w : windows) cairo_rectangle(g, w.x - 2, w.y - 2, w.w + 4, w.h + 4);
      },
      pal::kWarmWindow, 0.55, 5, CAIRO_OPERATOR_OVER);
  for (const Window& w : windows) {
    if (w.arched) {
      cairo_move_to(cr, w.x, w.y + w.h);
      cairo_line_to(cr, w.x, w.y + w.w * 0.6);
      cairo_curve_to(cr, w.x, w.y + 1, w.x + w.w / 2, w.y - 2, w.x + w.w / 2, w.y - 3);
      cairo_curve_to(cr, w.x + w.w / 2, w.y - 2, w.x + w.w, w.y + 1, w.x + w.w, w.y + w.w * 0.6);
      cairo_line_to(cr, w.x + w.w, w.y + w.h);
      cairo_close_path(cr);
    } else {
      cairo_rectangle(cr, w.x, w.y, w.w, w.h);
    }
    Pattern g = Pattern::linear(0, w.y, 0, w.y + w.h);
    g.stop(0, rgb(0xFFE2A0)).stop(1, rgb(0xF0A040));
    cairo_set_source(cr, g);
    cairo_fill(cr);
  }
  return town;
}

}  // namespace

void makeMidnight(Output& out) {
  out.scaledPng("midnight/BG_Sky.png", makeSky(), 0.5);
  out.scaledPng("midnight/BG_Cloud.png", makeClouds(), 0.5);
  out.scaledPng("midnight/BG_Star1.png", makeStars(false), kStarShown);
  out.scaledPng("midnight/BG_Star2.png", makeStars(true), kStarShown);
  out.trimmedPng("midnight/BG_Town.png", makeTown());
}

}  // namespace artgen
