/*
 * Cuts one texture into named sub-textures as described by an XML sheet. Parsing fits each entry's
 * rectangle to the texture and passes it to addRegion, which stores the piece under its name for
 * later lookups. The sheet's image path can be read separately, before a texture exists.
 */
#include "engine/TextureAtlas.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
float attr(const pugi::xml_node& n, const char* name) {
  // A missing or unreadable attribute counts as 0, and so does an infinite or NaN value, which
  // would upset the clamping.
  const float v = n.attribute(name).as_float(0);
  return std::isfinite(v) ? v : 0;
}
}  // namespace

std::shared_ptr<TextureAtlas> TextureAtlas::fromXml(TexturePtr texture, const std::string& xml,
                                                    std::string* error) {
  auto fail = [&](const std::string& why) -> std::shared_ptr<TextureAtlas> {
    if (error) *error = why;
    return nullptr;
  };
  if (!texture) return fail("no picture");
  pugi::xml_document doc;
  const pugi::xml_parse_result parsed = doc.load_buffer(xml.data(), xml.size());
  if (!parsed) return fail(std::string("not XML: ") + parsed.description());
  const pugi::xml_node root = doc.child("TextureAtlas");
  if (!root) return fail("no <TextureAtlas> element");
  auto atlas = std::make_shared<TextureAtlas>(texture);
  const float tw = texture->region().width, th = texture->region().height;
  for (const pugi::xml_node sub : root.children("SubTexture")) {
    const std::string name = sub.attribute("name").as_string();
    // An entry without a name could not be looked up, so it is skipped and the rest still load.
    if (name.empty()) continue;
    Rect r{attr(sub, "x"), attr(sub, "y"), attr(sub, "width"), attr(sub, "height")};
    // Keep the region inside the picture; one entirely outside (a placeholder picture) shows all of it.
    const float l = std::clamp(r.x, 0.0f, tw), t = std::clamp(r.y, 0.0f, th);
    // The edges are clamped rather than the size: x 90 and width 30 in a texture 100 wide leave a
    // width of 10.
    const float rr = std::clamp(r.right(), 0.0f, tw), bb = std::clamp(r.bottom(), 0.0f, th);
    r = {l, t, rr - l, bb - t};
    if (r.width <= 0 || r.height <= 0) r = {0, 0, tw, th};
    std::optional<Rect> frame;
    if (sub.attribute("frameWidth") && sub.attribute("frameHeight")) {
      const Rect f{attr(sub, "frameX"), attr(sub, "frameY"), attr(sub, "frameWidth"),
                   attr(sub, "frameHeight")};
      // A frame without a positive size is dropped, and the texture then reports the size of its
      // region.
      if (f.width > 0 && f.height > 0) frame = f;
    }
    atlas->addRegion(name, r, frame);
  }
  return atlas;
}

std::string TextureAtlas::imagePathOf(const std::string& xml) {
  pugi::xml_document doc;
  if (!doc.load_buffer(xml.data(), xml.size())) return {};
  // A missing element or attribute yields an empty string, just like XML that does not parse.
  return doc.child("TextureAtlas").attribute("imagePath").as_string();
}

void TextureAtlas::addRegion(const std::string& name, Rect region, std::optional<Rect> frame) {
  // A repeated name replaces the earlier piece.
  subTextures_[name] = texture_->subTexture(region, frame);
}

TexturePtr TextureAtlas::getTexture(const std::string& name) const {
  auto it = subTextures_.find(name);
  return it == subTextures_.end() ? nullptr : it->second;
}

std::vector<std::string> TextureAtlas::names(const std::string& prefix) const {
  std::vector<std::string> out;
  for (const auto& [name, t] : subTextures_) {
    // An empty prefix matches every name.
    if (name.compare(0, prefix.size(), prefix) == 0) out.push_back(name);
  }
  return out;
}

}  // namespace engine
