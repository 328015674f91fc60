#pragma once
// A decoded picture in memory: 8-bit RGBA, rows top to bottom, no padding.

#include <cstdint>
#include <vector>

namespace core {

struct Bitmap {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // width * height * 4 bytes

  bool empty() const { return width <= 0 || height <= 0; }
};

}  // namespace core
