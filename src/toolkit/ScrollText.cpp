/*
 * Shows one long text in a scrolling view, using a single text field as the only item added here.
 * Setters change the field and invalidate, and layoutContent() then fits it to the width.
 */
#include "toolkit/ScrollText.h"

#include <algorithm>

namespace toolkit {

ScrollText::ScrollText(std::string text) {
  textField_ = engine::make<engine::TextField>(0, 0, std::move(text));
  textField_->setAutoSize(engine::AutoSize::Height);
  textField_->setWordWrap(true);
  textField_->setTouchable(false);
  engine::TextFormat format;
  format.hAlign = engine::HAlign::Left;
  format.vAlign = engine::VAlign::Top;
  textField_->setFormat(format);
  addItem(textField_);
  // The text is a single item: hiding it when out of view would hide everything.
  setHidesItemsOutOfView(false);
}

void ScrollText::setText(std::string text) {
  textField_->setText(std::move(text));
  invalidate();
}

void ScrollText::setTextFormat(const engine::TextFormat& format) {
  textField_->setFormat(format);
  invalidate();
}

// The width is set before the height is read, because wrapping decides the height. A width of 300
// with paddings of 10 leaves 280 for the text. Without a given width, the field's own width plus
// paddings is returned.
engine::Point ScrollText::layoutContent(float width) {
  const float textW = std::max(0.f, width - padding().left - padding().right);
  textField_->setWidth(textW);
  textField_->setPosition(padding().left, padding().top);
  return {width > 0 ? width : textField_->width() + padding().left + padding().right,
          padding().top + textField_->height() + padding().bottom};
}

}  // namespace toolkit
