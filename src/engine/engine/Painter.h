#pragma once
// Draws the display tree into batches. Each object's render() pushes its triangles through the painter
// in the current state (matrix to target pixels, alpha multiplied down the tree, blend mode, clip); the
// painter joins consecutive triangles of the same picture, blend mode, smoothing and clip into one batch
// and hands all batches to the back end at the end of the frame.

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
};

class Painter {
 public:
  explicit Painter(GpuBackend& gpu);

  GpuBackend& gpu() { return gpu_; }
  // Starts a frame; base maps stage points to target pixels.
  void begin(const Matrix& base = {});
  // Target pixels per stage point of the frame's base (a window's resolution; 1 on the stage target).
  float baseScale() const { return baseScale_; }
  // Hands the frame's batches to the back end.
  void end();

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
  void drawQuad(GpuPicture* picture, const Point (&pos)[4], const Point (&uv)[4],
                const std::uint32_t (&colors)[4], float alpha, bool smoothing);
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
  DrawBatch& batchFor(GpuPicture* picture, bool smoothing, int vertexCount);
  static std::uint8_t channel(std::uint32_t rgb, int shift) {
    return static_cast<std::uint8_t>((rgb >> shift) & 0xFF);
  }

  GpuBackend& gpu_;
  std::vector<State> states_;
  std::vector<std::optional<IntRect>> clips_;
  std::vector<Vertex> vertices_;
  std::vector<int> indices_;
  std::vector<DrawBatch> batches_;
  RenderStats stats_;
  float baseScale_ = 1;
};

}  // namespace engine
