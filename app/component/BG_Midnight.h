#pragma once
// The animated night scene behind every screen: sky, drifting clouds, two twinkling star layers and the
// town skyline. The screen flow slides it between four pages and switches it between the night look and
// the look of the lucky-number screens. It takes no touches and runs its layer animations on a clock of
// its own, advanced by every frame.

#include "engine/DisplayObject.h"
#include "engine/Image.h"
#include "engine/Tween.h"

#include <memory>
#include <vector>

class BG_Midnight : public engine::Container {
 public:
  static constexpr int MAX_PAGE = 4;

  // Needs the five night textures loaded and the stage size known.
  BG_Midnight();
  ~BG_Midnight() override;

  void SetPage(int i);
  void SetAstro_BG(int indexAstro);

  float scaleBG = 1;
  float StepX = 0;
  float StepTownX = 0;
  int Current_BG = 0;
  double deltaTime = 0;

  engine::Image* sky_img() const { return sky_img_.get(); }
  engine::Image* cloud_img() const { return cloud_img_.get(); }
  engine::Container* root_Star1() const { return root_Star1_.get(); }
  engine::Container* root_Star2() const { return root_Star2_.get(); }
  engine::Image* town_img() const { return town_img_.get(); }
  engine::Juggler& animationClock() { return clock_; }

  std::string className() const override { return "BG_Midnight"; }
  void dispose() override;

 private:
  void layStars(engine::Container& layer, const char* textureName, float scale, engine::BlendMode blend);
  void driftClouds();

  std::shared_ptr<engine::Image> sky_img_;
  std::shared_ptr<engine::Image> cloud_img_;
  std::shared_ptr<engine::Container> root_Star1_;
  std::shared_ptr<engine::Container> root_Star2_;
  std::shared_ptr<engine::Image> town_img_;
  engine::Juggler clock_;
  core::Subscription frameListener_;
};
