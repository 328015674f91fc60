// The pop-ups that the walk over the app's screens (tests/e2e) cannot reach, through the same layout
// check: the time picker, which no screen opens, and the message box with a long text from outside; and
// the full-stage pop-ups' look, at both text sizes.

#include "AppTestSupport.h"
#include "LayoutCheck.h"
#include "SoravaHoroEvents.h"
#include "component/BRC_InfoItem.h"
#include "component/CP_InfoItem.h"
#include "component/ML_InfoItem.h"
#include "component/ML_PredictItem.h"
#include "component/Semantic.h"
#include "component/TimePickItem.h"
#include "engine/Image.h"
#include "engine/Script.h"
#include "engine/TextField.h"
#include "manager/AnimPopUpManager.h"
#include "manager/DataManager.h"
#include "manager/PopUpMessageBox.h"
#include "manager/SoravaHoroAM.h"
#include "theme/SoravaHoroTheme.h"
#include "toolkit/Button.h"
#include "toolkit/ScrollText.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <string>

namespace {

// On the hub of the whole app: its pictures, its theme and its message box.
class PopUpLayoutTest : public apptest::HubTest {
 protected:
  void SetUp() override { startToHub(); }
  std::string findings() {
    std::string out;
    const auto dump = nlohmann::json::parse(engine::dumpDisplayTree(*stage_, nullptr));
    for (const layoutcheck::Finding& f : layoutcheck::check(dump, "pop-up")) out += f.message + "\n";
    return out;
  }
};

TEST_F(PopUpLayoutTest, TheTimePickerKeepsItsTextsApart) {
  auto picker = engine::make<TimePickItem>();
  AnimPopUpManager::addPopUp(picker);
  seconds(0.7);
  ASSERT_TRUE(picker->initialised());
  EXPECT_EQ(findings(), "");
  AnimPopUpManager::removePopUp(picker, true, false);
}

TEST_F(PopUpLayoutTest, ALongMessageEndsInAnEllipsisRatherThanShrinkingAway) {
  std::string longText;
  for (int i = 0; i < 12; ++i)
    longText += "Facebook could not share the post because the network went away. ";
  AnimPopUpManager::ShowMessageBox(
      longText, [] {}, [] {});
  PopUpMessageBox* box = AnimPopUpManager::msg_popup();
  ASSERT_NE(box, nullptr);
  seconds(0.7);
  EXPECT_EQ(findings(), "");
  const engine::TextField* shown = nullptr;
  for (const auto& child : box->children())
    if (auto* t = dynamic_cast<const engine::TextField*>(child.get()); t && t->text() == longText) shown = t;
  ASSERT_NE(shown, nullptr);
  EXPECT_FLOAT_EQ(shown->effectiveFontSize(), SoravaHoroTheme::kMinTextSize);
  AnimPopUpManager::HideMessageBox();
}

// The info and prediction pop-ups: the night panel's art stretched over the whole stage (on an opaque
// backing, so the screen below never shows), the title on its plate in gold, the body without the title
// line, a visible themed close button that emits "close"; no texts collide at either text size.
TEST_F(PopUpLayoutTest, TheFullStagePopUpsWearTheScreensLookAtBothTextSizes) {
  std::string reading;
  for (int i = 0; i < 12; ++i) reading += "วันนี้เหมาะกับการวางแผนระยะยาวมากกว่าการลงมือทำเรื่องใหญ่\n";
  struct Case {
    const char* what;
    std::function<std::shared_ptr<InfoPanel>()> make;
    std::string title;      // plain Thai
    std::string bodyStart;  // plain Thai
  };
  const std::vector<Case> cases = {
      {"number info", [] { return engine::make<BRC_InfoItem>(); }, "ศาสตร์พลังตัวเลขจากเบอร์มือถือ",
       "\tเราทีมโหราจารย์ SoravaHoro"},
      {"couple info", [] { return engine::make<CP_InfoItem>(); }, "ดูดวงคู่รัก", "\tดวงคู่รักบอกว่า"},
      {"credit",
       [] {
         DataManager::core().fid = 2;
         return engine::make<ML_InfoItem>();
       },
       "ผู้ให้คำทำนาย", "อาจารย์ณิชาภัทร"},
      {"prediction",
       [&] {
         auto item = engine::make<ML_PredictItem>();
         item->showPrediction(reading);
         return item;
       },
       "คำทำนายประจำวัน", "วันนี้เหมาะกับ"},
  };
  const char* const frame[] = {"popup-frame-top", "popup-frame-bottom", "popup-frame-left",
                               "popup-frame-right"};
  for (const char* name : frame) ASSERT_NE(SoravaHoroAM::getTexture(name), nullptr) << name;
  for (float scale : {1.0f, 1.25f}) {
    engine::TextField::setTextScale(scale);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(scale));
      std::shared_ptr<InfoPanel> panel = c.make();
      AnimPopUpManager::addPopUp(panel, true, false);
      seconds(0.7);

      // First an opaque quad over the whole stage, then the four frame pieces along its edges.
      ASSERT_GE(panel->numChildren(), 5);
      const auto* backing = dynamic_cast<const engine::Quad*>(panel->getChildAt(0));
      ASSERT_NE(backing, nullptr);
      EXPECT_EQ(backing->kind(), std::string("quad"));
      EXPECT_EQ(backing->alpha(), 1);
      EXPECT_EQ(backing->bounds(nullptr).width, SoravaHoroStage::STAGE_WIDTH);
      EXPECT_EQ(backing->bounds(nullptr).height, SoravaHoroStage::STAGE_HEIGHT);
      engine::Rect framed;
      for (int i = 1; i <= 4; ++i) {
        const auto* piece = dynamic_cast<const engine::Image*>(panel->getChildAt(i));
        ASSERT_NE(piece, nullptr);
        EXPECT_EQ(piece->texture(), SoravaHoroAM::getTexture(frame[i - 1]));
        EXPECT_NE(piece->slicing().mode, engine::Slicing::Mode::None);
        const engine::Rect b = piece->bounds(nullptr);
        framed = i == 1 ? b : framed.united(b);
      }
      EXPECT_EQ(framed.width, SoravaHoroStage::STAGE_WIDTH);
      EXPECT_EQ(framed.height, SoravaHoroStage::STAGE_HEIGHT);

      EXPECT_EQ(plainLabel(panel->titleTF->text()), c.title);
      EXPECT_EQ(panel->titleTF->format().color, InfoPanel::kTitleColor);
      EXPECT_EQ(panel->titleTF->format().font, SoravaHoroTheme::BOLD_FONT_NAME);
      const std::string body = plainLabel(panel->infoTF->text());
      EXPECT_EQ(body.rfind(c.bodyStart, 0), 0u) << body;
      EXPECT_EQ(body.find(c.title + "\n"), std::string::npos) << "the title is on the plate, not in the text";
      EXPECT_EQ(findings(), "");

      EXPECT_EQ(panel->btn_close->alpha(), 1);
      EXPECT_EQ(plainLabel(panel->btn_close->label()), "ปิด");
      int closes = 0;
      core::Subscription onClose(*panel, appevents::kClose, [&](core::Event&) { ++closes; });
      tapOn(panel->btn_close.get());
      EXPECT_EQ(closes, 1);
      AnimPopUpManager::removePopUp(panel, true, false);
    }
  }
  engine::TextField::setTextScale(1);
}

}  // namespace
