#pragma once
// The daily reading as a picture to share: the night sky of the app, its name, the sign's icon and name,
// the clip's day and the reading's text, at the stage's size (a phone's story format). Never shown on
// the stage: drawn off it by the share flow.

#include "engine/DisplayObject.h"

#include <string>

class ML_ShareCard : public engine::Container {
 public:
  static constexpr float kWidth = 720, kHeight = 1280;
  static constexpr std::uint32_t kBackground = 0x05081C;

  // iconTexture: the sign's picture; signName: plain Thai; day and reading: as the screen shows them
  // (presentation forms).
  ML_ShareCard(const std::string& iconTexture, const std::string& signName, const std::string& day,
               const std::string& reading);

  std::string className() const override { return "ML_ShareCard"; }
};
