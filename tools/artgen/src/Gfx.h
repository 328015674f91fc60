// Drawing helpers over Cairo and Pango shared by every picture of the generator.
#pragma once

#include <cairo.h>
#include <pango/pangocairo.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace artgen {

struct Rgb {
  double r = 0, g = 0, b = 0;
};

constexpr Rgb rgb(uint32_t hex) {
  return {((hex >> 16) & 0xFF) / 255.0, ((hex >> 8) & 0xFF) / 255.0, (hex & 0xFF) / 255.0};
}
Rgb mix(Rgb a, Rgb b, double t);

// The app's palette: a calm Thai night in deep blues and gold.
namespace pal {
inline constexpr Rgb kNightTop = rgb(0x0B1330);
inline constexpr Rgb kNightLow = rgb(0x1E2E6B);
inline constexpr Rgb kInk = rgb(0x070B1F);     // silhouettes, darkest panels
inline constexpr Rgb kIndigo = rgb(0x141F52);  // medallions, buttons
inline constexpr Rgb kGold = rgb(0xD9B45A);
inline constexpr Rgb kGoldLight = rgb(0xF4D58D);
inline constexpr Rgb kGoldDeep = rgb(0x9C7A32);
inline constexpr Rgb kCream = rgb(0xFFF4D6);
inline constexpr Rgb kMist = rgb(0xC9D5F5);  // pale blue of subtitles and clouds
inline constexpr Rgb kWarmWindow = rgb(0xFFC86B);
}  // namespace pal

// An ARGB32 picture (premultiplied, as Cairo keeps it); starts fully transparent.
class Image {
 public:
  Image(int width, int height);
  Image(Image&& other) noexcept;
  Image& operator=(Image&& other) noexcept;
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;
  ~Image();

  int width() const { return width_; }
  int height() const { return height_; }
  cairo_surface_t* surface() const { return surface_; }

  // Direct pixel access; call beginPixels() before and endPixels() after touching pixels.
  void beginPixels();
  void endPixels();
  uint32_t* row(int y);

  // Throws std::runtime_error when the file cannot be written.
  void writePng(const std::filesystem::path& path) const;
  std::string pngBytes() const;

 private:
  int width_ = 0, height_ = 0;
  cairo_surface_t* surface_ = nullptr;
};

// A Cairo context on an Image, released with the object.
class Painter {
 public:
  explicit Painter(Image& image);
  ~Painter();
  Painter(const Painter&) = delete;
  Painter& operator=(const Painter&) = delete;
  operator cairo_t*() const { return cr_; }

 private:
  cairo_t* cr_;
};

// An owned Cairo pattern.
class Pattern {
 public:
  static Pattern linear(double x0, double y0, double x1, double y1);
  static Pattern radial(double cx, double cy, double r0, double r1);
  static Pattern radial(double cx0, double cy0, double r0, double cx1, double cy1, double r1);
  Pattern(Pattern&& other) noexcept : p_(other.p_) { other.p_ = nullptr; }
  Pattern(const Pattern&) = delete;
  ~Pattern();
  Pattern& stop(double offset, Rgb colour, double alpha = 1);
  cairo_pattern_t* get() const { return p_; }
  operator cairo_pattern_t*() const { return p_; }

 private:
  explicit Pattern(cairo_pattern_t* p) : p_(p) {}
  cairo_pattern_t* p_;
};

void setColour(cairo_t* cr, Rgb c, double alpha = 1);
void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r);
// A closed circle as its own sub-path (so consecutive circles are never joined by a line).
void circlePath(cairo_t* cr, double cx, double cy, double r);
// Five-pointed (or n-pointed) star path centred at (cx, cy), first point upwards.
void starPath(cairo_t* cr, double cx, double cy, double rOuter, double rInner, int points = 5,
              double rotation = 0);
// Heart path: (cx, cy) is the centre of the heart's box of the given size.
void heartPath(cairo_t* cr, double cx, double cy, double size);
// Crescent: a disc of radius r at (cx, cy) minus a disc shifted by (dx, dy) with radius r2.
void crescentPath(cairo_t* cr, double cx, double cy, double r, double dx, double dy, double r2);

