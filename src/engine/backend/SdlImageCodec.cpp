// The picture decoder back end on SDL_image.

#include "engine/PictureCodec.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstring>
#include <mutex>

namespace engine {

namespace {

// Reads picture files into tightly packed RGBA bytes and writes such bytes out as PNG. A decode
// converts straight into the caller's bitmap where it can, and otherwise goes through a second
// RGBA surface that is copied row by row. Failures return false and fill the error text only if
// the caller passed a place for it.
class SdlImageCodec final : public PictureCodec {
 public:
  SdlImageCodec() { IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG); }

  bool decode(const std::string& path, core::Bitmap& out, std::string* error) override {
    auto fail = [&](const std::string& why) {
      if (error) *error = why;
      return false;
    };
    SDL_Surface* loaded = IMG_Load(path.c_str());
    if (!loaded) return fail(IMG_GetError());
    // Indexed pixels mean nothing without their palette, which SDL_ConvertPixels has no parameter
    // for, so they take the surface route below. Sizes outside 1 to 16384 also fall through, to be
    // refused there.
    if (!SDL_ISPIXELFORMAT_INDEXED(loaded->format->format) && loaded->w > 0 && loaded->h > 0 &&
        loaded->w <= 16384 && loaded->h <= 16384) {
      // Straight into the bitmap: one copy of the pixels fewer at the peak of a load.
      out.width = loaded->w;
      out.height = loaded->h;
      // Four bytes a pixel with no padding between rows: 100 x 50 takes 20000 bytes, each row
      // starting 400 after the last.
      out.pixels.resize(static_cast<std::size_t>(loaded->w) * loaded->h * 4);
      const bool locked = SDL_MUSTLOCK(loaded) ? SDL_LockSurface(loaded) == 0 : true;
      const bool ok = locked && SDL_ConvertPixels(loaded->w, loaded->h, loaded->format->format,
                                                  loaded->pixels, loaded->pitch, SDL_PIXELFORMAT_RGBA32,
                                                  out.pixels.data(), loaded->w * 4) == 0;
      if (locked && SDL_MUSTLOCK(loaded)) SDL_UnlockSurface(loaded);
      SDL_FreeSurface(loaded);
      if (ok) return true;
      // The size and buffer were set before the conversion, so a failure must clear them again.
      out = {};
      return fail(std::string("cannot convert the decoded pixels: ") + SDL_GetError());
    }
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    if (!rgba) return fail(SDL_GetError());
    if (rgba->w <= 0 || rgba->h <= 0 || rgba->w > 16384 || rgba->h > 16384) {
      SDL_FreeSurface(rgba);
      return fail("unsupported picture size");
    }
    out.width = rgba->w;
    out.height = rgba->h;
    out.pixels.resize(static_cast<std::size_t>(rgba->w) * rgba->h * 4);
    const bool locked = SDL_MUSTLOCK(rgba) ? SDL_LockSurface(rgba) == 0 : true;
    if (locked) {
      // Copied by row because a surface's pitch may exceed width * 4, while the bitmap's rows lie
      // end to end.
      for (int y = 0; y < rgba->h; ++y) {
        std::memcpy(
            out.pixels.data() + static_cast<std::size_t>(y) * rgba->w * 4,
            static_cast<const std::uint8_t*>(rgba->pixels) + static_cast<std::ptrdiff_t>(y) * rgba->pitch,
            static_cast<std::size_t>(rgba->w) * 4);
      }
      if (SDL_MUSTLOCK(rgba)) SDL_UnlockSurface(rgba);
    }
    SDL_FreeSurface(rgba);
    if (!locked) {
      out = {};
      return fail("cannot read the decoded pixels");
    }
    return true;
  }

  bool savePng(const core::Bitmap& bmp, const std::string& path, std::string* error) override {
    auto fail = [&](const std::string& why) {
      if (error) *error = why;
      return false;
    };
    if (bmp.empty() || bmp.pixels.size() < static_cast<std::size_t>(bmp.width) * bmp.height * 4)
      return fail("no pixels");
    // The surface borrows the bitmap's pixels without copying them: bmp must outlive it, and
    // freeing it leaves them alone.
    SDL_Surface* s =
        SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(bmp.pixels.data()), bmp.width,
                                           bmp.height, 32, bmp.width * 4, SDL_PIXELFORMAT_RGBA32);
    if (!s) return fail(SDL_GetError());
    const int rc = IMG_SavePNG(s, path.c_str());
    SDL_FreeSurface(s);
    if (rc != 0) return fail("cannot write " + path + ": " + IMG_GetError());
    return true;
  }

  // SDL's per-thread error text: only SDL's own threads free it by themselves.
  void threadEnded() override { SDL_TLSCleanup(); }
};

}  // namespace

// The first call builds the codec and so runs IMG_Init; C++ runs a local static's initialisation
// once even when threads race to it.
PictureCodec& pictureCodec() {
  // Never destroyed: stores that outlive main (the application's own, a static) still decode and end
  // their worker through it.
  static SdlImageCodec* codec = new SdlImageCodec;
  return *codec;
}

}  // namespace engine
