#include "readings/Banner.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <cmath>

namespace service {
namespace {

cairo_status_t appendPng(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// Draws one centred line, shrinking the font until the line fits `maxWidth`.
void drawText(cairo_t* cr, PangoFontMap* fontMap, const char* text, const char* family, bool bold,
              double size, double x, double y, double maxWidth, double r, double g, double b) {
  PangoContext* context = pango_font_map_create_context(fontMap);
  pango_cairo_update_context(cr, context);
  PangoLayout* layout = pango_layout_new(context);
  PangoFontDescription* desc = pango_font_description_new();
  pango_font_description_set_family(desc, family);
  pango_font_description_set_weight(desc, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_layout_set_text(layout, text, -1);
  int width = 0, height = 0;
  for (int attempt = 0; attempt < 8; ++attempt) {
    pango_font_description_set_absolute_size(desc, size * PANGO_SCALE);
    pango_layout_set_font_description(layout, desc);
    pango_layout_get_pixel_size(layout, &width, &height);
    if (width <= maxWidth) break;
    size *= maxWidth / width * 0.98;
  }
  cairo_set_source_rgb(cr, r, g, b);
  cairo_move_to(cr, x - width / 2.0, y - height / 2.0);
  pango_cairo_show_layout(cr, layout);
  pango_font_description_free(desc);
  g_object_unref(layout);
  g_object_unref(context);
}

}  // namespace

std::string renderBannerPng() {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kBannerWidth, kBannerHeight);
  cairo_t* cr = cairo_create(surface);

  // Night-blue sky, darker at the bottom.
  cairo_pattern_t* sky = cairo_pattern_create_linear(0, 0, 0, kBannerHeight);
  cairo_pattern_add_color_stop_rgb(sky, 0, 0.10, 0.12, 0.36);
  cairo_pattern_add_color_stop_rgb(sky, 1, 0.03, 0.04, 0.16);
  cairo_set_source(cr, sky);
  cairo_paint(cr);
  cairo_pattern_destroy(sky);

  // A fixed scatter of stars, so every start draws the same picture.
  unsigned seed = 20141205u;
  for (int i = 0; i < 60; ++i) {
    seed = seed * 1103515245u + 12345u;
    const double x = (seed >> 8) % kBannerWidth;
    seed = seed * 1103515245u + 12345u;
    const double y = (seed >> 8) % kBannerHeight;
    const double radius = 0.6 + (i % 3) * 0.5;
    cairo_set_source_rgba(cr, 1, 1, 0.9, 0.35 + (i % 4) * 0.15);
    cairo_arc(cr, x, y, radius, 0, 2 * M_PI);
    cairo_fill(cr);
  }

  // Crescent moon at the left.
  cairo_set_source_rgb(cr, 0.96, 0.80, 0.36);
  cairo_arc(cr, 78, 80, 42, 0, 2 * M_PI);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 0.08, 0.10, 0.31);
  cairo_arc(cr, 96, 68, 38, 0, 2 * M_PI);
  cairo_fill(cr);

  // Gold frame.
  cairo_set_source_rgb(cr, 0.85, 0.68, 0.26);
  cairo_set_line_width(cr, 4);
  cairo_rectangle(cr, 6, 6, kBannerWidth - 12, kBannerHeight - 12);
  cairo_stroke(cr);

  // A private font map: nothing of Pango's global state outlives the drawing.
  PangoFontMap* fontMap = pango_cairo_font_map_new();
  drawText(cr, fontMap, "ดูดวงแม่นทุกวันกับ SoravaHoro", "Waree", true, 40, 405, 62, 540, 0.98, 0.84, 0.40);
  drawText(cr, fontMap, "ดวงรายวัน • เบอร์มงคล • ดวงคู่รัก", "Waree", false, 26, 405, 114, 540, 0.92, 0.92, 1.0);
  g_object_unref(fontMap);

  cairo_destroy(cr);
  std::string png;
  if (cairo_surface_write_to_png_stream(surface, appendPng, &png) != CAIRO_STATUS_SUCCESS) png.clear();
  cairo_surface_destroy(surface);
  return png;
}

std::string promoPageHtml() {
  return R"(<!DOCTYPE html>
<html lang="th">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>SoravaHoro</title>
<style>
body { margin: 0; font-family: Waree, Loma, sans-serif; background: #0b1033; color: #f3f0ff; }
main { max-width: 40rem; margin: 0 auto; padding: 2rem 1.25rem; }
h1 { color: #f5cd5c; font-size: 1.8rem; }
li { margin: 0.5rem 0; }
</style>
</head>
<body>
<main>
<h1>ดูดวงแม่นทุกวันกับ SoravaHoro</h1>
<p>คำทำนายใหม่ทุกเช้า ครบทั้งดวงตามปีนักษัตรจีนและตามวันเกิด</p>
<ul>
<li>ดวงรายวัน: อ่านเรื่องงาน การเงิน ความรัก สุขภาพ และโชคลาภของคุณ</li>
<li>เบอร์มงคล: ตรวจคู่เลขและผลรวมของเบอร์มือถือตามหลักเลขศาสตร์</li>
<li>ดวงคู่รัก: ดูว่าปีนักษัตรของคุณกับคนรู้ใจเข้ากันแค่ไหน</li>
</ul>
<p>เปิดแอป SoravaHoro แล้วเริ่มอ่านดวงของคุณได้เลย</p>
</main>
</body>
</html>
)";
}

}  // namespace service

// gcc names ASan with a macro, clang with a feature test.
#if defined(__SANITIZE_ADDRESS__)
#define SH_SERVICE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SH_SERVICE_ASAN 1
#endif
#endif
#if defined(SH_SERVICE_ASAN)
// Fontconfig loses a few hundred bytes once per process while it parses its XML configuration; the
// leak is inside the library, unreachable from here, and would fail every sanitizer run.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
#endif
