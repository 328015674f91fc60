// The picture decoder (platform/PictureCodec.h) on arbitrary bytes, as a download or a damaged file
// gives them. Checked besides "never crashes": a decoded picture is within the size limits and holds
// exactly its pixels; a refused one leaves an empty bitmap and says why.

#include "platform/PictureCodec.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "picture: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  core::Bitmap out;
  std::string error;
  const bool ok =
      platform::decodePicture(std::string_view(reinterpret_cast<const char*>(data), size), out, &error);
  if (ok) {
    if (out.width <= 0 || out.height <= 0 || out.width > platform::kMaxPictureSide ||
        out.height > platform::kMaxPictureSide ||
        static_cast<std::int64_t>(out.width) * out.height > platform::kMaxPicturePixels)
      fail("a decoded picture outside the limits");
    if (out.pixels.size() != static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height) * 4)
      fail("a decoded picture whose pixels do not fill it");
  } else {
    if (!out.empty() || !out.pixels.empty()) fail("a refused picture left pixels behind");
    if (error.empty()) fail("a refusal without a reason");
  }
  return 0;
}
