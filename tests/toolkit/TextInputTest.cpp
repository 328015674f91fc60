// Single-line text input: limits, prompt, change events and the stage focus.
#include "TestSupport.h"

#include "toolkit/Events.h"
#include "toolkit/TextInput.h"

namespace toolkit::testing {
namespace {

class TextInputTest : public StageTest {
 protected:
  // The input covers x 100 to 400 and y to y + 60, so a tap at (200, y + 30) lands inside it.
  // Tests that tap rely on these numbers.
  TextInputPtr addInput(float y) {
    auto input = engine::make<TextInput>();
    input->setSize(300, 60);
    input->setPosition(100, y);
    stage_->addChild(input);
    return input;
  }
};

TEST_F(TextInputTest, TapGivesFocusAndTypedTextArrives) {
  auto input = addInput(100);
  int changes = 0;
  input->addEventListener(events::kChange, [&](core::Event&) { ++changes; });
  stage_->textInput("lost");  // nobody has the focus yet
  tap(200, 130);
  EXPECT_TRUE(input->hasFocus());
  EXPECT_EQ(stage_->focus(), input.get());
  stage_->textInput("ab");
  stage_->textInput("c");
  EXPECT_EQ(input->text(), "abc");
  // One change event per accepted textInput call, not per character: "ab" and "c" make two.
  EXPECT_EQ(changes, 2);
  stage_->keyDown(engine::Key::Backspace);
  EXPECT_EQ(input->text(), "ab");
  stage_->keyDown(engine::Key::Home);
  stage_->textInput("x");
  EXPECT_EQ(input->text(), "xab");
  // Backspace and the typed "x" bring the count from 2 to 4; Home only moves the caret and raises
  // no event.
  EXPECT_EQ(changes, 4);
}

TEST_F(TextInputTest, MaxCharsAndRestrictLimitTypedText) {
  struct Case {
    // 0 means no limit, and an empty restrict string admits any printable text: the "linebreak"
    // case sets both and loses only its control characters.
    int maxChars;
    std::string restrict;
    std::vector<std::string> typed;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {10, "0123456789", {"08123", "4567890", "1"}, "0812345678"},  // the eleventh digit is dropped
      {10, "0123456789", {"08a1-2 3+"}, "08123"},                   // letters, signs and spaces dropped
      {3, "0123456789", {"250"}, "250"},
      {3, "", {"ab", "cd"}, "abc"},
      {0, "", {"line\nbreak\t"}, "linebreak"},  // one line: no control characters
      {2, "", {"\xE0\xB8\x81\xE0\xB8\xB2\xE0\xB8\xA3"}, "\xE0\xB8\x81\xE0\xB8\xB2"},  // counted in characters
      {5, "", {"\xFF\xFE", "ok"}, "ok"},  // broken UTF-8 is refused whole
  };
  for (const Case& c : cases) {
    // Each case gets a new input, removed with disposal at the end, so neither text nor focus
    // carries over into the next case.
    auto input = addInput(100);
    input->setMaxChars(c.maxChars);
    input->setRestrict(c.restrict);
    input->setFocus();
    for (const auto& t : c.typed) stage_->textInput(t);
    EXPECT_EQ(input->text(), c.expected) << c.typed.front();
    input->removeFromParent(true);
  }
}

TEST_F(TextInputTest, NoChangeWhenNothingIsAccepted) {
  auto input = addInput(100);
  input->setRestrict("0123456789");
  int changes = 0;
  input->addEventListener(events::kChange, [&](core::Event&) { ++changes; });
  input->setFocus();
  stage_->textInput("abc");
  // The text is still empty here, since the letters were refused, so Backspace has nothing to
  // delete and must stay silent too.
  stage_->keyDown(engine::Key::Backspace);
  EXPECT_EQ(changes, 0);
}

TEST_F(TextInputTest, PromptShowsWhileEmpty) {
  auto input = addInput(100);
  input->setPrompt("0");
  // No frame runs in this test, so validate() is called by hand before the two fields are
  // inspected.
  input->validate();
  EXPECT_TRUE(input->promptField()->visible());
  EXPECT_FALSE(input->textField()->visible());
  input->setText("12");
  input->validate();
  EXPECT_FALSE(input->promptField()->visible());
  EXPECT_TRUE(input->textField()->visible());
  EXPECT_EQ(input->textField()->text(), "12");
}

TEST_F(TextInputTest, FocusMovesBetweenInputsAndEndsOnEnter) {
  auto a = addInput(100);
  auto b = addInput(300);
  int focusOut = 0, enter = 0;
  a->addEventListener(events::kFocusOut, [&](core::Event&) { ++focusOut; });
  b->addEventListener(events::kEnter, [&](core::Event&) { ++enter; });
  tap(200, 130);
  // The inputs cover y 100 to 160 and 300 to 360, so this tap hits b and takes the focus from a,
  // which must hear of it exactly once.
  tap(200, 330);
  EXPECT_FALSE(a->hasFocus());
  EXPECT_TRUE(b->hasFocus());
  EXPECT_EQ(focusOut, 1);
  stage_->textInput("7");
  EXPECT_EQ(a->text(), "");
  EXPECT_EQ(b->text(), "7");
  // Enter does two things: it sends the event to the focused input and then leaves the stage
  // without any focus.
  stage_->keyDown(engine::Key::Enter);
  EXPECT_EQ(enter, 1);
  EXPECT_FALSE(b->hasFocus());
  EXPECT_EQ(stage_->focus(), nullptr);
}

TEST_F(TextInputTest, LeavingTheStageOrBeingDisposedClearsTheStageFocus) {
  auto a = addInput(100);
  a->setFocus();
  // The local pointer still holds the input after its removal, so both sides can be checked: the
  // stage's focus and the input's own flag.
  a->removeFromParent();
  EXPECT_EQ(stage_->focus(), nullptr);
  EXPECT_FALSE(a->hasFocus());

  auto b = addInput(100);
  b->setFocus();
  // Disposed while still a child of the stage, so the focus has to be cleared without a removal
  // coming first.
  b->dispose();
  EXPECT_EQ(stage_->focus(), nullptr);

  // Inside a container that is removed with disposal.
  auto holder = engine::make<engine::Container>();
  auto c = engine::make<TextInput>();
  holder->addChild(c);
  stage_->addChild(holder);
  c->setFocus();
  // An assertion rather than an expectation: had c never received the focus, the null check after
  // the removal would prove nothing.
  ASSERT_EQ(stage_->focus(), c.get());
  // Only the holder is named in this call, yet the focus sits on its child, so the clearing has to
  // reach descendants as well.
  stage_->removeChild(holder.get(), true);
  EXPECT_EQ(stage_->focus(), nullptr);
  stage_->textInput("x");  // goes nowhere
  stage_->keyDown(engine::Key::Backspace);
}

TEST_F(TextInputTest, DisabledOrReadOnlyInputsTakeNoFocusAndNoText) {
  auto input = addInput(100);
  input->setEditable(false);
  tap(200, 130);
  EXPECT_FALSE(input->hasFocus());
  input->setEditable(true);
  input->setFocus();
  // Disabling an input that already has the focus must also take the focus away, not just refuse
  // the next tap.
  input->setEnabled(false);
  EXPECT_EQ(stage_->focus(), nullptr);
  // This call goes to the input directly instead of through the stage's focus, so the input itself
  // has to refuse the text.
  input->insertText("1");
  EXPECT_EQ(input->text(), "");
}

TEST_F(TextInputTest, CaretBlinksOnlyWhileFocused) {
  auto input = addInput(100);
  input->setNumericKeypad(true);
  EXPECT_TRUE(input->wantsNumericKeypad());
  render();
  EXPECT_FALSE(input->isCaretVisible());
  input->setFocus();
  render();
  EXPECT_TRUE(input->isCaretVisible());
  // The checks fall 0.6 s and 1.1 s after the focus, which fits a caret that switches every half
  // second: hidden from 0.5 to 1.0, shown again from there.
  seconds(0.6);
  EXPECT_FALSE(input->isCaretVisible());
  seconds(0.5);
  EXPECT_TRUE(input->isCaretVisible());
  input->clearFocus();
  // No frame has run since clearFocus, so the caret has to go at once and not at the next blink.
  EXPECT_FALSE(input->isCaretVisible());
}

}  // namespace
}  // namespace toolkit::testing
