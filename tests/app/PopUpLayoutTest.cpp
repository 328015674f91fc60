// The pop-ups that the walk over the app's screens (tests/e2e) cannot reach, through the same layout
// check: the time picker, which no screen opens, and the message box with a long text from outside.

#include "AppTestSupport.h"
#include "LayoutCheck.h"
#include "component/TimePickItem.h"
#include "engine/Script.h"
#include "engine/TextField.h"
#include "manager/AnimPopUpManager.h"
#include "manager/PopUpMessageBox.h"
#include "theme/SoravaHoroTheme.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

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

}  // namespace
