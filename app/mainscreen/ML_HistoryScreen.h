#pragma once
// The clip history of the current reading: one entry per clip of the list the horoscope screen loaded
// last; a tap on an entry makes that clip the current one and goes back to the wheel. Sends nothing.

#include "mainscreen/AppScreen.h"

#include <memory>
#include <vector>

namespace toolkit {
class ScrollContainer;
}
class TapButton;
class ML_InfoItem;
class ML_HistoryThumb;

class ML_HistoryScreen : public AppScreen {
 public:
  // Where the list starts, below the title and the info button.
  static constexpr float kListTop = 130;
  // One step of a finger longer than this makes the gesture a scroll.
  static constexpr float kScrollStep = 10;

  ML_HistoryScreen();
  ~ML_HistoryScreen() override;

  std::shared_ptr<toolkit::ScrollContainer> container;
  std::vector<std::shared_ptr<ML_HistoryThumb>> historyThumbList;
  bool bScroll = false;
  std::shared_ptr<TapButton> btn_info;
  std::shared_ptr<ML_InfoItem> infopopup;

  std::string className() const override { return "ML_HistoryScreen"; }

 protected:
  void initialize() override;
  void onBack() override;
  void onLeave() override;

 private:
  void onTouch(core::Event& event);
  void choose(std::size_t index);
};
