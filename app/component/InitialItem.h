#pragma once
// The animated splash of the first screen, in a box of 340 x 524: the title at the top, the pulsing
// "downloading" line at the bottom, and the logo with its ring turning around it.

#include "engine/DisplayObject.h"
#include "engine/Image.h"

#include <memory>

class InitialItem : public engine::Container {
 public:
  static constexpr float kWidth = 340;
  static constexpr float kHeight = 524;

  InitialItem();
  ~InitialItem() override;

  float width() const override { return kWidth; }
  float height() const override { return kHeight; }

  engine::Image* title() const { return title_.get(); }
  engine::Image* downloading() const { return downloading_.get(); }
  engine::Image* logo() const { return logo_.get(); }
  engine::Image* ring() const { return ring_.get(); }

  std::string className() const override { return "InitialItem"; }
  void dispose() override;

 private:
  void onAddedToStage();

  std::shared_ptr<engine::Image> title_, downloading_, logo_, ring_;
  core::Subscription frameListener_;
  core::Subscription addedListener_;
};
