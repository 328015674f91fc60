#pragma once
// Keeps exactly one of its toggle buttons selected (once it has any): selecting one deselects the others.
// Dispatches "change" when the selection moves. The group does not own its items; an item leaves the
// group when it is disposed or destroyed, and a group that goes away lets its items go.

#include "core/EventDispatcher.h"

#include <vector>

namespace toolkit {

class Button;

class ToggleGroup : public core::EventDispatcher {
 public:
  ToggleGroup() = default;
  ~ToggleGroup() override;

  // The item becomes a toggle. The first item of a group that needs a selection is selected; later
  // items join unselected.
  void addItem(Button& item);
  // The selection moves to a neighbour when the selected item leaves.
  void removeItem(Button& item);
  // Leaves the group without a selection.
  void removeAllItems();
  bool hasItem(const Button& item) const;
  int numItems() const { return static_cast<int>(items_.size()); }
  Button* getItemAt(int index) const;
  int getItemIndex(const Button& item) const;

  // -1 when there is none. Out-of-range indices are ignored (and -1 too while a selection is needed).
  int selectedIndex() const { return selectedIndex_; }
  void setSelectedIndex(int index);
  Button* selectedItem() const { return getItemAt(selectedIndex_); }
  void setSelectedItem(Button* item);

  bool isSelectionRequired() const { return selectionRequired_; }
  void setSelectionRequired(bool required);

 private:
  friend class Button;
  // An item's selection was changed on the item itself.
  void itemToggled(Button* item);
  // The item is going away: forget it without touching it.
  void detach(Button* item);
  void changeSelection(int index);

  std::vector<Button*> items_;
  int selectedIndex_ = -1;
  bool selectionRequired_ = true;
  bool updating_ = false;
};

}  // namespace toolkit
