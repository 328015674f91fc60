#pragma once
// A thin scroll bar without a track: one thumb whose length shows the visible share of the content and
// whose place shows the scroll position. Its scroll container sizes it (the bar runs along the
// container's edge) and feeds it the positions; the bar takes no touches.

#include "toolkit/Control.h"
#include "toolkit/Skin.h"

namespace toolkit {

class ScrollBar : public Control {
 public:
  static constexpr const char* kStyleKind = "ScrollBar";
  enum class Direction { Vertical, Horizontal };

  explicit ScrollBar(Direction direction = Direction::Vertical);

  Direction direction() const { return direction_; }
  void setThumbSkin(Skin skin);
  const Skin& thumbSkin() const { return thumbSkin_; }
  // The shortest the thumb gets.
  float minThumbLength() const { return minThumbLength_; }
  void setMinThumbLength(float v);
  // Insets between the bar's edges and the thumb.

  // position in [0, max] (beyond it while pulled past an edge); page: the visible length.
  void setValues(float position, float max, float page);
  // The thickness across the bar: the thumb's default thickness plus the insets across.
  float preferredThickness() const;

  // Laid out first when needed.
  engine::DisplayObject* thumb() const {
    ensureValid();
    return thumb_.current();
  }
  engine::Rect thumbRect() const;  // in the bar's space

  const char* styleKind() const override { return kStyleKind; }

 protected:
  void draw() override;

 private:
  Direction direction_;
  Skin thumbSkin_;
  SkinSlot thumb_;
  float minThumbLength_ = 10;
  float position_ = 0, max_ = 0, page_ = 0;
  engine::Rect thumbRect_;
};

using ScrollBarPtr = std::shared_ptr<ScrollBar>;

}  // namespace toolkit
