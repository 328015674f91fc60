#pragma once
// A single-choice button: an icon that shows the selection, and a label beside it. A tap selects it (a
// tap on a selected one changes nothing); in a ToggleGroup selecting one deselects the others.

#include "toolkit/Button.h"

namespace toolkit {

class Radio : public Button {
 public:
  static constexpr const char* kStyleKind = "Radio";

  explicit Radio(std::string label = {});

  // The icon while not selected (also pressed and disabled), and the selected variants; a selected
  // state without its own icon shows the selected up icon.
  void setIconSkin(Skin skin);
  void setSelectedUpIconSkin(Skin skin);
  void setSelectedDownIconSkin(Skin skin);
  void setSelectedDisabledIconSkin(Skin skin);
  const Skin& iconSkinFor(State state, bool selected) const;

  engine::DisplayObject* currentIcon() const {
    ensureValid();
    return icon_.current();
  }
  engine::TexturePtr currentIconTexture() const {
    ensureValid();
    return icon_.currentTexture();
  }

  const char* styleKind() const override { return kStyleKind; }

 protected:
  void afterTrigger() override;
  engine::Point measureContent(State state) override;
  void layoutContent(State state, float width, float height) override;

 private:
  Skin iconSkin_, selectedUpIconSkin_, selectedDownIconSkin_, selectedDisabledIconSkin_;
  SkinSlot icon_;
};

using RadioPtr = std::shared_ptr<Radio>;

}  // namespace toolkit
