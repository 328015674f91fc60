// The text chunks a picture file carries about itself (its scale, its trim) on arbitrary bytes.
//
// Input: bytes 0-3 the decoded picture's width and height (two little-endian 16-bit numbers), the rest
// the file. Checked besides "never crashes": a scale is 1 or within an eighth to eight; a trim holds the
// stored pixels inside the whole picture; a chunk added to a PNG is found again with its text.

#include "core/PngText.h"
#include "engine/AssetStore.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "png text: %s\n", what);
  std::abort();
}

// The reader takes a file: one per process, removed after each input (libFuzzer ends without exit
// handlers).
const std::string& file() {
  static const std::string path = "/tmp/sh_fuzz_png_text_" + std::to_string(::getpid()) + ".png";
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const int w = data[0] | data[1] << 8, h = data[2] | data[3] << 8;
  std::string bytes(reinterpret_cast<const char*>(data) + 4, size - 4);
  std::ofstream(file(), std::ios::binary | std::ios::trunc) << bytes;

  const float scale = engine::AssetStore::pictureScale(file());
  if (scale != 1 && !(scale >= 0.125f && scale <= 8)) fail("scale out of range");
  if (const auto t = engine::AssetStore::pictureTrim(file(), w, h)) {
    if (t->x < 0 || t->y < 0 || t->x + w > t->width || t->y + h > t->height)
      fail("trim does not hold the pixels");
  }
  // Whatever a PNG holds already, a chunk added after its header is the first found.
  const std::string text(bytes.substr(0, std::min<std::size_t>(bytes.size(), 40)));
  if (text.find('\0') == std::string::npos && core::addPngText(bytes, "Fuzz", text)) {
    std::ofstream(file(), std::ios::binary | std::ios::trunc) << bytes;
    const auto found = core::pngText(file(), "Fuzz");
    if (!found || *found != text) fail("an added chunk is not found again");
  }
  std::remove(file().c_str());
  return 0;
}
