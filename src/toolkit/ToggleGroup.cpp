/*
 * Keeps a set of buttons with at most one selected index, holding plain pointers that it doesn't
 * own, while each button points back through group_. Most selection changes go through
 * changeSelection(), which stores the index, pushes the flags to the buttons and then dispatches
 * "change". Toggles made on a button itself come in through itemToggled(), which ignores them
 * while the group is doing the pushing.
 */
#include "toolkit/ToggleGroup.h"

#include "toolkit/Button.h"
#include "toolkit/Events.h"

#include <algorithm>

namespace toolkit {

ToggleGroup::~ToggleGroup() {
  for (Button* item : items_) item->group_ = nullptr;
}

void ToggleGroup::addItem(Button& item) {
  if (hasItem(item)) return;
  // Leaving the old group first keeps a button in one list at a time; that group may pick a new
  // selection and dispatch "change".
  if (item.group_) item.group_->removeItem(item);
  item.setToggle(true);
  item.group_ = this;
  items_.push_back(&item);
  if (selectedIndex_ < 0 && (selectionRequired_ || item.isSelected())) {
    changeSelection(numItems() - 1);
  } else if (item.isSelected()) {
    // The group's existing selection wins over a newcomer that arrives already selected.
    item.setSelectedFromGroup(false);
  }
}

void ToggleGroup::removeItem(Button& item) {
  const int index = getItemIndex(item);
  if (index < 0) return;
  items_.erase(items_.begin() + index);
  item.group_ = nullptr;
  if (index == selectedIndex_) {
    selectedIndex_ = -1;
    if (selectionRequired_ && !items_.empty()) {
      // The item that moved into the gap takes over, or the new last one: removing index 2 of
      // three gives min(2, 1) = 1.
      changeSelection(std::min(index, numItems() - 1));
    } else {
      dispatchEventWith(events::kChange);
    }
  } else if (index < selectedIndex_) {
    // The same button stays selected but has moved down one place, so no "change" is dispatched.
    --selectedIndex_;
  }
}

// Uses the pointer only for comparison and, unlike removeItem(), leaves the button's group_
// untouched.
void ToggleGroup::detach(Button* item) {
  auto it = std::find(items_.begin(), items_.end(), item);
  if (it == items_.end()) return;
  const int index = static_cast<int>(it - items_.begin());
  items_.erase(it);
  if (index == selectedIndex_) {
    selectedIndex_ = -1;
    if (selectionRequired_ && !items_.empty()) {
      changeSelection(std::min(index, numItems() - 1));
    } else {
      dispatchEventWith(events::kChange);
    }
  } else if (index < selectedIndex_) {
    --selectedIndex_;
  }
}

void ToggleGroup::removeAllItems() {
  std::vector<Button*> items;
  // Emptying the list before dispatching means listeners see a group without items; the selection
  // drops to -1 even when one is required.
  items.swap(items_);
  for (Button* item : items) item->group_ = nullptr;
  if (selectedIndex_ >= 0) {
    selectedIndex_ = -1;
    dispatchEventWith(events::kChange);
  }
}

bool ToggleGroup::hasItem(const Button& item) const {
  return getItemIndex(item) >= 0;
}

Button* ToggleGroup::getItemAt(int index) const {
  if (index < 0 || index >= numItems()) return nullptr;
  return items_[index];
}

int ToggleGroup::getItemIndex(const Button& item) const {
  auto it = std::find(items_.begin(), items_.end(), &item);
  return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

void ToggleGroup::setSelectedIndex(int index) {
  if (index < -1 || index >= numItems()) return;
  // A required selection can be cleared only while the group is empty.
  if (index < 0 && selectionRequired_ && !items_.empty()) return;
  if (index == selectedIndex_) return;
  changeSelection(index);
}

void ToggleGroup::setSelectedItem(Button* item) {
  if (!item) {
    setSelectedIndex(-1);
    return;
  }
  const int index = getItemIndex(*item);
  if (index >= 0) setSelectedIndex(index);
}

void ToggleGroup::setSelectionRequired(bool required) {
  selectionRequired_ = required;
  if (required && selectedIndex_ < 0 && !items_.empty()) changeSelection(0);
}

void ToggleGroup::itemToggled(Button* item) {
  if (updating_) return;
  const int index = getItemIndex(*item);
  if (index < 0) return;
  if (item->isSelected()) {
    if (index != selectedIndex_) changeSelection(index);
  } else if (index == selectedIndex_) {
    selectedIndex_ = -1;
    dispatchEventWith(events::kChange);
  }
}

void ToggleGroup::changeSelection(int index) {
  selectedIndex_ = index;
  updating_ = true;
  // Copies: a "change" listener of an item may add or remove items.
  const std::vector<Button*> items = items_;
  for (std::size_t i = 0; i < items.size(); ++i) {
    // Skips buttons a listener has removed meanwhile; the current list is searched before the
    // copied pointer is used.
    if (std::find(items_.begin(), items_.end(), items[i]) == items_.end()) continue;
    items[i]->setSelectedFromGroup(items[i] == getItemAt(selectedIndex_));
  }
  updating_ = false;
  dispatchEventWith(events::kChange);
}

}  // namespace toolkit
