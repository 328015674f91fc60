#pragma once
// A single-line text input. A tap gives it the stage's keyboard focus; typed text then arrives through
// engine::TextInputTarget. Typed characters outside `restrict` are dropped and the text never grows past
// maxChars characters (text set by code is taken as it is). "change" follows every change of the text.
// The focus goes on Enter, when another control takes it, when the input is disabled or made
// read-only, and when it leaves the stage or is disposed, so the stage never holds a stale target.
//
// Shows a background skin per state (normal, focused, disabled), the text or, while the text is empty,
// the prompt, and a blinking caret while focused.

#include "engine/Image.h"
#include "engine/Stage.h"
#include "engine/TextField.h"
#include "toolkit/Control.h"
#include "toolkit/Skin.h"

#include <optional>
#include <string>

namespace toolkit {

class TextInput : public Control, public engine::TextInputTarget {
 public:
  static constexpr const char* kStyleKind = "TextInput";
  static constexpr double kCaretBlink = 0.5;  // seconds on, seconds off

  TextInput();
  ~TextInput() override;

  // UTF-8.
  const std::string& text() const { return text_; }
  void setText(std::string text);
  const std::string& prompt() const { return prompt_; }
  void setPrompt(std::string prompt);
  // 0: no limit. Counted in characters (code points).
  int maxChars() const { return maxChars_; }
  void setMaxChars(int maxChars) { maxChars_ = std::max(0, maxChars); }
  // The characters that may be typed, e.g. "0123456789"; empty: any. Every character listed counts as
  // itself (no ranges).
  const std::string& restrictChars() const { return restrict_; }
  void setRestrict(std::string allowed);
  void setNumericKeypad(bool numeric) { numericKeypad_ = numeric; }
  bool wantsNumericKeypad() const override { return numericKeypad_; }
  bool isEditable() const { return editable_; }
  void setEditable(bool editable);
  void setEnabled(bool enabled) override;

  bool hasFocus() const { return hasFocus_; }
  // Takes the stage's focus (only on a stage, enabled and editable).
  void setFocus();
  void clearFocus();
  // The caret, in characters from the start.
  int caretIndex() const { return caret_; }
  void setCaretIndex(int index);

  void setBackgroundSkin(Skin skin);
  void setBackgroundFocusedSkin(Skin skin);
  void setBackgroundDisabledSkin(Skin skin);
  const Skin& backgroundSkinForState() const;
  engine::DisplayObject* currentBackground() const {
    ensureValid();
    return background_.current();
  }
  engine::TexturePtr currentBackgroundTexture() const {
    ensureValid();
    return background_.currentTexture();
  }

  const engine::TextFormat& textFormat() const { return textFormat_; }
  void setTextFormat(const engine::TextFormat& format);
  // The format of the text while it is edited; unset: textFormat().
  const std::optional<engine::TextFormat>& editorTextFormat() const { return editorFormat_; }
  void setEditorTextFormat(std::optional<engine::TextFormat> format);
  const engine::TextFormat& promptFormat() const { return promptFormat_; }
  void setPromptFormat(const engine::TextFormat& format);
  // The format the typed text is drawn with.
  const engine::TextFormat& effectiveTextFormat() const {
    return editorFormat_ ? *editorFormat_ : textFormat_;
  }

  engine::TextField* textField() const { return textField_.get(); }
  engine::TextField* promptField() const { return promptField_.get(); }
  bool isCaretVisible() const;

  // engine::TextInputTarget
  void insertText(const std::string& utf8) override;
  void keyPressed(engine::Key key) override;
  void focusLost() override;

  const char* styleKind() const override { return kStyleKind; }
  std::u16string dumpText() const override;
  void dispose() override;

 protected:
  engine::SemanticRole defaultSemanticRole() const override { return engine::SemanticRole::TextInput; }
  void draw() override;
  bool hitsOwnArea() const override { return true; }
  void onStageChanged(engine::Stage* stage) override;

 private:
  void handleTouch(engine::TouchEvent& event);
  void advance(double seconds);
  // Replaces the text, moves the caret, dispatches "change".
  void changeText(std::u16string text, int caret);
  void releaseFocus();
  bool acceptsCharacter(char32_t c) const;
  float measureWidth(const std::u16string& text) const;
  static int countChars(const std::u16string& text);
  static std::size_t unitOffset(const std::u16string& text, int chars);

  std::string text_;
  std::u16string units_;  // the text in UTF-16
  std::string prompt_;
  std::string restrict_;
  std::u32string allowed_;
  int maxChars_ = 0;
  bool numericKeypad_ = false;
  bool editable_ = true;
  bool hasFocus_ = false;
  int caret_ = 0;
  double blinkTime_ = 0;

  Skin backgroundSkin_, focusedSkin_, disabledSkin_;
  SkinSlot background_;
  engine::TextFormat textFormat_, promptFormat_;
  std::optional<engine::TextFormat> editorFormat_;

  engine::ContainerPtr textLayer_;  // clipped to the area inside the paddings
  engine::TextFieldPtr textField_, promptField_;
  engine::QuadPtr caretView_;
  mutable engine::TextFieldPtr measureField_;
  std::optional<int> touchId_;
  engine::Stage* focusStage_ = nullptr;
  std::weak_ptr<void> focusStageAlive_;
};

using TextInputPtr = std::shared_ptr<TextInput>;

}  // namespace toolkit
