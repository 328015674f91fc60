#pragma once
// The couple reading: each partner's zodiac year with its animal and text, the two animals circling
// each other and the text for the pair, in one scrolling list; an info pop-up. Reads what the couple
// entry stored in DataManager and sends nothing.

#include "mainscreen/AppScreen.h"

#include <array>
#include <memory>
#include <string>

namespace toolkit {
class ScrollContainer;
}
class TapButton;
class CP_InfoItem;
class CP_StellaLoad;

class CP_PredictScreen : public AppScreen {
 public:
  // The twelve animals in stella order (stella n names entry n - 1).
  static constexpr std::array<const char*, 12> aNukSud = {"ชวด",   "ฉลู",   "ขาล", "เถาะ", "มะโรง", "มะเส็ง",
                                                          "มะเมีย", "มะแม", "วอก", "ระกา", "จอ",    "กุน"};
  // What a partner line says for a stella outside 1 to 12 (shaped for the fonts).
  static std::string unknownYearText();
  // The grade line of the pair's text, "" when it has none.
  static std::string matchGrade(const std::string& pairText);

  CP_PredictScreen();
  ~CP_PredictScreen() override;

  std::shared_ptr<toolkit::ScrollContainer> container;
  std::shared_ptr<TapButton> btn_info;
  std::shared_ptr<CP_InfoItem> infopopup;
  std::shared_ptr<CP_StellaLoad> pair;

  std::string className() const override { return "CP_PredictScreen"; }

 protected:
  void initialize() override;
  void onBack() override;

 private:
  void addPartner(const std::string& stella);
  void addText(const std::string& serviceText);
};
