#pragma once
// Small clips made at test time with libavcodec: FLV files of four coloured quadrants, optionally with a
// tone, so that the player's tests need no video files in the repository.

#include <string>

namespace cliptest {

struct ClipShape {
  int width = 320;
  int height = 180;
  int frames = 10;
  int fps = 10;
  bool sound = false;
};

// Top-left red, top-right green, bottom-left blue, bottom-right white (as RGB after decoding, roughly).
inline constexpr unsigned kTopLeft = 0xFF0000, kTopRight = 0x00FF00, kBottomLeft = 0x0000FF,
                          kBottomRight = 0xFFFFFF;

// Writes the clip; false with *error.
bool makeClip(const std::string& path, const ClipShape& shape, std::string* error);

}  // namespace cliptest
