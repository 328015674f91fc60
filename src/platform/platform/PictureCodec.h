#pragma once
// PNG and JPEG pictures to RGBA bitmaps, and bitmaps to PNG files: the one decoder of the process. The
// engine's asset store and GPU rebuilds decode files through it, the HTTP client's picture download
// decodes what it received. On libpng and libjpeg, which every target has, so there is no per-platform
// implementation. Thread-safe; nothing here throws.
//
// A picture is refused from its header, before any of its pixels is allocated, when it is larger than
// the limits below: the largest picture the app shows is the night sky (1440 x 1280, 1.8 M pixels) and
// the widest the town (2880 x 366); 4096 is the usual largest texture of a phone's GPU.

#include "core/Bitmap.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace platform {

inline constexpr int kMaxPictureSide = 4096;
inline constexpr std::int64_t kMaxPicturePixels = 2048 * 2048;  // 16 MiB decoded

// Decodes a PNG or JPEG (told apart by their content) to 8-bit RGBA, straight alpha. On failure: false,
// *error says why, out is left empty and whatever was allocated is freed.
bool decodePicture(std::string_view bytes, core::Bitmap& out, std::string* error);
bool decodePictureFile(const std::string& path, core::Bitmap& out, std::string* error);

// Writes RGBA pixels as a PNG file; false with *error on failure (no partial file is left).
bool savePng(const core::Bitmap& pixels, const std::string& path, std::string* error);

// The same from rows made a band at a time (no whole picture in memory): rows(first, count, out) fills
// count rows of width RGBA pixels into out, for first = 0, band, 2 x band, ...; false from it fails the
// writing.
using PngRows = std::function<bool(int first, int count, std::uint8_t* out)>;
bool savePngRows(int width, int height, int band, const PngRows& rows, const std::string& path,
                 std::string* error);

// Called with the size of each pixel buffer a decode is about to allocate (tests watch the decoder
// with it); nullptr for none.
using PixelAllocationHook = void (*)(std::size_t bytes);
void setPixelAllocationHook(PixelAllocationHook hook);

}  // namespace platform
