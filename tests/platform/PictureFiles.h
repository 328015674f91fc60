#pragma once
// Pictures for the decoder tests, made in memory: PNGs from bitmaps, green JPEGs (through SDL_image, an
// encoder independent of the decoder under test), and copies whose header declares another size.

#include "core/Bitmap.h"

#include <SDL.h>
#include <SDL_image.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

namespace platform::test {

inline core::Bitmap gradient(int w, int h, bool noisy = false) {
  core::Bitmap b;
  b.width = w;
  b.height = h;
  b.pixels.resize(static_cast<std::size_t>(w) * h * 4);
  std::minstd_rand noise(7);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = &b.pixels[(static_cast<std::size_t>(y) * w + x) * 4];
      p[0] = static_cast<std::uint8_t>(noisy ? noise() : 40 * x);
      p[1] = static_cast<std::uint8_t>(90 * y);
      p[2] = 200;
      p[3] = static_cast<std::uint8_t>(255 - 60 * x);
    }
  return b;
}

inline std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::string encodeWithSdl(SDL_Surface* s, bool png) {
  std::string buffer(static_cast<std::size_t>(s->w) * s->h * 5 + 64 * 1024, '\0');
  SDL_RWops* rw = SDL_RWFromMem(buffer.data(), static_cast<int>(buffer.size()));
  const int rc = png ? IMG_SavePNG_RW(s, rw, 0) : IMG_SaveJPG_RW(s, rw, 0, 90);
  buffer.resize(rc == 0 ? static_cast<std::size_t>(SDL_RWtell(rw)) : 0);
  SDL_RWclose(rw);
  return buffer;
}

inline std::string pngBytes(const core::Bitmap& b) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(b.pixels.data()), b.width,
                                                      b.height, 32, b.width * 4, SDL_PIXELFORMAT_RGBA32);
  std::string bytes = encodeWithSdl(s, true);
  SDL_FreeSurface(s);
  return bytes;
}

// A green picture.
inline std::string jpegBytes(int w, int h) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
  SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 10, 200, 30, 255));
  std::string bytes = encodeWithSdl(s, false);
  SDL_FreeSurface(s);
  return bytes;
}

inline void putBigEndian(std::string& bytes, std::size_t at, std::uint32_t value, int size) {
  for (int i = 0; i < size; ++i)
    bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * (size - 1 - i)));
}

// The same PNG with another size in its header (and the header's checksum made right again); its image
// data no longer fills the picture.
inline std::string withPngSize(std::string png, std::uint32_t w, std::uint32_t h) {
  // Signature (8), IHDR length (4), "IHDR" (4), width, height, 5 more bytes, then the CRC.
  putBigEndian(png, 16, w, 4);
  putBigEndian(png, 20, h, 4);
  const auto crc = crc32(0, reinterpret_cast<const Bytef*>(png.data() + 12), 17);
  putBigEndian(png, 29, static_cast<std::uint32_t>(crc), 4);
  return png;
}

// The same JPEG with another size in its frame header.
inline std::string withJpegSize(std::string jpeg, std::uint16_t w, std::uint16_t h) {
  for (std::size_t i = 2; i + 9 < jpeg.size(); ++i) {
    const auto marker = static_cast<unsigned char>(jpeg[i + 1]);
    if (static_cast<unsigned char>(jpeg[i]) == 0xFF && marker >= 0xC0 && marker <= 0xC2) {
      // Marker (2), length (2), precision (1), height (2), width (2).
      putBigEndian(jpeg, i + 5, h, 2);
      putBigEndian(jpeg, i + 7, w, 2);
      return jpeg;
    }
  }
  return {};
}

}  // namespace platform::test
