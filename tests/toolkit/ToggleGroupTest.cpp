// Single-choice buttons in a group.
#include "TestSupport.h"

#include "toolkit/Events.h"
#include "toolkit/Radio.h"
#include "toolkit/ToggleGroup.h"

namespace toolkit::testing {
namespace {

class ToggleGroupTest : public StageTest {
 protected:
  RadioPtr addRadio(float y) {
    auto r = engine::make<Radio>("choice");
    r->setSize(300, 80);
    r->setPosition(0, y);
    stage_->addChild(r);
    radios_.push_back(r);
    return r;
  }
  std::vector<RadioPtr> radios_;
};

TEST_F(ToggleGroupTest, ExactlyOneSelectedOnceItHasItems) {
  ToggleGroup group;
  int changes = 0;
  group.addEventListener(events::kChange, [&](core::Event&) { ++changes; });
  EXPECT_EQ(group.selectedIndex(), -1);
  for (int i = 0; i < 3; ++i) addRadio(i * 100.f)->setToggleGroup(&group);
  EXPECT_EQ(group.selectedIndex(), 0);
  EXPECT_TRUE(radios_[0]->isSelected());
  EXPECT_FALSE(radios_[1]->isSelected());
  EXPECT_EQ(changes, 1);

  group.setSelectedIndex(2);
  EXPECT_FALSE(radios_[0]->isSelected());
  EXPECT_TRUE(radios_[2]->isSelected());
  EXPECT_EQ(group.selectedItem(), radios_[2].get());
  EXPECT_EQ(changes, 2);

  // Deselecting the selected one is refused while a selection is needed; bad indices are ignored.
  radios_[2]->setSelected(false);
  EXPECT_TRUE(radios_[2]->isSelected());
  group.setSelectedIndex(7);
  group.setSelectedIndex(-1);
  EXPECT_EQ(group.selectedIndex(), 2);
  EXPECT_EQ(changes, 2);
}

TEST_F(ToggleGroupTest, TappingARadioSelectsItAndDeselectsTheOthers) {
  ToggleGroup group;
  for (int i = 0; i < 3; ++i) addRadio(i * 100.f)->setToggleGroup(&group);
  tap(50, 140);
  EXPECT_EQ(group.selectedIndex(), 1);
  EXPECT_FALSE(radios_[0]->isSelected());
  // A tap on the selected one keeps it selected.
  tap(50, 140);
  EXPECT_EQ(group.selectedIndex(), 1);
  EXPECT_TRUE(radios_[1]->isSelected());
}

TEST_F(ToggleGroupTest, RemovingItems) {
  ToggleGroup group;
  for (int i = 0; i < 3; ++i) addRadio(i * 100.f)->setToggleGroup(&group);
  group.setSelectedIndex(2);
  // The selected item leaving moves the selection to a neighbour.
  group.removeItem(*radios_[2]);
  EXPECT_EQ(group.numItems(), 2);
  EXPECT_EQ(group.selectedIndex(), 1);
  EXPECT_EQ(radios_[2]->toggleGroup(), nullptr);

  int changes = 0;
  group.addEventListener(events::kChange, [&](core::Event&) { ++changes; });
  group.removeAllItems();
  EXPECT_EQ(group.selectedIndex(), -1);
  EXPECT_EQ(group.selectedItem(), nullptr);
  EXPECT_EQ(changes, 1);
  // A new list starts again with its first item.
  addRadio(400)->setToggleGroup(&group);
  EXPECT_EQ(group.selectedIndex(), 0);
}

TEST_F(ToggleGroupTest, DestroyedItemsLeaveTheGroupAndAGoneGroupLetsItemsGo) {
  ToggleGroup group;
  {
    auto a = engine::make<Radio>("a");
    auto b = engine::make<Radio>("b");
    a->setToggleGroup(&group);
    b->setToggleGroup(&group);
    EXPECT_EQ(group.numItems(), 2);
  }
  EXPECT_EQ(group.numItems(), 0);
  EXPECT_EQ(group.selectedIndex(), -1);

  auto c = engine::make<Radio>("c");
  {
    ToggleGroup temporary;
    c->setToggleGroup(&temporary);
  }
  EXPECT_EQ(c->toggleGroup(), nullptr);
  c->setSelected(false);  // no group to ask any more
  EXPECT_FALSE(c->isSelected());
}

}  // namespace
}  // namespace toolkit::testing
