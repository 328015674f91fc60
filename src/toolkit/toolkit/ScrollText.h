#pragma once
// A scrolling text area: a word-wrapped text whose height follows its content, inside a scroll
// container, with paddings around the text.

#include "engine/TextField.h"
#include "toolkit/ScrollContainer.h"

#include <string>

namespace toolkit {

class ScrollText : public ScrollContainer {
 public:
  static constexpr const char* kStyleKind = "ScrollText";

  explicit ScrollText(std::string text = {});

  const std::string& text() const { return textField_->text(); }
  void setText(std::string text);
  const engine::TextFormat& textFormat() const { return textField_->format(); }
  void setTextFormat(const engine::TextFormat& format);

  engine::TextField* textField() const { return textField_.get(); }

  const char* styleKind() const override { return kStyleKind; }
  std::u16string dumpText() const override { return textField_->dumpText(); }

 protected:
  engine::SemanticRole defaultSemanticRole() const override { return engine::SemanticRole::Text; }
  engine::Point layoutContent(float width) override;

 private:
  engine::TextFieldPtr textField_;
};

using ScrollTextPtr = std::shared_ptr<ScrollText>;

}  // namespace toolkit
