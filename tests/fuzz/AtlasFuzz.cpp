// The atlas descriptor reader on arbitrary text.
//
// Input: bytes 0-3 the picture's width and height (two little-endian 16-bit numbers), the rest the XML.
// Checked besides "never crashes": a descriptor is either refused with a reason or gives sub-pictures
// that each lie inside the picture with a positive size (unless the picture has none), trim frames of a
// positive size, and names that are found again in sorted order.

#include "engine/TextureAtlas.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

[[noreturn]] void fail(const char* what, const std::string& name) {
  std::fprintf(stderr, "TextureAtlas::fromXml: %s (sub-picture \"%s\")\n", what, name.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const float w = static_cast<float>(data[0] | data[1] << 8), h = static_cast<float>(data[2] | data[3] << 8);
  const std::string xml(reinterpret_cast<const char*>(data) + 4, size - 4);
  auto picture = std::make_shared<engine::Texture>(nullptr, engine::Rect{0, 0, w, h});

  (void)engine::TextureAtlas::imagePathOf(xml);
  std::string error;
  const engine::TextureAtlasPtr atlas = engine::TextureAtlas::fromXml(picture, xml, &error);
  if (!atlas) {
    if (error.empty()) fail("refused without a reason", "");
    return 0;
  }
  const auto names = atlas->names();
  if (names.size() != atlas->textures().size()) fail("names and sub-pictures differ in number", "");
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    if (name.empty()) fail("an empty name", name);
    if (i > 0 && !(names[i - 1] < name)) fail("names out of order", name);
    const engine::TexturePtr t = atlas->getTexture(name);
    if (!t) fail("a listed name is not found", name);
    const engine::Rect& r = t->region();
    if (!std::isfinite(r.x) || !std::isfinite(r.y) || !std::isfinite(r.width) || !std::isfinite(r.height)) {
      fail("a region that is not finite", name);
    }
    // x + (right - x) may round one step past right.
    const float slackW = w * 1e-6f, slackH = h * 1e-6f;
    if (r.x < 0 || r.y < 0 || r.x + r.width > w + slackW || r.y + r.height > h + slackH) {
      fail("a region outside the picture", name);
    }
    if (w > 0 && h > 0 && (r.width <= 0 || r.height <= 0)) fail("an empty region", name);
    if (t->frame() && (!(t->frame()->width > 0) || !(t->frame()->height > 0))) fail("an empty frame", name);
    if (!(t->width() >= 0) || !(t->height() >= 0)) fail("a negative size", name);
  }
  return 0;
}
