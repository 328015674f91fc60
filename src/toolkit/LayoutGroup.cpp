/*
 * A container sized by its children: a vertical layout arranges them, or without one they stay put
 * and their furthest edges count.
 */
#include "toolkit/LayoutGroup.h"

#include <algorithm>

namespace toolkit {

void LayoutGroup::setLayout(std::optional<VerticalLayout> layout) {
  layout_ = layout;
  invalidate();
}

void LayoutGroup::readjustLayout() {
  // Validates at once, for callers that need the new sizes before the next frame.
  invalidate();
  validate();
}

void LayoutGroup::render(engine::Painter& painter) {
  // Children may have changed size since the last frame without telling the group.
  invalidate();
  Control::render(painter);
}

void LayoutGroup::draw() {
  std::vector<engine::DisplayObject*> items;
  for (const auto& child : children()) items.push_back(child.get());
  if (layout_) {
    const float width = explicitWidth().value_or(0);
    const engine::Point size = layout_->layout(items, width);
    setActualSize(size.x, size.y);
    return;
  }
  // Starting at 0 means children at negative coordinates add nothing.
  float right = 0, bottom = 0;
  for (engine::DisplayObject* item : items) {
    const engine::Rect b = item->bounds(this);
    right = std::max(right, b.right());
    bottom = std::max(bottom, b.bottom());
  }
  setActualSize(right, bottom);
}

}  // namespace toolkit
