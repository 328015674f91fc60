/*
 * Stacks items top to bottom inside the paddings, aligns each horizontally, and returns the total
 * content size. All boxes are measured before anything moves, because without a given width the
 * widest item sets the space for alignment.
 */
#include "toolkit/VerticalLayout.h"

#include <algorithm>

namespace toolkit {

engine::Point VerticalLayout::layout(const std::vector<engine::DisplayObject*>& items, float width) const {
  float widest = 0;
  std::vector<engine::Rect> boxes;
  boxes.reserve(items.size());
  for (engine::DisplayObject* item : items) {
    const engine::Rect b = item->parent() ? item->bounds(item->parent()) : item->bounds(nullptr);
    boxes.push_back(b);
    widest = std::max(widest, b.width);
  }
  // A width of zero or less means measuring: the widest item then fills the inner width.
  const float innerW = width > 0 ? width - paddingLeft - paddingRight : widest;
  float y = paddingTop;
  for (std::size_t i = 0; i < items.size(); ++i) {
    engine::DisplayObject* item = items[i];
    const engine::Rect& b = boxes[i];
    float x = paddingLeft;
    // With width 200, paddings of 10 and an item 100 wide, x = 10 + (180 - 100) / 2 = 50.
    if (horizontalAlign == HorizontalAlign::Center) x += (innerW - b.width) / 2;
    if (horizontalAlign == HorizontalAlign::Right) x += innerW - b.width;
    // Move by the offset between where the bounds are and where they should be.
    item->setPosition(item->x() + (x - b.x), item->y() + (y - b.y));
    y += b.height;
    if (i + 1 < items.size()) y += gap;
  }
  const float contentW = (width > 0 ? width : widest + paddingLeft + paddingRight);
  return {contentW, y + paddingBottom};
}

}  // namespace toolkit
