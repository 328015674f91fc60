#pragma once
// The full-screen pop-ups of the readings (the info pop-ups and the prediction): the night panel with
// its gold frame, a title on a gold-rimmed plate, a scrolling text, and a themed close button at the
// bottom. The panel emits "close" when the button is tapped; it never closes itself.

#include "engine/DisplayObject.h"
#include "engine/TextField.h"

#include <memory>
#include <string>
#include <string_view>

namespace toolkit {
class Button;
class ScrollText;
}  // namespace toolkit

class InfoPanel : public engine::Container {
 public:
  // The night panel's fill at its foot (lighter at the top); it hides the screen below, with or without
  // the frame's art.
  static constexpr std::uint32_t kPanelColor = 0x0A0F34;
  // The title's gold: the light gold of the frames, readable on the plate's indigo.
  static constexpr std::uint32_t kTitleColor = 0xF4D58D;
  static constexpr float kTitleSize = 48;
  static constexpr float kPlateTop = 40;
  static constexpr float kPlateHeight = 100;
  static constexpr float kSide = 48;  // the plate's and the buttons' distance from the stage's sides
  static constexpr float kButtonHeight = 100;
  static constexpr float kButtonGap = 20;
  static constexpr float kBottomMargin = 40;

  // A content text of the form "title\n\nbody": the title line, then the body without its final line
  // breaks. A text without the empty line is all body.
  struct Titled {
    std::string title, body;
  };
  static Titled splitTitle(std::string_view text);

  // title and text: stored in presentation form, shown as they are.
  InfoPanel(const std::string& title, const std::string& text);
  explicit InfoPanel(const Titled& titled) : InfoPanel(titled.title, titled.body) {}
  ~InfoPanel() override;

  std::shared_ptr<engine::TextField> titleTF;
  std::shared_ptr<toolkit::Button> btn_close;
  std::shared_ptr<toolkit::ScrollText> infoTF;

  void dispose() override;

  // Where the text area starts, and the top of the close button (the rows above it are the users').
  static float textTop() { return kPlateTop + kPlateHeight + 10; }
  static float closeTop();

 private:
  core::Subscription closeListener_;
};
