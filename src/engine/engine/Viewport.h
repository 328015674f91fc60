#pragma once
// Fitting the design stage into a device screen, show-all: the whole stage is visible, scaled uniformly
// and centred; the rest of the screen is letterbox.

namespace engine {

struct Viewport {
  int x = 0;  // screen pixels
  int y = 0;
  int width = 0;
  int height = 0;
  float scale = 1;  // screen pixels per stage point
};

// scale = min(W / stageWidth, H / stageHeight); size = stage * scale; offset = (screen - size) / 2.
// 1080x1920 -> 1080x1920 at (0, 0); 1080x2160 -> 1080x1920 at (0, 120); 1536x2048 -> 1152x2048 at (192, 0).
Viewport fitViewport(int screenWidth, int screenHeight, float stageWidth, float stageHeight);

}  // namespace engine