// Vertical gold gradient between y0 and y1, light at the top, with a soft sheen in the middle.
Pattern goldGradient(double y0, double y1);

// Paints `src` at (x, y) into `cr` with an operator and an overall alpha.
void paintImage(cairo_t* cr, const Image& src, double x, double y, double alpha = 1,
                cairo_operator_t op = CAIRO_OPERATOR_OVER);

// Approximately Gaussian blur (three box passes) in place; radius in pixels.
void blur(Image& image, double radius);

// Draws a soft glow of `shape` (filled with `colour`) under or over what is there: the shape is drawn into a
// scratch image of the target's size, blurred and composited with `op`.
void glow(Image& target, const std::function<void(cairo_t*)>& shape, Rgb colour, double alpha, double radius,
          cairo_operator_t op = CAIRO_OPERATOR_OVER);

// For pictures drawn with screen blending: stores colour already weighted by alpha, so that translucent
// parts fade to black whether or not the renderer weighs the colour by alpha.
void screenReady(Image& image);

// Multiplies the alpha of every pixel by a factor (0..1).
void fadeAll(Image& image, double factor);

// ---- Text (Pango shapes Thai) ----

struct Font {
  const char* family = "Waree";
  double px = 24;
  bool bold = false;
};

inline constexpr const char* kTitleFamily = "Kinnari";
inline constexpr const char* kTextFamily = "Waree";
inline constexpr const char* kSymbolFamily = "Symbola";

struct Box {
  double x = 0, y = 0, w = 0, h = 0;
};

class Text {
 public:
  // `width` > 0 wraps the text at that width (Pango breaks Thai at word boundaries).
  Text(cairo_t* cr, std::string_view utf8, Font font, double width = -1,
       PangoAlignment align = PANGO_ALIGN_LEFT);
  ~Text();
  Text(const Text&) = delete;
  Text& operator=(const Text&) = delete;

  Box ink() const;      // inked extents relative to the layout origin
  Box logical() const;  // logical extents relative to the layout origin
  double baseline() const;

  // Adds the glyph outlines to the current path with the layout origin at (x, y).
  void path(cairo_t* cr, double x, double y) const;
  void show(cairo_t* cr, double x, double y) const;

  // Origin that puts the ink centre at (cx, cy).
  double originXForInkCentre(double cx) const;
  double originYForInkCentre(double cy) const;
  // Origin that puts the baseline at y.
  double originYForBaseline(double y) const { return y - baseline(); }

 private:
  PangoLayout* layout_;
};

// Largest size not above `font.px` (in steps of 1 px) at which the text is at most `maxWidth` wide.
Font fitFont(cairo_t* cr, std::string_view utf8, Font font, double maxWidth);

// How text is decorated by drawText.
struct TextLook {
  bool goldFill = false;  // vertical gold gradient instead of `colour`
  Rgb colour = pal::kCream;
  double alpha = 1;
  double outline = 0;  // dark outline width, 0 for none
  Rgb outlineColour = pal::kInk;
  double glowRadius = 0;  // soft glow around the letters, 0 for none
  Rgb glowColour = pal::kGold;
  double glowAlpha = 0.6;
};

enum class Anchor { kLeft, kCentre, kRight };

// Draws one line (or a wrapped block when width > 0) with its baseline at y and the given horizontal
// anchor at x. Returns the ink box in target coordinates.
Box drawText(Image& target, std::string_view utf8, Font font, double x, double baselineY, Anchor anchor,
             const TextLook& look, double width = -1);

// Draws one symbol glyph (for example an animal pictograph of Symbola) scaled so that its ink box fits
// a square of `size` centred at (cx, cy); the glyph outline is left as the current path.
void symbolPath(cairo_t* cr, std::string_view utf8, double cx, double cy, double size,
                const char* family = kSymbolFamily);

}  // namespace artgen
