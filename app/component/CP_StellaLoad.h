#pragma once
// The two partners' animals circling each other: each frame the inner root turns by 0.02 radians one way
// and each icon by as much the other way, so the icons circle the centre while staying upright. The
// stellas are read from DataManager when the animation is made.

#include "engine/DisplayObject.h"
#include "engine/Image.h"

#include <memory>
#include <optional>
#include <string>

class CP_StellaLoad : public engine::Container {
 public:
  static constexpr float kStep = 0.02f;  // radians a frame
  static constexpr float kSpacing = 55;

  explicit CP_StellaLoad(float size = 2);
  ~CP_StellaLoad() override;

  // The animal index (0 for the rat) of a stella "1" to "12"; none for anything else.
  static std::optional<int> animalIndex(const std::string& stella);

  std::shared_ptr<engine::Container> root;
  // Null for a stella outside 1 to 12 (or a missing picture): that place stays empty.
  std::shared_ptr<engine::Image> icon1;
  std::shared_ptr<engine::Image> icon2;

  std::string className() const override { return "CP_StellaLoad"; }
  void dispose() override;

 private:
  void onFrame();
  core::Subscription frameListener_;
};
