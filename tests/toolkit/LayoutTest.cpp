// Vertical layout and the layout group.
#include "TestSupport.h"

#include "engine/Image.h"
#include "toolkit/LayoutGroup.h"
#include "toolkit/VerticalLayout.h"

namespace toolkit::testing {
namespace {

// Checks vertical stacking on plain quads and then inside a layout group. The layout works on raw
// pointers, which the tests take from addChild() while the parent container keeps the quads alive.
// It writes positions into the items and returns the size they take up; a group does this with its
// own children and measures itself by the result.
TEST(VerticalLayoutTest, StacksWithGapAndPaddings) {
  auto parent = engine::make<engine::Container>();
  std::vector<engine::DisplayObject*> items;
  const float heights[] = {40, 10, 25};
  for (float h : heights) items.push_back(parent->addChild(engine::make<engine::Quad>(100, h)));
  VerticalLayout layout;
  layout.gap = 50;
  layout.paddingTop = 7;
  layout.paddingBottom = 3;
  layout.paddingLeft = 5;
  const engine::Point size = layout.layout(items, 400);
  EXPECT_FLOAT_EQ(items[0]->y(), 7);
  EXPECT_FLOAT_EQ(items[1]->y(), 7 + 40 + 50);
  EXPECT_FLOAT_EQ(items[2]->y(), 7 + 40 + 50 + 10 + 50);
  EXPECT_FLOAT_EQ(items[0]->x(), 5);
  EXPECT_FLOAT_EQ(size.y, 7 + 40 + 50 + 10 + 50 + 25 + 3);
  // The width handed in comes back, although the quads need only 5 + 100.
  EXPECT_FLOAT_EQ(size.x, 400);
}

TEST(VerticalLayoutTest, AlignsByBoundsSoPivotsAreRespected) {
  auto parent = engine::make<engine::Container>();
  auto centred = engine::make<engine::Quad>(100, 40);
  centred->setPivot(50, 20);
  auto right = engine::make<engine::Quad>(60, 10);
  std::vector<engine::DisplayObject*> items{parent->addChild(centred), parent->addChild(right)};
  VerticalLayout layout;
  layout.horizontalAlign = HorizontalAlign::Center;
  layout.layout(items, 300);
  EXPECT_FLOAT_EQ(centred->x(), 150);  // its pivot is its centre
  // The pivot lies 20 below the quad's top edge, so a top at 0 means y is 20.
  EXPECT_FLOAT_EQ(centred->y(), 20);
  layout.horizontalAlign = HorizontalAlign::Right;
  layout.layout(items, 300);
  // The right edge meets 300, so x is 300 - 60.
  EXPECT_FLOAT_EQ(right->x(), 240);
}

TEST(LayoutGroupTest, MeasuresItsContentAndFollowsChildrenThatGrow) {
  auto group = engine::make<LayoutGroup>();
  VerticalLayout layout;
  layout.gap = 30;
  group->setLayout(layout);
  auto a = engine::make<engine::Quad>(120, 40);
  auto b = engine::make<engine::Quad>(80, 20);
  group->addChild(a);
  group->addChild(b);
  group->readjustLayout();
  // 40 + 30 + 20 down; across, the widest child decides.
  EXPECT_FLOAT_EQ(group->height(), 90);
  EXPECT_FLOAT_EQ(group->width(), 120);
  EXPECT_FLOAT_EQ(b->y(), 70);
  a->setSize(120, 100);
  // The group takes in the child's new height here: b moves to 100 + 30.
  group->readjustLayout();
  EXPECT_FLOAT_EQ(b->y(), 130);
}

}  // namespace
}  // namespace toolkit::testing
