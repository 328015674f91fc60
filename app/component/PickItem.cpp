/*
 * Lays out a panel of stepper columns above a two-part action strip and reports the user's choice
 * through events. The constructor builds the tree once, with its height derived from the steppers'
 * own height. From then on a frame listener waits for one column to have a scroll range, and
 * checkReady makes the subclass's first selection and drops that listener. A tap on either half
 * flashes the shared dim quad; the set half also brings the columns to rest before it asks the
 * subclass for its data.
 */
#include "component/PickItem.h"

#include "SoravaHoroEvents.h"
#include "SoravaHoroStage.h"
#include "component/TapButton.h"
#include "engine/Image.h"
#include "engine/Stage.h"
#include "engine/TextField.h"
#include "engine/Tween.h"
#include "manager/SoravaHoroAM.h"
#include "theme/SoravaHoroTheme.h"

#include <algorithm>

namespace {
constexpr float kTitleHeight = 90;
constexpr float kGap = 24;
constexpr float kColumnStep = 130;
constexpr std::uint32_t kPanelColor = 0x161530;
constexpr std::uint32_t kStripColor = 0x0E0D22;
// Inside the picture's rounded corners (radius 22).
constexpr float kCornerInset = 8;
constexpr float kRowMargin = 8;

engine::TextFormat labelFormat(float size) {
  return SoravaHoroTheme::textFormat(size, 0xFFFFFF, engine::HAlign::Center, engine::VAlign::Center);
}

// How wide the widest of the values is in the rows' format.
float widestRow(const std::vector<std::string>& values) {
  // Each value is measured in a throwaway field that grows to its text. An empty list gives 0,
  // which leaves the column at its normal width.
  float widest = 0;
  for (const std::string& value : values) {
    engine::TextField row(0, 0, value, ScrollStepperItem::rowFormat());
    row.setAutoSize(engine::AutoSize::Both);
    widest = std::max(widest, row.width());
  }
  return widest;
}

float stepperHeight() {
  // Two arrows at twice the picture's height and three rows.
  const engine::TexturePtr arrow = SoravaHoroAM::getTextureOrPlaceholder("picker_arrow");
  // Has to agree with the stepper's own layout: two arrows at scale 2 make four picture heights.
  // If the arrow scale or the row count changes there and not here, the strip no longer starts
  // where the columns end.
  return arrow->height() * 4 + ScrollStepperItem::item_h * ScrollStepperItem::kVisibleRows;
}
}  // namespace

