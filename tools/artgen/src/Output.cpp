/*
 * Turns finished pictures and texts into files below one root folder, and packs groups of small
 * pictures into a single sheet with an XML description. Each write first has its folder created,
 * and the file is counted once it is out. Pictures that need a note for their reader are encoded
 * in memory, get a PNG text entry and are then saved; the others are written directly. The atlas
 * collects its pictures first, then tries a range of sheet widths, draws the best layout and hands
 * both results to the same writer.
 */
#include "Output.h"

#include "core/PngText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <numeric>
#include <stdexcept>

namespace artgen {

std::filesystem::path Output::prepare(const std::string& rel) {
  const std::filesystem::path path = root_ / rel;
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  // The error code decides, not the return value, since create_directories also returns false when
  // the folder already exists.
  if (ec)
    throw std::runtime_error("cannot create folder " + path.parent_path().string() + ": " + ec.message());
  return path;
}

void Output::png(const std::string& rel, const Image& image) {
  image.writePng(prepare(rel));
  ++files_;
}

void Output::scaledPng(const std::string& rel, const Image& image, double pixelsPerPoint) {
  char scale[32];
  std::snprintf(scale, sizeof scale, "%g", pixelsPerPoint);
  writeMarked(rel, image, "Pixels per point", scale);
}

void Output::shrunkPng(const std::string& rel, const Image& image, double pixelsPerPoint) {
  // Sizes are rounded to whole pixels: 720 x 1280 at 0.25 becomes 180 x 320.
  Image small(static_cast<int>(std::lround(image.width() * pixelsPerPoint)),
              static_cast<int>(std::lround(image.height() * pixelsPerPoint)));
  {
    Painter cr(small);
    // The scale must be set before the source, because cairo ties a source to the transformation
    // in force when it is set.
    cairo_scale(cr, pixelsPerPoint, pixelsPerPoint);
    cairo_set_source_surface(cr, image.surface(), 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
  }
  scaledPng(rel, small, pixelsPerPoint);
}

void Output::trimmedPng(const std::string& rel, Image image) {
  const int w = image.width(), h = image.height();
  // The bounds start inside out, so the first visible pixel sets all four; right stays -1 if there
  // is none.
  int left = w, top = h, right = -1, bottom = -1;
  image.beginPixels();
  for (int y = 0; y < h; ++y) {
    const uint32_t* row = image.row(y);
    for (int x = 0; x < w; ++x) {
      if ((row[x] >> 24) == 0) continue;
      left = std::min(left, x), right = std::max(right, x);
      top = std::min(top, y), bottom = std::max(bottom, y);
    }
  }
  if (right < 0 || (left == 0 && top == 0 && right == w - 1 && bottom == h - 1)) {
    png(rel, image);  // nothing to trim, or nothing at all
    return;
  }
  // The bounds are inclusive, hence the + 1: columns 30 to 689 make a width of 660.
  Image kept(right - left + 1, bottom - top + 1);
  {
    Painter cr(kept);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, image.surface(), -left, -top);
    cairo_paint(cr);
  }
  writeMarked(
      rel, kept, "Trim",
      std::to_string(left) + " " + std::to_string(top) + " " + std::to_string(w) + " " + std::to_string(h));
}

void Output::writeMarked(const std::string& rel, const Image& image, const char* keyword,
                         const std::string& text) {
  const std::filesystem::path path = prepare(rel);
  std::string png = image.pngBytes();
  // The mark goes into the bytes before the file is opened, so a failure here leaves an earlier
  // file of that name as it was.
  if (!core::addPngText(png, keyword, text)) throw std::runtime_error("cannot mark " + rel);
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << png;
  // Closing flushes the buffer, so a late write error shows up in the check that follows.
  f.close();
  if (!f) throw std::runtime_error("cannot write " + path.string());
  ++files_;
}

void Output::text(const std::string& rel, const std::string& content) {
  const std::filesystem::path path = prepare(rel);
  // Binary mode keeps "\n" as a single byte on every platform.
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << content;
  f.close();
  if (!f) throw std::runtime_error("cannot write " + path.string());
  ++files_;
}

void Atlas::add(std::string name, Image image) {
  entries_.push_back({std::move(name), std::move(image)});
}

namespace {

struct Place {
  int x = 0, y = 0;
};

// Shelf packing, tallest first; returns the height used for a given width.
int pack(const std::vector<const Image*>& images, const std::vector<size_t>& order, int width,
         std::vector<Place>& places) {
  places.assign(images.size(), {});
  int x = 0, y = 0, shelf = 0;
  for (size_t i : order) {
    const int w = images[i]->width(), h = images[i]->height();
    // The x > 0 test keeps a picture from opening a new shelf when the current one is empty. With
    // width 64 and two pictures 40 wide, the second would end at 42 + 40 = 82 and moves down.
    if (x > 0 && x + w > width) {
      y += shelf + Atlas::kPadding;
      x = 0;
      shelf = 0;
    }
    places[i] = {x, y};
    x += w + Atlas::kPadding;
    shelf = std::max(shelf, h);
  }
  return y + shelf;
}

std::string xmlEscape(const std::string& s) {
  std::string r;
  for (char c : s) {
    switch (c) {
      case '&':
        r += "&amp;";
        break;
      case '<':
        r += "&lt;";
        break;
      case '>':
        r += "&gt;";
        break;
      case '"':
        r += "&quot;";
        break;
      default:
        r += c;
    }
  }
  return r;
}

}  // namespace

void Atlas::write(Output& out, const std::string& folder, const std::string& base) const {
  std::vector<const Image*> images;
  int widest = 0;
  for (const Entry& e : entries_) {
    images.push_back(&e.image);
    widest = std::max(widest, e.image.width());
  }
  std::vector<size_t> order(entries_.size());
  std::iota(order.begin(), order.end(), size_t{0});
  // Stable, so pictures of equal height stay in the order they were added and the sheet comes out
  // the same on each run.
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return images[a]->height() > images[b]->height(); });

  // Pick the smallest area (the memory it takes on the GPU), then the squarest sheet.
  int bestW = 0, bestH = 0;
  std::vector<Place> places;
  for (int w = std::max(64, widest); w <= 2048; w += 16) {
    const int h = pack(images, order, w, places);
    const long area = static_cast<long>(w) * h, bestArea = static_cast<long>(bestW) * bestH;
    const int side = std::max(w, h), bestSide = std::max(bestW, bestH);
    // A bestW of 0 means no candidate yet. 64 x 256 and 128 x 128 have equal areas, so the second
    // wins with its shorter longest side.
    if (bestW == 0 || area < bestArea || (area == bestArea && side < bestSide)) {
      bestW = w;
      bestH = h;
    }
  }
  // After the search, places holds the layout of the last width tried, so the winner is packed
  // again.
  pack(images, order, bestW, places);
  int usedW = 0;
  for (size_t i = 0; i < images.size(); ++i) usedW = std::max(usedW, places[i].x + images[i]->width());

  Image sheet(usedW, bestH);
  {
    Painter cr(sheet);
    for (size_t i = 0; i < images.size(); ++i) {
      paintImage(cr, *images[i], places[i].x, places[i].y);
    }
  }
  std::string xml = "<TextureAtlas imagePath=\"" + xmlEscape(base) + ".png\">\n";
  for (size_t i = 0; i < entries_.size(); ++i) {
    xml += "  <SubTexture name=\"" + xmlEscape(entries_[i].name) + "\" x=\"" + std::to_string(places[i].x) +
           "\" y=\"" + std::to_string(places[i].y) + "\" width=\"" + std::to_string(images[i]->width()) +
           "\" height=\"" + std::to_string(images[i]->height()) + "\"/>\n";
  }
  xml += "</TextureAtlas>\n";
  out.png(folder + base + ".png", sheet);
  out.text(folder + base + ".xml", xml);
}

}  // namespace artgen
