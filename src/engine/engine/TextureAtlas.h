#pragma once
// A picture with named sub-pictures, described by XML:
//   <TextureAtlas imagePath="sprite.png">
//     <SubTexture name="icon_info" x="0" y="0" width="64" height="64"
//                 [frameX="-2" frameY="-2" frameWidth="68" frameHeight="68"]/>
//   </TextureAtlas>

#include "engine/Texture.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class TextureAtlas {
 public:
  // texture: the whole picture the descriptor refers to.
  explicit TextureAtlas(TexturePtr texture) : texture_(std::move(texture)) {}

  // Parses a descriptor; nullptr with *error set when it is not one. Sub-pictures that lie outside the
  // picture are clipped to it.
  static std::shared_ptr<TextureAtlas> fromXml(TexturePtr texture, const std::string& xml,
                                               std::string* error);
  // The picture file the descriptor names (imagePath), "" when absent or unreadable.
  static std::string imagePathOf(const std::string& xml);

  const TexturePtr& texture() const { return texture_; }
  void addRegion(const std::string& name, Rect region, std::optional<Rect> frame = std::nullopt);
  TexturePtr getTexture(const std::string& name) const;  // nullptr when absent
  // Names in alphabetical order; with a prefix, only those starting with it.
  std::vector<std::string> names(const std::string& prefix = {}) const;
  const std::map<std::string, TexturePtr>& textures() const { return subTextures_; }

 private:
  TexturePtr texture_;
  std::map<std::string, TexturePtr> subTextures_;
};

using TextureAtlasPtr = std::shared_ptr<TextureAtlas>;

}  // namespace engine