PickItem::PickItem(const std::string& title, std::vector<std::vector<std::string>> columns, int readyColumn)
    : readyColumn_(readyColumn) {
  // The strip starts at 90 + 24 + columnsH + 24, so the whole panel is columnsH + 228 high.
  const float columnsH = stepperHeight();
  const float stripTop = kTitleHeight + kGap + columnsH + kGap;
  const float height = stripTop + kStripHeight;

  // The panel: a picture when the art has one, else a plain dark rectangle.
  if (engine::TexturePtr art = SoravaHoroAM::getTexture("picker_panel")) {
    // The card is opaque inside its rounded corners: this says so to whoever reads the tree, and
    // nothing of it shows.
    auto backing =
        engine::make<engine::Quad>(kWidth - 2 * kCornerInset, height - 2 * kCornerInset, kPanelColor);
    backing->setPosition(kCornerInset, kCornerInset);
    backing->setTouchable(false);
    addChild(backing);
    auto panel = engine::make<engine::Image>(art);
    panel->setWidth(kWidth);
    panel->setHeight(height);
    panel->setTouchable(false);
    addChild(panel);
  } else {
    // Without the picture the strip needs its own darker rectangle; the picture branch draws none.
    auto panel = engine::make<engine::Quad>(kWidth, height, kPanelColor);
    addChild(panel);
    auto strip = engine::make<engine::Quad>(kWidth, kStripHeight, kStripColor);
    strip->setPosition(0, stripTop);
    addChild(strip);
  }

  auto titleField = engine::make<engine::TextField>(kWidth, kTitleHeight, title, labelFormat(50));
  titleField->setTouchable(false);
  addChild(titleField);
  auto rule = engine::make<engine::Quad>(kWidth - 40, 2.0f, ScrollStepperItem::kAccentColor);
  rule->setPosition(20, kTitleHeight - 2);
  rule->setTouchable(false);
  addChild(rule);
  auto stripRule = engine::make<engine::Quad>(kWidth, 2.0f, ScrollStepperItem::kAccentColor);
  stripRule->setPosition(0, stripTop);
  stripRule->setTouchable(false);
  addChild(stripRule);
  auto split = engine::make<engine::Quad>(2.0f, kStripHeight - 20, ScrollStepperItem::kAccentColor);
  split->setPosition(kWidth / 2 - 1, stripTop + 10);
  split->setAlpha(0.6f);
  split->setTouchable(false);
  addChild(split);

  const int n = static_cast<int>(columns.size());
  for (int i = 0; i < n; ++i) {
    // A column wider than 70 where its values need it (the years), on the same middle: every row shows
    // at the rows' size.
    const float columnWidth = std::max(kColumnWidth, widestRow(columns[i]) + kRowMargin);
    // The width is measured on the line before because the values are moved away here; columns[i]
    // must not be read afterwards.
    auto stepper = engine::make<ScrollStepperItem>(std::move(columns[i]), columnWidth);
    // Centres are 130 apart and symmetric about the panel's middle at 240. Three columns have
    // centres 110, 240 and 370, so a 70 wide one starts at 75, 205 or 335; two columns have
    // centres 175 and 305. A wider column grows equally to both sides.
    stepper->setPosition(kWidth / 2 + (i - (n - 1) / 2.0f) * kColumnStep - columnWidth / 2,
                         kTitleHeight + kGap);
    addChild(stepper);
    steppers.push_back(stepper);
  }

  // One quad serves both halves; feedback moves it under the tapped one. It is added before the
  // labels, so it darkens the strip and not their text.
  dim = engine::make<engine::Quad>(kWidth / 2, kStripHeight, 0x000000);
  dim->setPosition(0, stripTop);
  dim->setVisible(false);
  dim->setTouchable(false);
  addChild(dim);

  for (int half = 0; half < 2; ++half) {
    auto label = engine::make<engine::TextField>(kWidth / 2, kStripHeight, half == 0 ? "Cancel" : "Set",
                                                 labelFormat(46));
    label->setPosition(half * kWidth / 2, stripTop);
    label->setTouchable(false);
    label->setSemanticRole(engine::SemanticRole::Hidden);  // read as the action area's label
    addChild(label);
  }

  // Invisible action areas over the two halves.
  const engine::TexturePtr area = SoravaHoroAM::getTextureOrPlaceholder("picker_arrow");
  for (int half = 0; half < 2; ++half) {
    auto button =
        engine::make<TapButton>(area, "", static_cast<int>(kWidth / 2), static_cast<int>(kStripHeight));
    button->setName(half == 0 ? "cancel" : "set");
    button->setSemanticLabel(half == 0 ? "ยกเลิก" : "ตกลง");
    // The texture just gives the button an area and is not seen; the visible answer to a tap is
    // the dim quad.
    button->setAlpha(0);
    button->AlphaWhenClick = false;
    button->DimWhenClick = false;
    button->setPosition(half * kWidth / 2, stripTop);
    addChild(button);
    (half == 0 ? btn_cancel : btn_set) = button;
  }
  cancelListener_ = core::Subscription(*btn_cancel, engine::events::kTriggered, [this](core::Event&) {
    feedback(*btn_cancel);
    dispatchEventWith(appevents::kClose);
  });
  setListener_ = core::Subscription(*btn_set, engine::events::kTriggered, [this](core::Event&) {
    feedback(*btn_set);
    // The order matters: setData runs after the columns have been stopped on a choosable row, so
    // the reported data matches what stays on screen.
    holdColumns();
    dispatchEventWith(appevents::kSet, false, setData());
  });

  // The first selection can't be made in this constructor: setFirstSelection is pure virtual and
  // the subclass is not built yet, and the columns may not have a scroll range.
  frameListener_ =
      core::Subscription(*this, engine::events::kEnterFrame, [this](core::Event&) { checkReady(); });
}

PickItem::~PickItem() = default;

void PickItem::holdColumns() {
  for (const auto& stepper : steppers) stepper->hold();
}

float PickItem::columnX(int index) const {
  // An index outside the columns throws std::out_of_range.
  return steppers.at(index)->x();
}

float PickItem::columnsTop() const {
  return kTitleHeight + kGap;
}

void PickItem::checkReady() {
  // If readyColumn_ lies past the last stepper, the first selection is never made and
  // initialised() stays false.
  if (initialised_ || readyColumn_ >= static_cast<int>(steppers.size())) return;
  if (!steppers[readyColumn_]->IsReadyToInit()) return;
  // Set before the call, so the selection runs once, and initialised() is already true while
  // setFirstSelection works.
  initialised_ = true;
  frameListener_.reset();
  setFirstSelection();
}

void PickItem::feedback(TapButton& half) {
  engine::Stage* stage = this->stage();
  // A second tap during the fade starts again from the full dim; the earlier fade must not go on
  // lowering it.
  if (stage) stage->juggler().removeTweens(dim.get());
  dim->setX(half.x());
  dim->setAlpha(kDimAlpha);
  dim->setVisible(true);
  // Off the stage there is no juggler to run the fade, so the quad is hidden at once.
  if (!stage) {
    dim->setVisible(false);
    return;
  }
  // The callback holds the quad weakly: it does not keep it alive, and does nothing if it has
  // gone.
  std::weak_ptr<engine::Quad> weak = dim;
  stage->juggler().tween(dim, kDimFade).fadeTo(0).onComplete([weak] {
    if (auto d = weak.lock()) d->setVisible(false);
  });
}

void PickItem::dispose() {
  if (isDisposed()) return;
  // Ends a running fade before the quad's container is disposed.
  if (engine::Stage* stage = this->stage(); stage && dim) stage->juggler().removeTweens(dim.get());
  cancelListener_.reset();
  setListener_.reset();
  frameListener_.reset();
  Container::dispose();
}
