/*
 * Describes a skin as either a texture or a ready display object, and shows one in a container
 * through a slot. SkinSlot::show() swaps the child only when it differs from the one shown, and
 * layout() then sizes it, so show() has to come first.
 */
#include "toolkit/Skin.h"

#include <algorithm>

namespace toolkit {

Skin Skin::fromTexture(engine::TexturePtr texture, engine::Slicing slicing, float width, float height) {
  Skin s;
  s.texture = std::move(texture);
  s.slicing = slicing;
  s.width = width;
  s.height = height;
  return s;
}

Skin Skin::fromObject(engine::DisplayObjectPtr object) {
  Skin s;
  s.object = std::move(object);
  return s;
}

Skin Skin::nineSliced(engine::TexturePtr texture, engine::Rect grid, float width, float height) {
  engine::Slicing slicing;
  slicing.mode = engine::Slicing::Mode::Nine;
  slicing.grid = grid;
  return fromTexture(std::move(texture), slicing, width, height);
}

// An explicit size wins, then the texture's, then the object's; an empty skin gives 0.
float Skin::defaultWidth() const {
  if (width > 0) return width;
  if (texture) return texture->width();
  if (object) return object->width();
  return 0;
}

float Skin::defaultHeight() const {
  if (height > 0) return height;
  if (texture) return texture->height();
  if (object) return object->height();
  return 0;
}

// An object takes precedence over a texture. Textures share one image that is kept and reused, so
// changing state does not create a new child. An empty skin leaves next null, which removes what
// was shown.
void SkinSlot::show(engine::Container& owner, const Skin& skin, int index) {
  engine::DisplayObjectPtr next;
  if (skin.object) {
    next = skin.object;
  } else if (skin.texture) {
    if (!image_) {
      image_ = engine::make<engine::Image>(skin.texture);
      image_->setTouchable(false);
    } else if (image_->texture() != skin.texture) {
      image_->setTexture(skin.texture);
    }
    image_->setSlicing(skin.slicing);
    next = image_;
  }
  if (next != shown_) {
    if (shown_ && shown_->parent() == &owner) owner.removeChild(shown_.get());
    shown_ = next;
  }
  if (!shown_) return;
  const int clamped = std::clamp(index, 0, owner.numChildren());
  if (shown_->parent() != &owner) {
    owner.addChildAt(shown_, clamped);
  } else if (owner.getChildIndex(shown_.get()) != std::min(clamped, owner.numChildren() - 1)) {
    owner.setChildIndex(shown_.get(), std::min(clamped, owner.numChildren() - 1));
  }
}

void SkinSlot::clear(engine::Container& owner) {
  if (shown_ && shown_->parent() == &owner) owner.removeChild(shown_.get());
  // image_ is kept, so a later show() can reuse it.
  shown_.reset();
}

void SkinSlot::layout(float x, float y, float width, float height) {
  if (!shown_) return;
  shown_->setPosition(x, y);
  if (shown_ == image_) {
    image_->setSize(width, height);
  } else {
    shown_->setWidth(width);
    shown_->setHeight(height);
  }
}

engine::TexturePtr SkinSlot::currentTexture() const {
  if (shown_ && shown_ == image_) return image_->texture();
  return nullptr;
}

}  // namespace toolkit
