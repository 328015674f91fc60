#pragma once
// The full-screen information panels of the readings: a dark opaque panel, a scrolling text above a
// separator, and a bottom strip labelled "close" under an invisible button. The panel emits "close" when
// the strip is tapped; it never closes itself.

#include "engine/DisplayObject.h"

#include <memory>
#include <string>

namespace toolkit {
class Button;
class ScrollText;
}  // namespace toolkit

class InfoPanel : public engine::Container {
 public:
  static constexpr float kStripHeight = 130;
  static constexpr std::uint32_t kPanelColor = 0x1C1C24;

  // text: stored in presentation form, shown as it is.
  explicit InfoPanel(const std::string& text, bool separator = true);
  ~InfoPanel() override;

  std::shared_ptr<toolkit::Button> btn_close;
  std::shared_ptr<toolkit::ScrollText> infoTF;

  void dispose() override;

 private:
  core::Subscription closeListener_;
};
