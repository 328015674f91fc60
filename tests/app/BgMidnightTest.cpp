/*
 * Checks the layered night background: its layout, page sliding, change of look, cloud drift and
 * star twinkling. SetUp() loads the real generated pictures through the asset manager and puts one
 * BG_Midnight on the stage, and the tests then move virtual time and read the layers' positions,
 * textures and alpha. Expected values are mostly derived from the loaded textures, so they follow
 * the size of the generated pictures.
 */
#include "AppTestSupport.h"
#include "component/BG_Midnight.h"
#include "manager/SoravaHoroAM.h"

#include <array>
#include <cmath>

namespace {

class BgMidnightTest : public apptest::AppTest {
 protected:
  void SetUp() override {
    useGeneratedAssets();
    SoravaHoroAM::Init();
    for (const char* f : {"midnight/BG_Sky.png", "midnight/BG_Cloud.png", "midnight/BG_Star1.png",
                          "midnight/BG_Star2.png", "midnight/BG_Town.png", "Berrubchok/BG_Number2.png"})
      SoravaHoroAM::QueueAsset(f);
    bool loaded = false;
    SoravaHoroAM::LoadStart([&loaded] { loaded = true; });
    ASSERT_TRUE(runUntil([&] { return loaded; }));
    // Made only after the loading frames, so no stage time has passed for it when a test begins;
    // the phase test relies on that.
    bg = engine::make<BG_Midnight>();
    stage_->addChild(bg);
  }
  std::shared_ptr<BG_Midnight> bg;
};

TEST_F(BgMidnightTest, LayersAndStepsFollowTheSky) {
  EXPECT_FLOAT_EQ(bg->scaleBG, 1280.0f / SoravaHoroAM::getTexture("BG_Sky")->height());
  // The step is a quarter of what the sky extends beyond the 720-wide stage: a width of 1440 gives
  // 180 a page.
  EXPECT_FLOAT_EQ(bg->StepX, (bg->sky_img()->width() - 720) / 4);
  EXPECT_FLOAT_EQ(bg->StepTownX, (bg->town_img()->width() - 720) / 4);
  EXPECT_FLOAT_EQ(bg->cloud_img()->y(), 400);
  EXPECT_FLOAT_EQ(bg->town_img()->y(), 864);
  EXPECT_EQ(bg->cloud_img()->blendMode(), engine::BlendMode::Add);
  // The drift moves the texture coordinates past the edge, which needs a repeating texture.
  EXPECT_TRUE(bg->cloud_img()->texture()->repeat());
  ASSERT_EQ(bg->root_Star1()->numChildren(), 4);
  const float starW = bg->root_Star1()->getChildAt(0)->width();
  // The fourth tile starts three widths in, so the tiles lie side by side without a gap.
  EXPECT_FLOAT_EQ(bg->root_Star1()->getChildAt(3)->x(), 3 * starW);
  EXPECT_FALSE(bg->touchable());
}

TEST_F(BgMidnightTest, PagesAreClampedAndSlideInOneSecond) {
  struct Case {
    int asked, page;
  };
  // Pages run from 0 to 3, so 7 ends at 3 and -1 at 0. Page 2 comes last because the check after
  // the loop reads its position.
  for (Case c : {Case{7, 3}, Case{-1, 0}, Case{2, 2}}) {
    bg->SetPage(c.asked);
    // Slightly longer than the slide, so that it has ended: 66 frames at 1/60.
    seconds(1.1);
    EXPECT_NEAR(bg->x(), -c.page * bg->StepX, 0.01) << c.asked;
    EXPECT_NEAR(bg->town_img()->x(), -c.page * bg->StepTownX, 0.01) << c.asked;
  }
  // With the generated sky 720 points wider than the stage, page 2 is at -360.
  if (bg->sky_img()->width() == 1440) {
    EXPECT_NEAR(bg->x(), -360, 0.01);
  }
}

TEST_F(BgMidnightTest, NumberLookAndBack) {
  auto* star2 = static_cast<engine::Image*>(bg->root_Star2()->getChildAt(0));
  // Texture and scale are kept as the baseline that the return to look 0 must restore.
  const engine::TexturePtr night = star2->texture();
  const float nightScale = star2->scaleX();
  bg->SetAstro_BG(0);  // the current look: nothing changes
  EXPECT_EQ(star2->texture(), night);

  bg->SetAstro_BG(1);
  EXPECT_FALSE(bg->town_img()->visible());
  EXPECT_FALSE(bg->cloud_img()->visible());
  EXPECT_EQ(star2->texture(), SoravaHoroAM::getTexture("BG_Number2"));
  EXPECT_EQ(star2->blendMode(), engine::BlendMode::Screen);
  EXPECT_FLOAT_EQ(star2->scaleX(), bg->scaleBG);
  // Only the second star layer changes its picture; the first keeps its stars.
  EXPECT_EQ(static_cast<engine::Image*>(bg->root_Star1()->getChildAt(0))->texture(),
            SoravaHoroAM::getTexture("BG_Star1"));

  bg->SetAstro_BG(0);
  EXPECT_TRUE(bg->town_img()->visible());
  EXPECT_EQ(star2->texture(), night);
  EXPECT_FLOAT_EQ(star2->scaleX(), nightScale);
  EXPECT_EQ(star2->blendMode(), engine::BlendMode::Add);
}

TEST_F(BgMidnightTest, CloudDriftAndTwinklingDoNotDependOnTheFrameRate) {
  auto driftAfter = [&](double fps) {
    // A new background for each rate, so both runs start from the same phase.
    auto fresh = engine::make<BG_Midnight>();
    stage_->addChild(fresh);
    const float u0 = fresh->cloud_img()->texCoords(0).x;
    // The same four seconds in different steps: 240 at 60 fps, 120 at 30 fps. Only the stage
    // advances here, not the services.
    for (int i = 0; i < static_cast<int>(fps * 4); ++i) stage_->advanceTime(1.0 / fps);
    const float du = fresh->cloud_img()->texCoords(0).x - u0;
    const float alpha1 = fresh->root_Star1()->alpha(), alpha2 = fresh->root_Star2()->alpha();
    fresh->removeFromParent(true);
    return std::array<float, 3>{du, alpha1, alpha2};
  };
  const auto at60 = driftAfter(60), at30 = driftAfter(30);
  // 0.01 texture widths a second, wrapped to whole widths (4 s: 0.04).
  EXPECT_NEAR(at60[0], 0.04f, 1e-4);
  EXPECT_NEAR(at30[0], 0.04f, 1e-4);
  EXPECT_NEAR(at60[1], at30[1], 1e-4);
  EXPECT_NEAR(at60[2], at30[2], 1e-4);
}

TEST_F(BgMidnightTest, StarLayersRunOutOfPhaseFromTheStart) {
  // Layer 2 starts a full way ahead: at 0.2, on its way back to 1.
  EXPECT_NEAR(bg->root_Star2()->alpha(), 0.2f, 1e-4);
  EXPECT_NEAR(bg->root_Star1()->alpha(), 1.0f, 1e-4);
  seconds(2);
  // Layer 1 falls from 1 to 0.3 in two seconds, while layer 2 needs three to rise from 0.2 to 1,
  // hence one more second before its check.
  EXPECT_NEAR(bg->root_Star1()->alpha(), 0.3f, 1e-3);
  seconds(1);
  EXPECT_NEAR(bg->root_Star2()->alpha(), 1.0f, 1e-3);
}

}  // namespace
