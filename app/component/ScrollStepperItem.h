#pragma once
// A narrow column of values of which three rows show at a time; the value in the middle row is the
// selected one. Dragged or flicked, the column settles on the nearest row; the arrows above and below
// move it one row at a time, without wrapping around, and so does each notch of the mouse wheel. A drag
// that starts on an arrow or beside it (within the column's width) moves the column too, and a flick
// from there coasts as one on the rows does. Rows past the
// choosable ones show greyed: the column skips them and settles on the last choosable row.

#include "engine/DisplayObject.h"
#include "engine/Image.h"
#include "engine/TextField.h"
#include "theme/SoravaHoroTheme.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace toolkit {
class ScrollContainer;
}
class TapButton;

class ScrollStepperItem : public engine::Container {
 public:
  static constexpr float item_h = 55;
  static constexpr int kVisibleRows = 3;
  static constexpr double kSettleTime = 1.0;
  static constexpr double kStepTime = 0.5;
  static constexpr std::uint32_t kAccentColor = SoravaHoroTheme::GOLD_COLOR;
  static constexpr float kUnchoosableAlpha = 0.3f;

  // values: at least two; the stepper puts an empty entry in front and one behind.
  explicit ScrollStepperItem(std::vector<std::string> values, float columnWidth = 60);
  ~ScrollStepperItem() override;

  // The position of the selected value among the values given (0 for the first).
  int SelectIndex() const;
  // Jumps there at once; index from 0 to numlistscroll.
  void SelectIndex(int index);
  // The selected value ("" when there is none).
  std::string SelectItem() const;
  // Selects the value if it is among the values; "" and unknown texts do nothing.
  void SelectItem(const std::string& value);
  // True once the scroll area has laid out its rows.
  bool IsReadyToInit() const;

  // Moves one row from the nearest row (as the arrows do), stopping any scroll under way.
  void stepBy(int rows);
  // Stops any scroll under way and stands at once on the nearest choosable row, the one SelectIndex()
  // reports.
  void hold();
  // Only the first `count` values can be chosen (at least one; all of them at first); the others show
  // greyed. Does not move the column.
  void setChoosable(int count);
  int choosable() const { return choosable_; }
  // The row of a value (0 for the first), null past the last.
  engine::TextField* row(int index) const;

  const std::vector<std::string>& listItem() const { return listItem_; }
  int numlistscroll() const { return numlistscroll_; }
  float columnWidth() const { return columnWidth_; }
  // The rows' text: "DB Ozone X" 38, white, centred both ways.
  static engine::TextFormat rowFormat();

  std::shared_ptr<TapButton> btn_up;
  std::shared_ptr<TapButton> btn_down;
  // Invisible areas under the arrows, across the column's width, that drag the column.
  std::shared_ptr<engine::Quad> grip_up, grip_down;
  std::shared_ptr<toolkit::ScrollContainer> scroller;

  std::string className() const override { return "ScrollStepperItem"; }
  void dispose() override;

 protected:
  // Off the stage nothing moves on: the column stands on the row it reports, not between two.
  void onStageChanged(engine::Stage* stage) override;

 private:
  float steph() const;
  int nearestRow() const;
  void settle();
  int lastChoosableRow() const;
  void onBandTouch(core::Event& e);

  std::vector<std::string> listItem_;
  int numlistscroll_ = 0;
  float columnWidth_;
  int choosable_ = 0;
  std::vector<std::shared_ptr<engine::TextField>> rows_;
  // The row the arrows or the wheel are taking the column to, while they do: quick steps add up.
  std::optional<int> stepTarget_;
  // The touch dragging the column from beside an arrow.
  std::optional<int> gripTouch_;
  float gripStartY_ = 0;
  double gripStartTime_ = 0;
  bool gripDragging_ = false;
  bool claiming_ = false;
  core::Subscription upListener_, downListener_, settleListener_, startListener_, bandListener_;
};
