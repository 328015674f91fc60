/*
 * Builds a layered night backdrop, keeps it moving, and lets callers slide it sideways or change
 * its look. The constructor stacks the layers from back to front and starts their fades on a
 * private clock, which a frame listener advances. The cloud tween on that clock also calls
 * driftClouds. SetPage puts its slides on the stage's juggler instead, so they run apart from the
 * layer animations.
 */
#include "component/BG_Midnight.h"

#include "SoravaHoroStage.h"
#include "engine/Stage.h"
#include "manager/SoravaHoroAM.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr int kStarsPerLayer = 4;
constexpr float kStarScale = 0.75f;
constexpr float kCloudY = 400;
constexpr float kTownY = 864;
constexpr double kSlideTime = 1.0;
// Texture widths per second the clouds drift.
constexpr double kCloudDrift = 0.01;
}  // namespace

BG_Midnight::BG_Midnight() {
  setTouchable(false);
  const float stageW = static_cast<float>(SoravaHoroStage::STAGE_WIDTH);
  const float stageH = static_cast<float>(SoravaHoroStage::STAGE_HEIGHT);

  sky_img_ = engine::make<engine::Image>(SoravaHoroAM::getTexture("BG_Sky"));
  // Fits the sky to the stage's height; without a texture or a height the scale stays 1, which
  // avoids a division by zero.
  scaleBG = sky_img_->texture() && sky_img_->height() > 0 ? stageH / sky_img_->height() : 1.0f;
  sky_img_->setScale(scaleBG);
  addChild(sky_img_);

  auto cloudTexture = SoravaHoroAM::getTexture("BG_Cloud");
  // driftClouds moves the texture coordinates past the edge, so the texture has to repeat.
  if (cloudTexture) cloudTexture->setRepeat(true);
  cloud_img_ = engine::make<engine::Image>(cloudTexture);
  cloud_img_->setScale(scaleBG);
  cloud_img_->setPosition(0, kCloudY);
  cloud_img_->setBlendMode(engine::BlendMode::Add);
  addChild(cloud_img_);

  root_Star1_ = engine::make<engine::Container>();
  layStars(*root_Star1_, "BG_Star1", scaleBG * kStarScale, engine::BlendMode::Add);
  addChild(root_Star1_);
  root_Star2_ = engine::make<engine::Container>();
  layStars(*root_Star2_, "BG_Star2", scaleBG * kStarScale, engine::BlendMode::Add);
  addChild(root_Star2_);

  town_img_ = engine::make<engine::Image>(SoravaHoroAM::getTexture("BG_Town"));
  town_img_->setScale(scaleBG);
  town_img_->setPosition(0, kTownY);
  addChild(town_img_);
  // The sky is opaque: it overwrites, and is left undrawn behind the town's opaque foot.
  sky_img_->setBlendMode(engine::BlendMode::None);
  sky_img_->setCoveredBy(town_img_);

  // A page moves a quarter of the width beyond the stage: with 400 to spare the step is 100, and
  // the last page, 3, rests at -300.
  StepX = (sky_img_->width() - stageW) / 4;
  StepTownX = (town_img_->width() - stageW) / 4;

  clock_.tween(cloud_img_, 10.0, engine::Ease::Linear)
      .fadeTo(0.5f)
      .setRepeatCount(0)
      .setReverse(true)
      .onUpdate([this] { driftClouds(); });
  clock_.tween(root_Star1_, 2.0, engine::Ease::EaseInOut).fadeTo(0.3f).setRepeatCount(0).setReverse(true);
  // One full way ahead, so the two star layers twinkle out of phase from the first frame.
  clock_.tween(root_Star2_, 3.0, engine::Ease::EaseInOut)
      .fadeTo(0.2f)
      .setRepeatCount(0)
      .setReverse(true)
      .advanceTime(3.0);

  frameListener_ = core::Subscription(*this, engine::events::kEnterFrame, [this](core::Event& e) {
    auto* frame = dynamic_cast<engine::EnterFrameEvent*>(&e);
    if (!frame) return;
    // Stored before the clock advances, because the cloud tween's update reads it during that
    // call.
    deltaTime = frame->passedTime();
    clock_.advanceTime(deltaTime);
  });
}

