/*
 * Gives each test its own 720 by 1280 stage and drives it by hand: touches go straight into the
 * stage, and its clock moves only through advanceTime, reached by frames, seconds and drag.
 * Teardown empties the stage with disposal before it resets the current theme.
 */
#include "TestSupport.h"

#include "engine/TextField.h"
#include "toolkit/Theme.h"

#include <cmath>

namespace toolkit::testing {

StageTest::StageTest() : stage_(std::make_shared<engine::Stage>(720, 1280)) {
  // The application's font names, served by a Thai face from the system.
  static const bool fonts = [] {
    engine::Fonts::registerFamily("DB Ozone X", SH_TLWG_DIR "/Waree.ttf", SH_TLWG_DIR "/Waree-Bold.ttf");
    engine::Fonts::registerFamily("DB Ozone X BD", SH_TLWG_DIR "/Waree-Bold.ttf");
    return true;
  }();
  (void)fonts;
}

StageTest::~StageTest() {
  stage_->removeChildren(true);
  Theme::setCurrent(nullptr);
}

engine::TexturePtr StageTest::makeTexture(int width, int height) {
  core::Bitmap bitmap;
  bitmap.width = width;
  bitmap.height = height;
  bitmap.pixels.assign(static_cast<std::size_t>(width) * height * 4, 0xFF);
  return engine::Texture::fromBitmap(gpu_, bitmap);
}

engine::TextureAtlasPtr StageTest::makeAtlas(const std::vector<std::string>& names, int width, int height) {
  const int n = static_cast<int>(names.size());
  // One strip holds the regions side by side, so the third starts at 2 * width; max(1, n) keeps
  // the texture from having zero width when there are no names.
  auto atlas = std::make_shared<engine::TextureAtlas>(makeTexture(width * std::max(1, n), height));
  for (int i = 0; i < n; ++i) {
    atlas->addRegion(names[i], engine::Rect{float(i * width), 0, float(width), float(height)});
  }
  return atlas;
}

void StageTest::frames(int n, double dt) {
  for (int i = 0; i < n; ++i) stage_->advanceTime(dt);
}

void StageTest::seconds(double s, double dt) {
  // Rounding guards against a quotient such as 0.6 / (1.0 / 60) landing just under 36 and losing a
  // frame.
  frames(static_cast<int>(std::lround(s / dt)), dt);
}

void StageTest::tap(float x, float y, int id) {
  stage_->touchBegan(id, x, y);
  stage_->touchEnded(id, x, y);
}

void StageTest::drag(float x, float y0, float y1, double duration, int fps, int id, bool lift) {
  const int steps = static_cast<int>(std::lround(duration * fps));
  stage_->touchBegan(id, x, y0);
  // Time advances before each move, so samples are one frame apart. A duration under half a frame
  // gives no steps and no move.
  for (int i = 1; i <= steps; ++i) {
    stage_->advanceTime(1.0 / fps);
    stage_->touchMoved(id, x, y0 + (y1 - y0) * float(i) / float(steps));
  }
  if (lift) stage_->touchEnded(id, x, y1);
}

void StageTest::render() {
  engine::Painter painter(gpu_);
  painter.begin();
  stage_->render(painter);
  painter.end();
}

}  // namespace toolkit::testing
