/*
 * Builds an opaque 64 by 64 checkerboard of 8-pixel squares in RGBA bytes, magenta and dark grey,
 * with magenta in the top left corner.
 */
#include "engine/PictureCodec.h"

namespace engine {

core::Bitmap placeholderBitmap() {
  core::Bitmap b;
  b.width = b.height = 64;
  b.pixels.resize(64 * 64 * 4);
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) {
      const bool on = ((x / 8) + (y / 8)) % 2 == 0;
      std::uint8_t* p = &b.pixels[static_cast<std::size_t>(y * 64 + x) * 4];
      p[0] = on ? 255 : 40;
      p[1] = on ? 0 : 40;
      p[2] = on ? 255 : 40;
      p[3] = 255;
    }
  }
  return b;
}

}  // namespace engine