BG_Midnight::~BG_Midnight() = default;

void BG_Midnight::dispose() {
  frameListener_.reset();
  clock_.purge();
  Container::dispose();
}

void BG_Midnight::layStars(engine::Container& layer, const char* textureName, float scale,
                           engine::BlendMode blend) {
  auto texture = SoravaHoroAM::getTexture(textureName);
  // Images are made only for an empty layer; later calls give the existing ones a new texture,
  // scale and blend mode.
  if (layer.numChildren() == 0) {
    for (int k = 0; k < kStarsPerLayer; ++k) layer.addChild(engine::make<engine::Image>(texture));
  }
  for (int k = 0; k < layer.numChildren(); ++k) {
    auto* image = static_cast<engine::Image*>(layer.getChildAt(k));
    image->setTexture(texture);
    image->readjustSize();
    image->setScale(scale);
    image->setPosition(static_cast<float>(k) * image->width(), 0);
    image->setBlendMode(blend);
  }
}

void BG_Midnight::driftClouds() {
  const float du = static_cast<float>(deltaTime * kCloudDrift);
  float minU = cloud_img_->texCoords(0).x;
  for (int corner = 1; corner < 4; ++corner) minU = std::min(minU, cloud_img_->texCoords(corner).x);
  minU += du;
  // Keep the coordinates small: shifting every corner by whole texture widths changes nothing on screen.
  const float wrap = std::floor(minU);
  // With a smallest coordinate of 1.0002, wrap is 1 and every corner drops by 1, so the distances
  // between them stay the same.
  for (int corner = 0; corner < 4; ++corner) {
    engine::Point uv = cloud_img_->texCoords(corner);
    cloud_img_->setTexCoords(corner, {uv.x + du - wrap, uv.y});
  }
}

void BG_Midnight::SetPage(int i) {
  i = std::clamp(i, 0, MAX_PAGE - 1);
  engine::Stage* s = stage();
  // Without a stage there is no juggler to run a slide, so the page takes its place at once.
  if (!s) {
    setX(-static_cast<float>(i) * StepX);
    town_img_->setX(-static_cast<float>(i) * StepTownX);
    return;
  }
  engine::Juggler& juggler = s->juggler();
  // A slide still under way is dropped first, so it cannot pull against the new one.
  juggler.removeTweens(this);
  juggler.tween(sharedSelf(), kSlideTime, engine::Ease::EaseInOut)
      .animate(engine::TweenProperty::X, -static_cast<float>(i) * StepX);
  // The town is a child of this container, so on screen it shifts by StepX plus StepTownX a page.
  juggler.removeTweens(town_img_.get());
  juggler.tween(town_img_, kSlideTime, engine::Ease::EaseInOut)
      .animate(engine::TweenProperty::X, -static_cast<float>(i) * StepTownX);
}

void BG_Midnight::SetAstro_BG(int indexAstro) {
  if (indexAstro == Current_BG) return;
  Current_BG = indexAstro;
  if (indexAstro == 0) {
    town_img_->setVisible(true);
    cloud_img_->setVisible(true);
    layStars(*root_Star1_, "BG_Star1", scaleBG * kStarScale, engine::BlendMode::Add);
    layStars(*root_Star2_, "BG_Star2", scaleBG * kStarScale, engine::BlendMode::Add);
  } else {
    // Only the second star layer changes its texture here, at full scaleBG instead of three
    // quarters of it; the first keeps its stars.
    town_img_->setVisible(false);
    cloud_img_->setVisible(false);
    layStars(*root_Star2_, "BG_Number2", scaleBG, engine::BlendMode::Screen);
  }
}
