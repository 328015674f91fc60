#pragma once
// Textured and coloured quads.

#include "engine/DisplayObject.h"
#include "engine/Texture.h"

#include <array>
#include <cstdint>
#include <optional>

namespace engine {

// A rectangle of one colour (0xRRGGBB), or one colour per corner.
class Quad : public DisplayObject {
 public:
  Quad(float width, float height, std::uint32_t color = 0xFFFFFF);

  std::uint32_t color() const { return colors_[0]; }
  void setColor(std::uint32_t rgb);
  // Corners 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right.
  void setVertexColor(int corner, std::uint32_t rgb);
  std::uint32_t vertexColor(int corner) const { return colors_[corner]; }

  // Resizes the quad itself (not its scale).
  void setSize(float width, float height);
  float quadWidth() const { return w_; }
  float quadHeight() const { return h_; }

  Rect bounds(const DisplayObject* targetSpace) const override;
  void render(Painter& painter) override;
  const char* kind() const override { return "quad"; }

 protected:
  // A picture means something to a reader only when given a label.
  SemanticRole defaultSemanticRole() const override {
    return semanticLabel().empty() ? SemanticRole::None : SemanticRole::Image;
  }

  float w_, h_;
  std::array<std::uint32_t, 4> colors_;
};

// How an image stretches its texture: whole, nine slices, or three slices along one axis.
struct Slicing {
  enum class Mode { None, Nine, ThreeHorizontal, ThreeVertical } mode = Mode::None;
  Rect grid;         // Nine: the stretchable centre, in texture points
  float first = 0;   // Three: size of the first end region
  float second = 0;  // Three: size of the stretchable middle region
};

// A textured quad, tinted by its colour (white: untinted). Its size is the texture's size unless set.
class Image : public Quad {
 public:
  explicit Image(TexturePtr texture);

  const TexturePtr& texture() const { return texture_; }
  // Keeps the current size; call readjustSize() to take the new texture's size.
  void setTexture(TexturePtr texture);
  void readjustSize();

  // Per-corner texture coordinates (corners as for Quad), [0, 1] across the texture; with a repeating
  // texture they may run beyond and the texture wraps.
  Point texCoords(int corner) const { return uv_[corner]; }
  void setTexCoords(int corner, Point uv);

  const Slicing& slicing() const { return slicing_; }
  void setSlicing(const Slicing& s) { slicing_ = s; }
  bool smoothing() const { return smoothing_; }
  void setSmoothing(bool s) { smoothing_ = s; }

  // An image drawn after this one under the same parent, unturned: where its picture's foot is opaque
  // (PictureAreas::opaqueFrom), this one is left undrawn, in strips of kCoverStrip picture pixels. Meant
  // for an opaque backdrop drawn with BlendMode::None (small strips would otherwise be blended).
  static constexpr int kCoverStrip = 32;
  void setCoveredBy(std::weak_ptr<const Image> front) { coveredBy_ = std::move(front); }

  void render(Painter& painter) override;
  const char* kind() const override { return "image"; }

 private:
  struct Mapping;
  bool mapping(Mapping& m) const;
  bool hasDefaultTexCoords() const;
  // The texture is its whole picture (not a part of an atlas).
  bool wholePicture(const Mapping& m) const;
  bool uniformColor() const;
  // Where the texture is laid out in the image's space (a trimmed texture inside its frame).
  Rect destination(const Mapping& m) const;
  // The tint at a point of the image, between its corners' colours.
  std::uint32_t colorAt(Point p) const;
  void renderSlices(Painter& painter, const Mapping& m);
  // False when the texture does not wrap here: nothing drawn.
  bool renderWrapped(Painter& painter, const Mapping& m);
  // The texture coordinates run with the quad's edges, unmirrored: corners (u0, v0) to (u1, v1).
  bool upright() const;
  // The picture's areas are known and tell what draws under the painter's blend mode.
  bool areasApply(const Painter& painter, const Mapping& m) const;
  // The picture's pixels from (a rectangle of them) laid onto to (in the image's space), only where they
  // draw anything.
  void renderAreas(Painter& painter, const Mapping& m, const Rect& from, const Rect& to);
  // False when no image in front covers any of it: nothing drawn.
  bool renderUncovered(Painter& painter, const Mapping& m);

  TexturePtr texture_;
  std::array<Point, 4> uv_{Point{0, 0}, Point{1, 0}, Point{0, 1}, Point{1, 1}};
  Slicing slicing_;
  bool smoothing_ = true;
  std::weak_ptr<const Image> coveredBy_;
};

using QuadPtr = std::shared_ptr<Quad>;
using ImagePtr = std::shared_ptr<Image>;

}  // namespace engine
