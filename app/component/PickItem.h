#pragma once
// What the date and the time picker share: a dark panel with a title over an accent rule, steppers side
// by side, and an action strip of two halves, "ยกเลิก" and "ตกลง", each under an invisible action area.
// The picker never closes itself: it emits "set" (with its data) or "close", and its screen closes it.
// The first selection is set once, the first time the named stepper has laid out its rows.

#include "component/ScrollStepperItem.h"
#include "engine/DisplayObject.h"
#include "engine/Image.h"

#include <memory>
#include <string>
#include <vector>

namespace engine {
class TextField;
}
class TapButton;

class PickItem : public engine::Container {
 public:
  static constexpr float kWidth = 480;
  static constexpr float kColumnWidth = 70;
  static constexpr float kStripHeight = 90;
  static constexpr float kDimAlpha = 0.4f;
  static constexpr double kDimFade = 0.1;

  ~PickItem() override;

  std::shared_ptr<TapButton> btn_cancel;
  std::shared_ptr<TapButton> btn_set;
  std::shared_ptr<engine::Quad> dim;
  std::vector<std::shared_ptr<ScrollStepperItem>> steppers;

  // True once the first selection was set.
  bool initialised() const { return initialised_; }

  void dispose() override;

 protected:
  // columns: the value lists, left to right; readyColumn: the stepper whose readiness is tested.
  PickItem(const std::string& title, std::vector<std::vector<std::string>> columns, int readyColumn);

  // The x of a column's left edge.
  float columnX(int index) const;
  float columnsTop() const;
  virtual void setFirstSelection() = 0;
  // Before "set": what is reported is where the columns stay, also if they were still moving.
  virtual void holdColumns();
  // Data of the "set" event.
  virtual core::EventData setData() = 0;

 private:
  void feedback(TapButton& half);
  void checkReady();

  int readyColumn_;
  bool initialised_ = false;
  core::Subscription cancelListener_, setListener_, frameListener_;
};
