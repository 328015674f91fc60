#pragma once
// A stage without a window: textures come from the null GPU back end, input goes in through the stage's
// touch API in stage coordinates, and time advances only when a test says so.

#include "engine/Gpu.h"
#include "engine/Painter.h"
#include "engine/Stage.h"
#include "engine/Texture.h"
#include "engine/TextureAtlas.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace toolkit::testing {

class StageTest : public ::testing::Test {
 protected:
  StageTest();
  ~StageTest() override;

  // A plain texture of the given size (each call a picture of its own).
  engine::TexturePtr makeTexture(int width, int height);
  // An atlas with one region per name, each of the given size.
  engine::TextureAtlasPtr makeAtlas(const std::vector<std::string>& names, int width, int height);

  // Advances the stage by n frames of dt seconds each.
  void frames(int n, double dt = 1.0 / 60);
  void seconds(double s, double dt = 1.0 / 60);
  void tap(float x, float y, int id = 0);
  // A finger moving in a straight line at a steady speed, one touch sample per frame of `fps`, then
  // lifted where it stopped; the frame clock advances as it goes.
  void drag(float x, float y0, float y1, double duration, int fps, int id = 0, bool lift = true);
  // Draws the stage once through the null back end.
  void render();

  engine::NullGpu gpu_;
  std::shared_ptr<engine::Stage> stage_;
};

}  // namespace toolkit::testing
