#pragma once
// A skin: a texture (optionally nine- or three-sliced, with a default size), or a ready display object.
// SkinSlot shows one skin at a time as a child of a control; texture skins share one image, so changing
// state only swaps the texture.

#include "engine/DisplayObject.h"
#include "engine/Image.h"
#include "engine/Texture.h"

namespace toolkit {

struct Skin {
  engine::TexturePtr texture;
  engine::Slicing slicing;
  float width = 0;  // default size; 0: the texture's
  float height = 0;
  engine::DisplayObjectPtr object;  // instead of a texture

  static Skin fromTexture(engine::TexturePtr texture, engine::Slicing slicing = {}, float width = 0,
                          float height = 0);
  static Skin fromObject(engine::DisplayObjectPtr object);
  // A nine-sliced texture skin; grid in texture points.
  static Skin nineSliced(engine::TexturePtr texture, engine::Rect grid, float width = 0, float height = 0);

  bool empty() const { return !texture && !object; }
  float defaultWidth() const;
  float defaultHeight() const;
};

class SkinSlot {
 public:
  // Shows skin as owner's child at index (clamped); an empty skin shows nothing.
  void show(engine::Container& owner, const Skin& skin, int index = 0);
  void clear(engine::Container& owner);
  // Places and sizes what is shown.
  void layout(float x, float y, float width, float height);
  engine::DisplayObject* current() const { return shown_.get(); }
  // The texture shown, when the skin is a texture.
  engine::TexturePtr currentTexture() const;

 private:
  engine::ImagePtr image_;
  engine::DisplayObjectPtr shown_;
};

}  // namespace toolkit
