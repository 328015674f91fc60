#pragma once
// Stacks display objects one below the other: paddings around, a gap between, each aligned horizontally
// in the given width. Items are placed by their bounds, so pivots and offset children are respected.

#include "engine/DisplayObject.h"

#include <vector>

namespace toolkit {

enum class HorizontalAlign { Left, Center, Right };

struct VerticalLayout {
  float gap = 0;
  float paddingTop = 0;
  float paddingRight = 0;
  float paddingBottom = 0;
  float paddingLeft = 0;
  HorizontalAlign horizontalAlign = HorizontalAlign::Left;

  void setPadding(float all) { paddingTop = paddingRight = paddingBottom = paddingLeft = all; }

  // Lays out the items (in their parent's space) within `width` (0: the widest item's width) and
  // returns the size of the laid-out content, paddings included.
  engine::Point layout(const std::vector<engine::DisplayObject*>& items, float width) const;
};

}  // namespace toolkit
