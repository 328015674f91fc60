/*
 * Edits a single line of text with a caret, a prompt and focus. The text is kept as UTF-16 in
 * units_ with a UTF-8 copy in text_, while caret positions and length limits count whole
 * characters, so unitOffset() converts before the text is cut. setText(), insertText() and
 * keyPressed() all go through changeText(), which keeps the copies and the caret in step. Focus is
 * held by the stage: setFocus() and clearFocus() ask it, and focusLost() is where the input learns
 * that it is gone. draw() places everything from this state, and advance() only blinks the caret.
 */
#include "toolkit/TextInput.h"

#include "core/Log.h"
#include "core/Utf.h"
#include "toolkit/Button.h"
#include "toolkit/Events.h"

#include <algorithm>
#include <cmath>

namespace toolkit {
namespace {

bool isHigh(char16_t u) {
  return u >= 0xD800 && u <= 0xDBFF;
}
bool isLow(char16_t u) {
  return u >= 0xDC00 && u <= 0xDFFF;
}

// Code points of a UTF-16 text.
std::u32string codePoints(const std::u16string& s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (isHigh(s[i]) && i + 1 < s.size() && isLow(s[i + 1])) {
      // Each half of a pair carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
      // 0x1F600. A half without its partner is passed on as it is.
      out.push_back(0x10000 + ((static_cast<char32_t>(s[i]) - 0xD800) << 10) + (s[i + 1] - 0xDC00));
      ++i;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

// The reverse of codePoints(): 0x1F600 less 0x10000 is 0xF600, which splits into D83D and DE00.
void appendCodePoint(std::u16string& s, char32_t c) {
  if (c >= 0x10000) {
    c -= 0x10000;
    s.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
    s.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
  } else {
    s.push_back(static_cast<char16_t>(c));
  }
}

}  // namespace

TextInput::TextInput() {
  // The layer holds prompt, text and caret in that order, so the caret is drawn on top. draw()
  // clips the layer, which cuts off text running past the paddings.
  textLayer_ = engine::make<engine::Container>();
  textLayer_->setTouchable(false);
  addChild(textLayer_);
  promptField_ = engine::make<engine::TextField>(0, 0);
  promptField_->setWordWrap(false);
  promptField_->setTouchable(false);
  textLayer_->addChild(promptField_);
  textField_ = engine::make<engine::TextField>(0, 0);
  textField_->setWordWrap(false);
  textField_->setTouchable(false);
  textLayer_->addChild(textField_);
  caretView_ = engine::make<engine::Quad>(2, 10);
  caretView_->setTouchable(false);
  caretView_->setVisible(false);
  textLayer_->addChild(caretView_);
  addEventListener(engine::events::kTouch, [this](core::Event& e) {
    if (auto* touch = dynamic_cast<engine::TouchEvent*>(&e)) handleTouch(*touch);
  });
  addEventListener(engine::events::kEnterFrame, [this](core::Event& e) {
    if (auto* frame = dynamic_cast<engine::EnterFrameEvent*>(&e)) advance(frame->passedTime());
  });
}

// The stage forgets a destroyed focus target by itself (it holds it weakly).
TextInput::~TextInput() = default;

// --- text ------------------------------------------------------------------------------------------

void TextInput::setText(std::string text) {
  std::u16string units = core::utf8ToUtf16Lossy(text);
  // Setting the same text again sends no change event and leaves the caret where it is.
  if (units == units_) return;
  changeText(std::move(units), -1);
}

// Replaces the text; a negative caret means the end. The event goes out last, when all fields
// agree, and callers do nothing after it because a handler may destroy the input.
void TextInput::changeText(std::u16string units, int caret) {
  units_ = std::move(units);
  text_ = core::utf16ToUtf8(units_);
  const int count = countChars(units_);
  caret_ = caret < 0 ? count : std::clamp(caret, 0, count);
  blinkTime_ = 0;
  invalidate();
  dispatchEventWith(events::kChange);
}

void TextInput::setPrompt(std::string prompt) {
  prompt_ = std::move(prompt);
  invalidate();
}

// Each character stands for itself, so "a-z" allows only a, the hyphen and z. An empty string
// lifts the restriction. Only text typed later is checked, not what is already there or comes
// through setText().
void TextInput::setRestrict(std::string allowed) {
  restrict_ = std::move(allowed);
  allowed_ = codePoints(core::utf8ToUtf16Lossy(restrict_));
}

bool TextInput::acceptsCharacter(char32_t c) const {
  // One line: no control characters.
  if (c < 0x20 || c == 0x7F) return false;
  return allowed_.empty() || allowed_.find(c) != std::u32string::npos;
}

int TextInput::countChars(const std::u16string& text) {
  int n = 0;
  for (char16_t u : text) {
    // The second half of a pair is not counted, so a pair counts as one character.
    if (!isLow(u)) ++n;
  }
  return n;
}

// Turns a character index into an index into the UTF-16 text. For a letter, a pair and a letter,
// two characters give 1 + 2 = 3. An index past the end gives the text's size.
std::size_t TextInput::unitOffset(const std::u16string& text, int chars) {
  std::size_t i = 0;
  for (int n = 0; n < chars && i < text.size(); ++n) {
    i += (isHigh(text[i]) && i + 1 < text.size() && isLow(text[i + 1])) ? 2 : 1;
  }
  return i;
}

// Inserts typed text at the caret, dropping characters that are not allowed and whatever exceeds
// the limit. Text that is not valid UTF-8 is ignored as a whole.
void TextInput::insertText(const std::string& utf8) {
  if (!editable_ || !isEnabled() || isDisposed()) return;
  std::optional<std::u16string> in = core::utf8ToUtf16(utf8);
  if (!in) {
    core::debugLog("TextInput: typed text is not UTF-8; ignored");
    return;
  }
  // With a limit of 10 and 8 characters present, two more fit. Rejected characters use up no room,
  // and text already over the limit gives a negative room, so nothing is added. Without a limit
  // the number is just very large.
  int room = maxChars_ > 0 ? maxChars_ - countChars(units_) : 1 << 30;
  std::u16string accepted;
  int added = 0;
  for (char32_t c : codePoints(*in)) {
    if (room <= 0) break;
    if (!acceptsCharacter(c)) continue;
    appendCodePoint(accepted, c);
    --room;
    ++added;
  }
  if (added == 0) return;
  std::u16string next = units_;
  next.insert(unitOffset(next, caret_), accepted);
  changeText(std::move(next), caret_ + added);
}

void TextInput::keyPressed(engine::Key key) {
  if (!hasFocus_ || isDisposed()) return;
  const int count = countChars(units_);
  switch (key) {
    case engine::Key::Backspace:
      if (editable_ && caret_ > 0) {
        std::u16string next = units_;
        // Both ends are converted from characters, so a pair is removed whole and never split.
        const std::size_t from = unitOffset(next, caret_ - 1), to = unitOffset(next, caret_);
        next.erase(from, to - from);
        changeText(std::move(next), caret_ - 1);
      }
      break;
    case engine::Key::Delete:
      if (editable_ && caret_ < count) {
        std::u16string next = units_;
        const std::size_t from = unitOffset(next, caret_), to = unitOffset(next, caret_ + 1);
        next.erase(from, to - from);
        changeText(std::move(next), caret_);
      }
      break;
    case engine::Key::Left:
      // The index may fall outside the text here; setCaretIndex() limits it.
      setCaretIndex(caret_ - 1);
      break;
    case engine::Key::Right:
      setCaretIndex(caret_ + 1);
      break;
    case engine::Key::Home:
      setCaretIndex(0);
      break;
    case engine::Key::End:
      setCaretIndex(count);
      break;
    case engine::Key::Enter: {
      // The handler may destroy the input, so focus is given up only if it is still alive.
      auto alive = aliveToken();
      dispatchEventWith(events::kEnter);
      if (!alive.expired()) clearFocus();
      break;
    }
    case engine::Key::Back:
    case engine::Key::Other:
      break;
  }
}

void TextInput::setCaretIndex(int index) {
  const int clamped = std::clamp(index, 0, countChars(units_));
  if (clamped == caret_) return;
  caret_ = clamped;
  // Restarting the blink shows the caret at once after it moves, so it can be followed.
  blinkTime_ = 0;
  invalidate();
}

std::u16string TextInput::dumpText() const {
  return units_;
}

// --- focus -----------------------------------------------------------------------------------------

void TextInput::setEditable(bool editable) {
  editable_ = editable;
  if (!editable) clearFocus();
  invalidate();
}

void TextInput::setEnabled(bool enabled) {
  if (!enabled) {
    // A press begun before disabling must not give focus when the finger lifts.
    touchId_.reset();
    clearFocus();
  }
  Control::setEnabled(enabled);
}

void TextInput::setFocus() {
  engine::Stage* s = stage();
  if (!s || !isEnabled() || !editable_ || isDisposed()) return;
  if (hasFocus_ && s->focus() == this) return;
  // The stage is remembered with its alive token, so clearFocus() can tell whether it still exists
  // before using the pointer.
  focusStage_ = s;
  focusStageAlive_ = s->aliveToken();
  auto alive = aliveToken();
  s->setFocus(this);  // the previous input hears focusLost() here
  // Handlers of the previous input's focus event may destroy this one or send the focus elsewhere;
  // then it must not consider itself focused.
  if (alive.expired() || s->focus() != this) return;
  hasFocus_ = true;
  caret_ = countChars(units_);
  blinkTime_ = 0;
  invalidate();
  dispatchEventWith(events::kFocusIn);
}

void TextInput::clearFocus() {
  // While the stage points here, it is asked to let go, and the answer through focusLost() sends
  // the event. Otherwise the state is just reset, without an event.
  if (focusStage_ && !focusStageAlive_.expired() && focusStage_->focus() == this) {
    focusStage_->setFocus(nullptr);  // calls focusLost()
    return;
  }
  releaseFocus();
}

void TextInput::focusLost() {
  // Also reached for an input that never completed setFocus(), where no focus-out may be sent.
  if (!hasFocus_) return;
  releaseFocus();
  if (!isDisposed()) dispatchEventWith(events::kFocusOut);
}

void TextInput::releaseFocus() {
  hasFocus_ = false;
  focusStage_ = nullptr;
  focusStageAlive_.reset();
  caretView_->setVisible(false);
  invalidate();
}

bool TextInput::isCaretVisible() const {
  return caretView_->visible();
}

void TextInput::onStageChanged(engine::Stage* stage) {
  // Leaving the stage: the stage (still alive) must not keep pointing here.
  if (!stage) {
    touchId_.reset();
    clearFocus();
  }
  Control::onStageChanged(stage);
}

void TextInput::dispose() {
  if (isDisposed()) return;
  // Runs before the base class disposes, while isDisposed() is still false, so focusLost() can
  // still report the loss.
  clearFocus();
  Control::dispose();
}

void TextInput::advance(double seconds) {
  if (!hasFocus_) return;
  blinkTime_ += std::max(0.0, seconds);
  // The caret is shown in the first half of each period of twice kCaretBlink and hidden in the
  // second, so a blinkTime_ of 0 means visible.
  caretView_->setVisible(std::fmod(blinkTime_, 2 * kCaretBlink) < kCaretBlink);
}

// Focus is given when the finger lifts, not when it goes down, so a touch cancelled in between, as
// when a container starts scrolling, does not open the input.
void TextInput::handleTouch(engine::TouchEvent& event) {
  if (!isEnabled() || isDisposed()) return;
  if (!touchId_) {
    if (const engine::Touch* began = event.getTouch(*this, engine::TouchPhase::Began)) touchId_ = began->id;
    return;
  }
  const engine::Touch* touch = nullptr;
  for (const engine::Touch& t : event.touches()) {
    if (t.id == *touchId_) touch = &t;
  }
  if (!touch) return;
  if (touch->phase == engine::TouchPhase::Cancelled) {
    touchId_.reset();
  } else if (touch->phase == engine::TouchPhase::Ended) {
    touchId_.reset();
    engine::Rect r = touchRect();
    const float m = Button::kTriggerMargin;
    // Grown on all sides, hence twice the margin in the sizes: a finger that slipped slightly off
    // still counts.
    r = {r.x - m, r.y - m, r.width + 2 * m, r.height + 2 * m};
    if (r.contains(touch->locationIn(*this))) setFocus();
  }
}

// --- look ------------------------------------------------------------------------------------------

void TextInput::setBackgroundSkin(Skin skin) {
  backgroundSkin_ = std::move(skin);
  invalidate();
}

void TextInput::setBackgroundFocusedSkin(Skin skin) {
  focusedSkin_ = std::move(skin);
  invalidate();
}

void TextInput::setBackgroundDisabledSkin(Skin skin) {
  disabledSkin_ = std::move(skin);
  invalidate();
}

// Disabled takes precedence over focused, and a state without a skin of its own falls back to the
// normal one.
const Skin& TextInput::backgroundSkinForState() const {
  if (!isEnabled() && !disabledSkin_.empty()) return disabledSkin_;
  if (hasFocus_ && !focusedSkin_.empty()) return focusedSkin_;
  return backgroundSkin_;
}

void TextInput::setTextFormat(const engine::TextFormat& format) {
  textFormat_ = format;
  invalidate();
}

void TextInput::setEditorTextFormat(std::optional<engine::TextFormat> format) {
  editorFormat_ = std::move(format);
  invalidate();
}

void TextInput::setPromptFormat(const engine::TextFormat& format) {
  promptFormat_ = format;
  invalidate();
}

float TextInput::measureWidth(const std::u16string& text) const {
  if (text.empty()) return 0;
  // One field outside the display tree is made on first use and kept for all later measurements.
  if (!measureField_) {
    measureField_ = engine::make<engine::TextField>(0, 0);
    measureField_->setWordWrap(false);
    measureField_->setAutoSize(engine::AutoSize::Both);
  }
  measureField_->setFormat(effectiveTextFormat());
  if (text.back() != u' ') {
    measureField_->setText(core::utf16ToUtf8(text));
    return measureField_->width();
  }
  // Line widths leave out trailing spaces; a letter after them keeps them in.
  measureField_->setText(core::utf16ToUtf8(text + u"x"));
  const float withLetter = measureField_->width();
  measureField_->setText("x");
  // Subtracting the letter's own width leaves the text with its spaces, so the caret moves on when
  // a space is typed.
  return withLetter - measureField_->width();
}

void TextInput::draw() {
  const Skin& skin = backgroundSkinForState();
  background_.show(*this, skin, 0);
  const engine::TextFormat& typed = effectiveTextFormat();
  // The text needs its font size between the paddings (8 + 36 + 16 gives the theme's 60).
  const float lineH = std::max(typed.size, promptFormat_.size);
  setActualSize(std::max(skin.defaultWidth(), padding().left + padding().right),
                std::max(skin.defaultHeight(), padding().top + lineH + padding().bottom));
  const float w = actualWidth(), h = actualHeight();
  background_.layout(0, 0, w, h);

  const float innerW = std::max(0.f, w - padding().left - padding().right);
  const float innerH = std::max(0.f, h - padding().top - padding().bottom);
  textLayer_->setPosition(std::round(padding().left), std::round(padding().top));
  textLayer_->setClipRect(engine::Rect{0, 0, innerW, innerH});
  // The background is put in at index 0, and the text layer has to stay above it.
  if (textLayer_->parent() == this) setChildIndex(textLayer_.get(), numChildren() - 1);

  // Keep the caret in view: the text shifts left when it runs past the box.
  const float caretX = measureWidth(units_.substr(0, unitOffset(units_, caret_)));
  const float fullW = measureWidth(units_);
  // With 200 of room and the caret at 250, the text shifts by 250 + 2 - 200 = 52. The caret then
  // stands at 198, and its width of 2 just fits. Without focus the text shows from its start.
  const float shift = hasFocus_ ? std::max(0.f, caretX + 2 - innerW) : 0.f;

  engine::TextFormat textFmt = typed;
  textFmt.hAlign = engine::HAlign::Left;
  textFmt.vAlign = engine::VAlign::Center;
  textField_->setFormat(textFmt);
  textField_->setText(text_);
  // Wide enough for the whole text, so the field does not cut it; the layer's clip does that at
  // the box's edge.
  textField_->setSize(std::max(innerW, fullW + 4), innerH);
  textField_->setPosition(-std::round(shift), 0);
  textField_->setVisible(!units_.empty());

  engine::TextFormat promptFmt = promptFormat_;
  promptFmt.hAlign = engine::HAlign::Left;
  promptFmt.vAlign = engine::VAlign::Center;
  promptField_->setFormat(promptFmt);
  promptField_->setText(prompt_);
  promptField_->setSize(innerW, innerH);
  // The prompt depends only on the text being empty, so it stays visible in a focused input until
  // something is typed.
  promptField_->setVisible(units_.empty() && !prompt_.empty());

  const float caretH = std::min(innerH, std::round(typed.size * 1.1f));
  caretView_->setSize(2, caretH);
  caretView_->setColor(typed.color);
  caretView_->setPosition(std::round(caretX - shift), std::round((innerH - caretH) / 2));
  // The same rule as in advance(), so a redraw does not disturb the blinking.
  caretView_->setVisible(hasFocus_ && std::fmod(blinkTime_, 2 * kCaretBlink) < kCaretBlink);
}

}  // namespace toolkit
