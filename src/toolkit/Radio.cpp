/*
 * A toggle button with an icon to the left of its label, which a tap can select but not unselect.
 * Button's draw() still runs the layout and calls the measuring and placing steps replaced here.
 */
#include "toolkit/Radio.h"

#include <algorithm>
#include <cmath>

namespace toolkit {

Radio::Radio(std::string label) : Button(std::move(label)) {
  setToggle(true);
}

void Radio::setIconSkin(Skin skin) {
  iconSkin_ = std::move(skin);
  invalidate();
}

void Radio::setSelectedUpIconSkin(Skin skin) {
  selectedUpIconSkin_ = std::move(skin);
  invalidate();
}

void Radio::setSelectedDownIconSkin(Skin skin) {
  selectedDownIconSkin_ = std::move(skin);
  invalidate();
}

void Radio::setSelectedDisabledIconSkin(Skin skin) {
  selectedDisabledIconSkin_ = std::move(skin);
  invalidate();
}

// An unselected radio has one icon for every state. Selected states fall back to the selected up
// icon, then to iconSkin_.
const Skin& Radio::iconSkinFor(State state, bool selected) const {
  if (!selected) return iconSkin_;
  if (state == State::Down && !selectedDownIconSkin_.empty()) return selectedDownIconSkin_;
  if (state == State::Disabled && !selectedDisabledIconSkin_.empty()) return selectedDisabledIconSkin_;
  return selectedUpIconSkin_.empty() ? iconSkin_ : selectedUpIconSkin_;
}

void Radio::afterTrigger() {
  if (!isSelected()) setSelected(true);
}

engine::Point Radio::measureContent(State state) {
  const Skin& icon = iconSkinFor(state, isSelected());
  const engine::Point label = measureLabel(labelFormatFor(state));
  const float iconW = icon.defaultWidth();
  // The gap counts only between two visible parts: icon 20, gap 6 and label 50 make 76, but
  // without a label just 20.
  const float between = (iconW > 0 && label.x > 0) ? gap() : 0;
  return {iconW + between + label.x, std::max(icon.defaultHeight(), label.y)};
}

void Radio::layoutContent(State state, float width, float height) {
  const Skin& icon = iconSkinFor(state, isSelected());
  // Added at the end, above the background skin; draw() then raises the label over it.
  icon_.show(*this, icon, numChildren());
  const float innerH = height - paddingTop() - paddingBottom();
  const float iconW = icon.defaultWidth();
  const float iconH = icon.defaultHeight();
  icon_.layout(std::round(paddingLeft()), std::round(paddingTop() + (innerH - iconH) / 2), iconW, iconH);
  const float labelX = paddingLeft() + iconW + (iconW > 0 ? gap() : 0);
  // A copy, because the alignment set below must not change the button's stored format.
  engine::TextFormat format = labelFormatFor(state);
  format.hAlign = engine::HAlign::Left;
  format.vAlign = engine::VAlign::Center;
  layoutLabel(labelX, paddingTop(), width - labelX - paddingRight(), innerH, format);
}

}  // namespace toolkit
