#pragma once
// The base of every toolkit control: a container with a size of its own (setting width or height resizes
// the control instead of scaling it), minimum sizes, a minimum touch area, a style name and an enabled
// flag.
//
// Layout is lazy: setters call invalidate(), and the control lays itself out in validate(), which runs
// before the control is drawn, when its size is read, and whenever a caller asks. The first time the
// control joins a stage it takes its style from the current theme (once in its life), runs initialize()
// and dispatches "initialize".

#include "engine/DisplayObject.h"

#include <optional>
#include <string>

namespace toolkit {

// Space kept free inside a control's edges.
struct Insets {
  float top = 0, right = 0, bottom = 0, left = 0;
  bool operator==(const Insets&) const = default;
};

class Control : public engine::Container {
 public:
  static constexpr const char* kStyleKind = "Control";

  Control();
  ~Control() override;

  // The control's own size: the explicit size where one is set, else what it measures (at least the
  // minimum size). Reading it lays the control out first when needed.
  float width() const override;
  float height() const override;
  void setWidth(float w) override;
  void setHeight(float h) override;
  void setSize(float w, float h);
  // Back to measuring.
  void clearExplicitSize();
  std::optional<float> explicitWidth() const { return explicitWidth_; }
  std::optional<float> explicitHeight() const { return explicitHeight_; }

  float minWidth() const { return minWidth_; }
  float minHeight() const { return minHeight_; }
  void setMinWidth(float v);
  void setMinHeight(float v);
  // The hit area grows to at least this size around the control's centre.
  float minTouchWidth() const { return minTouchWidth_; }
  float minTouchHeight() const { return minTouchHeight_; }
  void setMinTouchWidth(float v) { minTouchWidth_ = v; }
  void setMinTouchHeight(float v) { minTouchHeight_ = v; }

  // Picks a named style of the theme instead of the kind's default. Only effective before the control
  // first joins a stage (styles are applied once).
  const std::string& styleName() const { return styleName_; }
  void setStyleName(std::string name) { styleName_ = std::move(name); }
  // The theme registry looks styles up by this kind ("Button", "TextInput", ...).
  virtual const char* styleKind() const { return kStyleKind; }
  bool isStyled() const { return styled_; }

  bool isEnabled() const override { return enabled_; }
  virtual void setEnabled(bool enabled);

  // The paddings around what the control lays out inside it; a change lays it out again.
  const Insets& padding() const { return padding_; }
  float paddingTop() const { return padding_.top; }
  float paddingRight() const { return padding_.right; }
  float paddingBottom() const { return padding_.bottom; }
  float paddingLeft() const { return padding_.left; }
  void setPaddings(float top, float right, float bottom, float left);
  void setPadding(float all) { setPaddings(all, all, all, all); }

  bool isInitialized() const { return initialized_; }
  void invalidate();
  bool isInvalid() const { return invalid_; }
  // Lays the control out now if anything changed since the last time.
  void validate();

  std::string className() const override { return styleKind(); }
  // The control's own rectangle (0, 0, width, height), transformed.
  engine::Rect bounds(const engine::DisplayObject* targetSpace) const override;
  engine::DisplayObject* hitTest(engine::Point local) override;
  void render(engine::Painter& painter) override;

 protected:
  // Called once, when the control first joins a stage, after its style was applied.
  virtual void initialize() {}
  // Lays the children out; must end with setActualSize().
  virtual void draw();
  // Whether the control's own area (grown to the minimum touch size) takes touches where no child does.
  virtual bool hitsOwnArea() const { return false; }
  // Applies the explicit and minimum sizes to a measured size.
  void setActualSize(float measuredWidth, float measuredHeight);
  float actualWidth() const { return actualWidth_; }
  float actualHeight() const { return actualHeight_; }
  // The own rectangle grown to the minimum touch size, centred on the control.
  engine::Rect touchRect() const;
  void onStageChanged(engine::Stage* stage) override;
  // validate() from const getters.
  void ensureValid() const;

 private:
  Insets padding_;
  std::optional<float> explicitWidth_, explicitHeight_;
  float actualWidth_ = 0, actualHeight_ = 0;
  float minWidth_ = 0, minHeight_ = 0;
  float minTouchWidth_ = 0, minTouchHeight_ = 0;
  std::string styleName_;
  bool enabled_ = true;
  bool initialized_ = false;
  bool styled_ = false;
  bool invalid_ = true;
  bool validating_ = false;
};

using ControlPtr = std::shared_ptr<Control>;

}  // namespace toolkit
