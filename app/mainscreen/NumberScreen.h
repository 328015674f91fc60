#pragma once
// What the number screens share: the violet dim layer over the night background, the info button and
// its pop-up, and the labelled buttons with an arrow at their right end.

#include "engine/Image.h"
#include "mainscreen/AppScreen.h"

#include <memory>
#include <string>

namespace toolkit {
class Button;
}
class TapButton;
class BRC_InfoItem;

class NumberScreen : public AppScreen {
 public:
  std::shared_ptr<TapButton> btn_info;
  std::shared_ptr<BRC_InfoItem> infopopup;

 protected:
  using AppScreen::AppScreen;

  // The dim layer, lowest.
  void addDimLayer();
  // The info button at the upper-right corner and its pop-up (off the stage until tapped).
  void addInfo();
  // A button of the theme's default look with the arrow picture on its right end.
  std::shared_ptr<toolkit::Button> arrowButton(const std::string& label, float x, float y, float width,
                                               float height);
};
