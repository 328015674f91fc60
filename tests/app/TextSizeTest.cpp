// The large-text setting: the hub's switch sets it, every text lays out larger at once, and it is kept in
// the store across starts.

#include "AppTestSupport.h"
#include "engine/TextField.h"
#include "mainscreen/ChooseAstroScreen.h"
#include "manager/TextSizeSetting.h"
#include "platform/Services.h"
#include "toolkit/Button.h"

#include <memory>

namespace {

class TextSizeTest : public apptest::HubTest {
 protected:
  // The text scale is static and would carry over into the next test, so it goes back to normal
  // here.
  void TearDown() override { engine::TextField::setTextScale(1); }
  ChooseAstroScreen* hub() const {
    // Null while another screen is active.
    return dynamic_cast<ChooseAstroScreen*>(main->navigator()->activeScreen());
  }
  std::optional<platform::StoreValue> stored() const {
    // Reads the store directly and not through the setting's own functions, so it shows what was
    // really written. It is empty as long as nothing was.
    return platform::services().stores->open(TextSizeSetting::kStoreName)->get(TextSizeSetting::kKey);
  }
};

TEST_F(TextSizeTest, TheHubsSwitchScalesEveryTextAndTheSettingIsKeptForTheNextStart) {
  startToHub();
  ASSERT_NE(hub(), nullptr);
  toolkit::Button* toggle = hub()->btn_textsize.get();
  EXPECT_EQ(toggle->semanticLabel(), "ตัวอักษรใหญ่ ปิดอยู่");
  // On no stage, yet the switch must reach it too: the effective size goes from 40 to 50, a scale
  // of 1.25.
  auto probe = engine::make<engine::TextField>(10.0f, 10.0f, "ดวง");
  probe->setFormat([] {
    engine::TextFormat f;
    f.size = 40;
    return f;
  }());
  EXPECT_FLOAT_EQ(probe->effectiveFontSize(), 40);

  tapOn(toggle);
  frames(2);
  EXPECT_TRUE(TextSizeSetting::largeText());
  EXPECT_FLOAT_EQ(probe->effectiveFontSize(), 50);
  EXPECT_EQ(toggle->semanticLabel(), "ตัวอักษรใหญ่ เปิดอยู่");
  ASSERT_TRUE(stored());
  EXPECT_EQ(std::get<bool>(*stored()), true);

  // The next start reads it back.
  engine::TextField::setTextScale(1);
  // The scale was put back to 1 just before, so large text can only come from the stored flag.
  TextSizeSetting::load();
  EXPECT_TRUE(TextSizeSetting::largeText());

  tapOn(toggle);
  frames(2);
  EXPECT_FALSE(TextSizeSetting::largeText());
  EXPECT_EQ(std::get<bool>(*stored()), false);
  EXPECT_FLOAT_EQ(probe->effectiveFontSize(), 40);
}

TEST_F(TextSizeTest, ADamagedFlagMeansNormalText) {
  ASSERT_FALSE(platform::services()
                   .stores->open(TextSizeSetting::kStoreName)
                   ->set(TextSizeSetting::kKey, std::string("yes")));
  // Starts enlarged, so load() must actively go back to normal when the stored value is a string
  // and not a bool.
  engine::TextField::setTextScale(2);
  TextSizeSetting::load();
  EXPECT_FALSE(TextSizeSetting::largeText());
}

}  // namespace
