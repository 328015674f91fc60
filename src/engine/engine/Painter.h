#pragma once
// Draws the display tree into batches. Each object's render() pushes its triangles through the painter
// in the current state (matrix to target pixels, alpha multiplied down the tree, blend mode, clip); the
// painter joins consecutive triangles of the same picture, blend mode, smoothing and clip into one batch
// and hands all batches to the back end at the end of the frame. It keeps the last frame it handed over,
// so a frame that would draw the same again can be left undrawn (unchanged()).
//
// Three things it decides for the back end: a picture's opaque pixels drawn fully opaque with normal
// blending overwrite (blend None); a quad that lays a picture's pixels one to one onto whole target pixels
// is sampled nearest (the same pixels as filtering, for less work); and a batch that overlaps nothing
// drawn between it and an earlier batch of the same picture and state joins that one, since draws that
// do not overlap may go in any order (a change of picture or blend mode costs a software GL driver as
// much as hundreds of triangles).

#include "engine/Geometry.h"
#include "engine/Gpu.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace engine {

class Texture;

// A vertex in an object's own space; uv in [0, 1] across the whole GPU picture.
struct MeshVertex {
  Point position;
  Point uv;
  std::uint32_t color = 0xFFFFFF;  // 0xRRGGBB
  float alpha = 1;
};

struct RenderStats {
  int batches = 0;
  int triangles = 0;
  int objects = 0;  // objects that drew something
  // Target pixels the frame's quads cover (their boxes, inside the clip), and of those the ones blended
  // with what lies below: on a software driver the frame's cost is mostly these.
  long pixels = 0;
  long blendedPixels = 0;
};

class Painter {
 public:
  explicit Painter(GpuBackend& gpu);

  GpuBackend& gpu() { return gpu_; }
  // Starts a frame; base maps stage points to target pixels. Triangles wholly outside bounds (target
  // pixels, when given) are left out: nothing of them would show.
  void begin(const Matrix& base = {}, const IntRect& bounds = {});
  // Target pixels per stage point of the frame's base (a window's resolution; 1 on the stage target).
  float baseScale() const { return baseScale_; }
  // Hands the frame's batches to the back end.
  void end();
  // The frame recorded since begin() is the one end() handed over last, and no picture changed since:
  // drawing it again would change nothing.
  bool unchanged() const;
  // Drops the recorded frame without drawing it.
  void discard();

  // Enters a child: its matrix is prepended to the current one, alpha multiplied, blend resolved (Auto
  // keeps the parent's).
  void pushState(const Matrix& local, float alpha, BlendMode blend);
  void popState();
  const Matrix& matrix() const { return states_.back().matrix; }
  float alpha() const { return states_.back().alpha; }
  BlendMode blendMode() const { return states_.back().blend; }

  // Clips what follows to a rectangle in the current space (its bounding box in target pixels,
  // intersected with the enclosing clip).
  void pushClip(const Rect& local);
  void popClip();
  // True when the current clip leaves nothing visible.
  bool clippedAway() const;

  // A quad; corners 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right. picture nullptr: untextured.
  // solid: the picture's pixels under the quad are all opaque (known for whole opaque pictures anyway).
  void drawQuad(GpuPicture* picture, const Point (&pos)[4], const Point (&uv)[4],
                const std::uint32_t (&colors)[4], float alpha, bool smoothing, bool solid = false);
  // An axis-aligned quad in local space with one colour; the fast path for glyphs.
  void drawRect(GpuPicture* picture, const Rect& local, const Rect& uvRect, std::uint32_t color, float alpha,
                bool smoothing);
  // Any triangles (indices into vertices).
  void drawTriangles(GpuPicture* picture, const MeshVertex* vertices, int vertexCount, const int* indices,
                     int indexCount, bool smoothing);

  const RenderStats& stats() const { return stats_; }

 private:
  struct State {
    Matrix matrix;
    float alpha = 1;
    BlendMode blend = BlendMode::Normal;
  };
  // A box in target pixels.
  struct Box {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty = true;
    void add(float ax0, float ay0, float ax1, float ay1);
    void add(const Box& other);
    bool overlaps(const Box& other) const;
  };
  struct Frame {
    Matrix base;
    std::vector<Vertex> vertices;
    std::vector<int> indices;
    std::vector<DrawBatch> batches;
    std::vector<Box> bounds;  // each batch's, as recorded
    void clear();
  };
  // The recorded frame with batches joined where their draws commute, into merged_.
  const Frame& merge();
  // The batch the next triangles join. exact: they sample the picture one to one, so either smoothing
  // draws them alike.
  DrawBatch& batchFor(GpuPicture* picture, BlendMode blend, bool smoothing, bool exact = false);
  // Nothing inside the box (target pixels) can show: outside the clip, or the frame's bounds.
  bool outside(float x0, float y0, float x1, float y1) const;
  long covered(float x0, float y0, float x1, float y1) const;
  // Where untextured quads are drawn from: white_, and uv, the centre of its white block.
  bool white(Point& uv);
  static std::uint8_t channel(std::uint32_t rgb, int shift) {
    return static_cast<std::uint8_t>((rgb >> shift) & 0xFF);
  }

  GpuBackend& gpu_;
  std::vector<State> states_;
  std::vector<std::optional<IntRect>> clips_;
  IntRect bounds_;
  Frame frame_;                           // being recorded
  Frame handedOver_;                      // the last one end() handed to the back end, as recorded
  Frame merged_;                          // reused by merge()
  std::vector<std::vector<int>> joined_;  // reused by merge(): each merged batch's recorded ones
  bool lastBatchExact_ = false;           // the last batch holds only one-to-one quads
  bool handedOverAny_ = false;
  std::uint64_t handedOverVersion_ = 0;  // the back end's content version then
  RenderStats stats_;
  float baseScale_ = 1;
  GpuPicture* white_ = nullptr;
};

}  // namespace engine
