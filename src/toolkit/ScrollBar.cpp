/*
 * Draws a scroll bar's thumb from three numbers: the scroll position, its maximum and the page
 * size. setValues() stores them and invalidates on a change, and draw() turns them into thumbRect_
 * and lays the skin out there. Vertical and horizontal bars share the arithmetic and differ only
 * in which side counts as length.
 */
#include "toolkit/ScrollBar.h"

#include <algorithm>
#include <cmath>

namespace toolkit {

ScrollBar::ScrollBar(Direction direction) : direction_(direction) {
  setTouchable(false);
}

void ScrollBar::setThumbSkin(Skin skin) {
  thumbSkin_ = std::move(skin);
  invalidate();
}

void ScrollBar::setMinThumbLength(float v) {
  minThumbLength_ = v;
  invalidate();
}

void ScrollBar::setValues(float position, float max, float page) {
  if (position == position_ && max == max_ && page == page_) return;
  position_ = position;
  max_ = max;
  page_ = page;
  invalidate();
}

float ScrollBar::preferredThickness() const {
  if (direction_ == Direction::Vertical) return thumbSkin_.defaultWidth() + padding().left + padding().right;
  return thumbSkin_.defaultHeight() + padding().top + padding().bottom;
}

// thumbRect_ is written only by draw(), so a pending change has to be drawn before the value is
// read.
engine::Rect ScrollBar::thumbRect() const {
  width();  // validates
  return thumbRect_;
}

void ScrollBar::draw() {
  const bool vertical = direction_ == Direction::Vertical;
  setActualSize(vertical ? preferredThickness() : 0, vertical ? 0 : preferredThickness());
  thumb_.show(*this, thumbSkin_, 0);
  const float along = vertical ? actualHeight() : actualWidth();
  const float start = vertical ? padding().top : padding().left;
  const float track = std::max(0.f, along - start - (vertical ? padding().bottom : padding().right));
  // Pulled past an edge, the thumb shrinks by the overshoot.
  float overshoot = 0;
  if (position_ < 0) overshoot = -position_;
  if (position_ > max_) overshoot = position_ - max_;
  const float content = page_ + std::max(0.f, max_);
  // With track 200, page 100 and maximum 300 the content is 400 and the thumb 50 long. Pulled to
  // -40 it loses 40 * 200 / 400 = 20 and is 30 long, unless the minimum is larger.
  float length = content > 0 ? track * page_ / content : track;
  length -= overshoot * (content > 0 ? track / content : 0);
  // The track is the outer limit: a minimum longer than the track gives way to it.
  length = std::min(track, std::max(minThumbLength_, length));
  const float ratio = max_ > 0 ? std::clamp(position_ / max_, 0.f, 1.f) : 0.f;
  const float offset = std::round(start + (track - length) * ratio);
  const float thickness = vertical ? thumbSkin_.defaultWidth() : thumbSkin_.defaultHeight();
  if (vertical) {
    thumbRect_ = {padding().left, offset, thickness, std::round(length)};
  } else {
    thumbRect_ = {offset, padding().top, std::round(length), thickness};
  }
  thumb_.layout(thumbRect_.x, thumbRect_.y, thumbRect_.width, thumbRect_.height);
}

}  // namespace toolkit
