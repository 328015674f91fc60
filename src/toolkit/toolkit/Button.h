#pragma once
// A labelled button: a skin per state, a centred label with a text format per state, paddings and
// minimum sizes. A completed tap (the finger lifted on the button's touch area or within a small margin
// of it) dispatches engine::events::kTriggered, bubbling, with the button as target. A finger that strays
// beyond the margin, or a touch claimed by a scroll container (TouchPhase::Cancelled), ends the press
// without a trigger. A disabled button shows its disabled skin and label format and ignores touches.
//
// As a toggle it also keeps a selected flag (flipped by each tap, "change" when it flips) and shows the
// selected variants of its skins.

#include "engine/TextField.h"
#include "toolkit/Control.h"
#include "toolkit/Skin.h"
#include "toolkit/TapTracker.h"

#include <optional>
#include <string>

namespace toolkit {

class ToggleGroup;

class Button : public Control {
 public:
  static constexpr const char* kStyleKind = "Button";
  enum class State { Up, Down, Disabled };
  // How far beyond its touch area a finger may be lifted and still trigger the button.
  static constexpr float kTriggerMargin = 20;

  explicit Button(std::string label = {});
  ~Button() override;

  const std::string& label() const { return label_; }
  void setLabel(std::string label);

  // Skins. A state without its own skin shows the up skin; selected states without one show the
  // unselected skin of the same state.
  void setUpSkin(Skin skin) { setSkin(upSkin_, std::move(skin)); }
  void setDownSkin(Skin skin) { setSkin(downSkin_, std::move(skin)); }
  void setDisabledSkin(Skin skin) { setSkin(disabledSkin_, std::move(skin)); }
  void setSelectedUpSkin(Skin skin) { setSkin(selectedUpSkin_, std::move(skin)); }
  void setSelectedDownSkin(Skin skin) { setSkin(selectedDownSkin_, std::move(skin)); }
  void setSelectedDisabledSkin(Skin skin) { setSkin(selectedDisabledSkin_, std::move(skin)); }
  const Skin& skinFor(State state, bool selected) const;

  // Label formats: the enabled one, and optional ones for the disabled and the pressed state.
  const engine::TextFormat& labelFormat() const { return labelFormat_; }
  void setLabelFormat(const engine::TextFormat& format);
  void setDisabledLabelFormat(std::optional<engine::TextFormat> format);
  void setDownLabelFormat(std::optional<engine::TextFormat> format);
  const engine::TextFormat& labelFormatFor(State state) const;

  // Space between an icon and the label.
  float gap() const { return gap_; }
  void setGap(float gap);

  bool isToggle() const { return isToggle_; }
  void setToggle(bool toggle) { isToggle_ = toggle; }
  bool isSelected() const { return selected_; }
  void setSelected(bool selected);
  ToggleGroup* toggleGroup() const { return group_; }
  // Joins a group (nullptr: leaves it); the group keeps exactly one of its items selected.
  void setToggleGroup(ToggleGroup* group);

  void setEnabled(bool enabled) override;
  State currentState() const;
  bool isPressed() const { return tap_.isDown(); }

  // What is shown (laid out first when needed): the skin object and, for a texture skin, its texture.
  engine::DisplayObject* currentSkin() const {
    ensureValid();
    return skin_.current();
  }
  engine::TexturePtr currentSkinTexture() const {
    ensureValid();
    return skin_.currentTexture();
  }
  engine::TextField* labelField() const {
    ensureValid();
    return labelField_.get();
  }

  const char* styleKind() const override { return kStyleKind; }
  std::u16string dumpText() const override;
  void dispose() override;

 protected:
  void draw() override;
  bool hitsOwnArea() const override { return true; }
  engine::SemanticRole defaultSemanticRole() const override { return engine::SemanticRole::Button; }
  void onStageChanged(engine::Stage* stage) override;
  // After the trigger event: toggles flip their selection.
  virtual void afterTrigger();
  // The natural size of the label (0 x 0 without one).
  engine::Point measureLabel(const engine::TextFormat& format) const;
  // Places the label field in a box and gives it its format.
  void layoutLabel(float x, float y, float width, float height, const engine::TextFormat& format);
  // Layout of what lies inside the paddings; Button centres its label.
  virtual engine::Point measureContent(State state);
  virtual void layoutContent(State state, float width, float height);
  void setSkin(Skin& slot, Skin skin);

 private:
  friend class ToggleGroup;
  void handleTouch(engine::TouchEvent& event);
  bool withinTriggerArea(const engine::Touch& touch) const;
  void resetPress();
  void setSelectedFromGroup(bool selected);

  std::string label_;
  Skin upSkin_, downSkin_, disabledSkin_, selectedUpSkin_, selectedDownSkin_, selectedDisabledSkin_;
  SkinSlot skin_;
  engine::TextFormat labelFormat_;
  std::optional<engine::TextFormat> disabledLabelFormat_, downLabelFormat_;
  engine::TextFieldPtr labelField_;
  mutable engine::TextFieldPtr measureField_;
  float gap_ = 0;
  bool isToggle_ = false;
  bool selected_ = false;
  ToggleGroup* group_ = nullptr;
  TapTracker tap_;
};

using ButtonPtr = std::shared_ptr<Button>;

}  // namespace toolkit
