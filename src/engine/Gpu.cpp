#include "engine/Gpu.h"

#include <algorithm>

namespace engine {

GpuPicture::GpuPicture(GpuBackend* backend, int width, int height, PictureSource source)
    : backend_(backend), width_(width), height_(height), source_(std::move(source)) {
  if (backend_) backend_->track(this);
}

GpuPicture::~GpuPicture() {
  release();
}

void GpuPicture::release() {
  if (!backend_) return;
  GpuBackend* b = backend_;
  b->destroyNative(*this);
  native_ = nullptr;
  b->untrack(this);
  backend_ = nullptr;
}

// [SECTION] Areas

namespace {

// Squares of kSquare pixels: one a whole area, merged with like neighbours, or the box around what it
// holds. Each is judged with kMargin pixels around it: filtering reads a pixel beyond an area, and a
// half-size colour plane two. Only opaque pictures may be kept with such a plane; the boxes of what the
// others draw need the one pixel of filtering only.
constexpr int kSquare = 32;
constexpr int kMargin = 2;
constexpr int kFilterMargin = 1;
// Smaller pictures are drawn whole: cutting them up would not pay.
constexpr long kMinAreaPixels = 128 * 128;
// More areas than this and the triangles cost more than the pixels they save.
constexpr std::size_t kMaxAreas = 2048;
// A blended square whose pixels lie scattered (a field of small stars) is cut into squares of kPiece
// pixels when that saves more than kPieceQuadPixels a quad more: filling blended pixels is most of a
// software driver's frame, but each quad is set up on the display thread.
constexpr int kPiece = 8;
constexpr long kPieceQuadPixels = 320;

enum PixelFlag : std::uint8_t {
  kSeen = 1,    // not transparent
  kLit = 2,     // has colour once premultiplied
  kOpaque = 4,  // fully opaque
};

struct Box {
  int x0, y0, x1, y1;
  bool empty() const { return x1 <= x0 || y1 <= y0; }
  void add(int x, int y) {
    x0 = std::min(x0, x);
    x1 = std::max(x1, x + 1);
    y0 = std::min(y0, y);
    y1 = std::max(y1, y + 1);
  }
};

// What a square draws for one kind of blending.
struct Square {
  // Whole, Part and Pieces: blended.
  enum Kind : std::uint8_t { Nothing, Solid, Whole, Part, Pieces } kind = Nothing;
  Box box{};                // Part: the pixels that draw anything, with the margin
  std::vector<Box> pieces;  // Pieces: the same, found in smaller squares, for what is scattered thinly
};

long boxPixels(const Box& b) {
  return b.empty() ? 0 : static_cast<long>(b.x1 - b.x0) * (b.y1 - b.y0);
}

// The box of the pixels with `flag` in `square` and its margin, grown by the margin and kept to the square.
Box flagged(const std::vector<std::uint8_t>& band, int bandY, int width, int height, const Box& square,
            std::uint8_t flag, int margin) {
  const int ex0 = std::max(0, square.x0 - margin), ex1 = std::min(width, square.x1 + margin);
  const int ey0 = std::max(0, square.y0 - margin), ey1 = std::min(height, square.y1 + margin);
  Box b{ex1, ey1, ex0, ey0};
  for (int y = ey0; y < ey1; ++y) {
    const std::uint8_t* row = band.data() + static_cast<std::size_t>(y - bandY) * width;
    for (int x = ex0; x < ex1; ++x)
      if (row[x] & flag) b.add(x, y);
  }
  if (b.empty()) return b;
  return {std::max(square.x0, b.x0 - margin), std::max(square.y0, b.y0 - margin),
          std::min(square.x1, b.x1 + margin), std::min(square.y1, b.y1 + margin)};
}

// A blended square cut into its smaller squares' boxes, when that pays.
void cutIntoPieces(const std::vector<std::uint8_t>& band, int bandY, int width, int height, const Box& square,
                   std::uint8_t flag, int margin, Square& out) {
  std::vector<Box> pieces;
  long pixels = 0;
  for (int y = square.y0; y < square.y1; y += kPiece)
    for (int x = square.x0; x < square.x1; x += kPiece) {
      const Box piece =
          flagged(band, bandY, width, height,
                  {x, y, std::min(square.x1, x + kPiece), std::min(square.y1, y + kPiece)}, flag, margin);
      if (piece.empty()) continue;
      pieces.push_back(piece);
      pixels += boxPixels(piece);
    }
  if (pieces.size() < 2) return;
  if (pixels + kPieceQuadPixels * static_cast<long>(pieces.size() - 1) >= boxPixels(out.box)) return;
  out.kind = Square::Pieces;
  out.pieces = std::move(pieces);
}

// A square judged from the flags of the band of rows [bandY, ...) holding it and its margin: for normal
// blending (what is seen, and whether all of it is opaque) and for adding (what is lit).
void judge(const std::vector<std::uint8_t>& band, int bandY, int width, int height, const Box& square,
           int margin, Square& normal, Square& added) {
  const int ex0 = std::max(0, square.x0 - kMargin), ex1 = std::min(width, square.x1 + kMargin);
  const int ey0 = std::max(0, square.y0 - kMargin), ey1 = std::min(height, square.y1 + kMargin);
  Box seen{ex1, ey1, ex0, ey0}, lit = seen;
  std::uint8_t shared = kSeen | kLit | kOpaque;
  for (int y = ey0; y < ey1; ++y) {
    const std::uint8_t* row = band.data() + static_cast<std::size_t>(y - bandY) * width;
    for (int x = ex0; x < ex1; ++x) {
      const std::uint8_t f = row[x];
      shared &= f;
      if (x < square.x0 - margin || x >= square.x1 + margin || y < square.y0 - margin ||
          y >= square.y1 + margin)
        continue;
      if (f & kSeen) seen.add(x, y);
      if (f & kLit) lit.add(x, y);
    }
  }
  // Grown by the margin, kept to the square.
  auto place = [&](const Box& b, bool solid, Square& out) {
    if (b.empty()) return;
    out.box = {std::max(square.x0, b.x0 - margin), std::max(square.y0, b.y0 - margin),
               std::min(square.x1, b.x1 + margin), std::min(square.y1, b.y1 + margin)};
    const bool whole = out.box.x0 == square.x0 && out.box.y0 == square.y0 && out.box.x1 == square.x1 &&
                       out.box.y1 == square.y1;
    out.kind = solid ? Square::Solid : whole ? Square::Whole : Square::Part;
  };
  place(seen, (shared & kOpaque) != 0, normal);
  place(lit, false, added);
  if (normal.kind == Square::Whole || normal.kind == Square::Part)
    cutIntoPieces(band, bandY, width, height, square, kSeen, margin, normal);
  if (added.kind != Square::Nothing) cutIntoPieces(band, bandY, width, height, square, kLit, margin, added);
}

// The boxes of a row's parts; one box for neighbours with nothing between them when that draws few
// pixels more than the two (a quad costs the driver about as much as that many pixels).
void addParts(const Square* row, int columns, std::vector<PictureAreas::Area>& out) {
  constexpr long kQuadPixels = 512;
  auto area = [](const Box& b) { return static_cast<long>(b.x1 - b.x0) * (b.y1 - b.y0); };
  bool pending = false;
  Box box{};
  for (int c = 0; c < columns; ++c) {
    const Square& sq = row[c];
    if (sq.kind == Square::Nothing) continue;
    if (sq.kind == Square::Pieces) {
      // Ends the box: one grown across this square would draw its pixels twice.
      if (pending) out.push_back({box.x0, box.y0, box.x1, box.y1});
      pending = false;
      for (const Box& piece : sq.pieces) out.push_back({piece.x0, piece.y0, piece.x1, piece.y1});
      continue;
    }
    if (sq.kind == Square::Part && pending) {
      const Box both{std::min(box.x0, sq.box.x0), std::min(box.y0, sq.box.y0), std::max(box.x1, sq.box.x1),
                     std::max(box.y1, sq.box.y1)};
      if (area(both) - area(box) - area(sq.box) <= kQuadPixels) {
        box = both;
        continue;
      }
    }
    if (pending) out.push_back({box.x0, box.y0, box.x1, box.y1});
    pending = sq.kind == Square::Part;  // a whole square between ends the box
    box = sq.box;
  }
  if (pending) out.push_back({box.x0, box.y0, box.x1, box.y1});
}

// Whole squares of one kind as rectangles (row runs merged with the same run in the rows below), parts
// as their boxes: into out[0] the solid ones, out[1] the blended.
void collect(const std::vector<Square>& squares, int columns, int rows, int width, int height,
             std::vector<PictureAreas::Area>* out) {
  struct Run {
    int c0, c1, r0;
    Square::Kind kind;
  };
  std::vector<Run> open, next;
  auto close = [&](const Run& run, int rowEnd) {
    out[run.kind == Square::Solid ? 0 : 1].push_back({run.c0 * kSquare, run.r0 * kSquare,
                                                      std::min(width, (run.c1 + 1) * kSquare),
                                                      std::min(height, rowEnd * kSquare)});
  };
  auto kindAt = [&](int c, int r) {
    const Square::Kind k = squares[static_cast<std::size_t>(r) * columns + c].kind;
    return k == Square::Part || k == Square::Pieces ? Square::Nothing : k;  // parts go on their own
  };
  for (int r = 0; r < rows; ++r) {
    addParts(squares.data() + static_cast<std::size_t>(r) * columns, columns, out[1]);
    next.clear();
    std::size_t o = 0;  // the open runs, left to right
    for (int c = 0; c < columns;) {
      const Square::Kind k = kindAt(c, r);
      int e = c;
      while (e + 1 < columns && kindAt(e + 1, r) == k) ++e;
      while (o < open.size() && open[o].c0 < c) close(open[o++], r);
      if (o < open.size() && open[o].c0 == c) {
        const Run run = open[o++];
        if (run.c1 == e && run.kind == k) {
          next.push_back(run);
          c = e + 1;
          continue;
        }
        close(run, r);
      }
      if (k != Square::Nothing) next.push_back({c, e, r, k});
      c = e + 1;
    }
    while (o < open.size()) close(open[o++], r);
    std::swap(open, next);
  }
  for (const Run& run : open) close(run, rows);
}

bool allOpaque(const core::Bitmap& b) {
  for (std::size_t i = 3; i < b.pixels.size(); i += 4)
    if (b.pixels[i] != 255) return false;
  return true;
}

// One area over the whole picture (a picture of one kind throughout is one area).
bool coversAll(const std::vector<PictureAreas::Area>& areas, const core::Bitmap& b) {
  return areas.size() == 1 && areas[0].x0 == 0 && areas[0].y0 == 0 && areas[0].x1 == b.width &&
         areas[0].y1 == b.height;
}

}  // namespace

std::unique_ptr<const PictureAreas> PictureAreas::of(const core::Bitmap& b) {
  const int w = b.width, h = b.height;
  if (static_cast<long>(w) * h < kMinAreaPixels || b.pixels.size() < static_cast<std::size_t>(w) * h * 4)
    return nullptr;
  const int columns = (w + kSquare - 1) / kSquare, rows = (h + kSquare - 1) / kSquare;
  const int margin = allOpaque(b) ? kMargin : kFilterMargin;
  std::vector<Square> normal(static_cast<std::size_t>(columns) * rows), added(normal.size());
  // A row of squares at a time, with the margin's rows: flags for a band, not for the whole picture.
  std::vector<std::uint8_t> band;
  // The top of each column's opaque run, h while the column's last row is not opaque.
  std::vector<int> runTop(static_cast<std::size_t>(w), h);
  for (int r = 0; r < rows; ++r) {
    const int y0 = std::max(0, r * kSquare - kMargin), y1 = std::min(h, (r + 1) * kSquare + kMargin);
    band.resize(static_cast<std::size_t>(y1 - y0) * w);
    const std::uint8_t* p = b.pixels.data() + static_cast<std::size_t>(y0) * w * 4;
    for (std::size_t i = 0; i < band.size(); ++i, p += 4) {
      const bool seen = p[3] != 0;
      band[i] = static_cast<std::uint8_t>((seen ? kSeen : 0) | (seen && (p[0] | p[1] | p[2]) ? kLit : 0) |
                                          (p[3] == 255 ? kOpaque : 0));
    }
    for (int y = r * kSquare; y < std::min(h, (r + 1) * kSquare); ++y) {
      const std::uint8_t* row = band.data() + static_cast<std::size_t>(y - y0) * w;
      for (int x = 0; x < w; ++x) {
        int& top = runTop[static_cast<std::size_t>(x)];
        if (!(row[x] & kOpaque))
          top = h;
        else if (top == h)
          top = y;
      }
    }
    for (int c = 0; c < columns; ++c) {
      const Box square{c * kSquare, r * kSquare, std::min(w, (c + 1) * kSquare),
                       std::min(h, (r + 1) * kSquare)};
      const std::size_t at = static_cast<std::size_t>(r) * columns + c;
      judge(band, y0, w, h, square, margin, normal[at], added[at]);
    }
  }
  auto areas = std::make_unique<PictureAreas>();
  std::vector<Area> normalAreas[2];
  collect(normal, columns, rows, w, h, normalAreas);
  areas->opaque = std::move(normalAreas[0]);
  areas->translucent = std::move(normalAreas[1]);
  std::vector<Area> addedAreas[2];
  collect(added, columns, rows, w, h, addedAreas);
  areas->lit = std::move(addedAreas[1]);
  if (std::any_of(runTop.begin(), runTop.end(), [h](int top) { return top < h; }) && h <= 65535) {
    areas->opaqueFrom.resize(static_cast<std::size_t>(w));
    for (int x = 0; x < w; ++x) {
      int top = runTop[static_cast<std::size_t>(x)];
      if (x > 0) top = std::max(top, runTop[static_cast<std::size_t>(x - 1)]);
      if (x + 1 < w) top = std::max(top, runTop[static_cast<std::size_t>(x + 1)]);
      areas->opaqueFrom[static_cast<std::size_t>(x)] =
          static_cast<std::uint16_t>(std::min(h, top + kFilterMargin));
    }
  }
  if (areas->opaque.size() + areas->translucent.size() > kMaxAreas || areas->lit.size() > kMaxAreas)
    return nullptr;
  return areas;
}

// [SECTION] Back end

GpuBackend::~GpuBackend() = default;

PictureFacts PictureFacts::of(const core::Bitmap& pixels) {
  PictureFacts f;
  f.known = true;
  if (pixels.empty() || pixels.pixels.size() < static_cast<std::size_t>(pixels.width) * pixels.height * 4)
    return f;
  f.areas = PictureAreas::of(pixels);
  f.opaque = f.areas ? coversAll(f.areas->opaque, pixels) : allOpaque(pixels);
  return f;
}

GpuPicturePtr GpuBackend::createPicture(const core::Bitmap& pixels, PictureSource source,
                                        PictureFacts facts) {
  auto p = std::make_shared<GpuPicture>(this, pixels.width, pixels.height, std::move(source));
  if (!facts.known) facts = PictureFacts::of(pixels);
  p->opaque_ = facts.opaque;
  p->areas_ = std::move(facts.areas);
  upload(*p, pixels);
  return p;
}

void GpuBackend::updatePicture(GpuPicture& picture, IntRect rect, const std::uint8_t* rgba, int pitch) {
  ++version_;
  // Unknown now; only hints for drawing.
  picture.opaque_ = false;
  picture.areas_.reset();
  writePicture(picture, rect, rgba, pitch);
}

std::size_t GpuBackend::pictureBytes() const {
  std::size_t n = 0;
  for (const GpuPicture* p : live_) n += p->bytes();
  return n;
}

void GpuBackend::track(GpuPicture* picture) {
  ++version_;
  live_.push_back(picture);
}

void GpuBackend::untrack(GpuPicture* picture) {
  ++version_;
  auto it = std::find(live_.begin(), live_.end(), picture);
  if (it != live_.end()) live_.erase(it);
}

void GpuBackend::detachAll() {
  // Copy: release() untracks.
  const std::vector<GpuPicture*> pictures = live_;
  for (GpuPicture* p : pictures) p->release();
}

NullGpu::~NullGpu() {
  detachAll();
}

void NullGpu::upload(GpuPicture& picture, const core::Bitmap&) {
  picture.setNative(&dummy_);
  ++created_;
}

void NullGpu::draw(std::span<const Vertex>, std::span<const int> indices,
                   std::span<const DrawBatch> batches) {
  drawCalls_ += batches.size();
  triangles_ += indices.size() / 3;
  lastBatches_.assign(batches.begin(), batches.end());
}

void NullGpu::destroyNative(GpuPicture&) {
  ++destroyed_;
}

core::Bitmap placeholderBitmap() {
  core::Bitmap b;
  b.width = b.height = 64;
  b.pixels.resize(64 * 64 * 4);
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) {
      const bool on = ((x / 8) + (y / 8)) % 2 == 0;
      std::uint8_t* p = &b.pixels[static_cast<std::size_t>(y * 64 + x) * 4];
      p[0] = on ? 255 : 40;
      p[1] = on ? 0 : 40;
      p[2] = on ? 255 : 40;
      p[3] = 255;
    }
  }
  return b;
}

}  // namespace engine
