#pragma once
// The app's image button: icons, invisible hit areas over pictures, picker arrows, date fields.
// Press feedback while a finger is down on it; the trigger event when the finger is lifted on it, or
// within MAX_DRAG_DIST of its edges.

#include "engine/DisplayObject.h"
#include "engine/Image.h"
#include "engine/TextField.h"
#include "toolkit/TapTracker.h"

#include <cstdint>
#include <memory>
#include <string>

class TapButton : public engine::Container {
 public:
  static constexpr float MAX_DRAG_DIST = 50;

  // Throws std::invalid_argument("Texture cannot be null") without an up texture.
  explicit TapButton(engine::TexturePtr upState, const std::string& text = "", int btn_width = 0,
                     int btn_height = 0, engine::TexturePtr downState = nullptr);
  ~TapButton() override;

  const engine::TexturePtr& upState() const { return upState_; }
  void setUpState(engine::TexturePtr texture);
  const engine::TexturePtr& downState() const { return downState_; }
  void setDownState(engine::TexturePtr texture);
  void changeButtonTexture(engine::TexturePtr up, engine::TexturePtr down = nullptr);

  float scaleWhenDown() const { return scaleWhenDown_; }
  void setScaleWhenDown(float v) { scaleWhenDown_ = v; }
  float alphaWhenDisabled() const { return alphaWhenDisabled_; }
  void setAlphaWhenDisabled(float v) { alphaWhenDisabled_ = v; }
  bool enabled() const { return enabled_; }
  void setEnabled(bool value);
  bool isDown() const { return tap_.isDown(); }

  std::string text() const;
  void setText(const std::string& value);
  std::string fontName() const;
  void setFontName(const std::string& value);
  float fontSize() const;
  void setFontSize(float value);
  std::uint32_t fontColor() const;
  void setFontColor(std::uint32_t value);
  bool fontBold() const;
  void setFontBold(bool value);
  engine::VAlign textVAlign() const;
  void setTextVAlign(engine::VAlign value);
  engine::HAlign textHAlign() const;
  void setTextHAlign(engine::HAlign value);
  engine::Rect textBounds() const { return textBounds_; }
  void setTextBounds(const engine::Rect& value);
  bool useHandCursor() const { return useHandCursor_; }
  void setUseHandCursor(bool value) { useHandCursor_ = value; }

  // Press feedback by the button's own opacity, and by tinting the background.
  bool AlphaWhenClick = true;
  bool DimWhenClick = false;

  engine::Container* contents() const { return contents_.get(); }
  engine::Image* background() const { return background_.get(); }

  std::string className() const override { return "TapButton"; }
  bool isEnabled() const override { return enabled_; }
  void dispose() override;

 protected:
  engine::SemanticRole defaultSemanticRole() const override { return engine::SemanticRole::Button; }

 private:
  void onTouch(core::Event& event);
  void press();
  void reset();
  engine::TextField& createOrRelayLabel();
  bool sameTextures() const { return upState_ == downState_; }

  engine::TexturePtr upState_;
  engine::TexturePtr downState_;
  std::shared_ptr<engine::Container> contents_;
  std::shared_ptr<engine::Image> background_;
  std::shared_ptr<engine::TextField> label_;
  engine::Rect textBounds_;
  float scaleWhenDown_ = 1;
  float alphaWhenDisabled_ = 0.5f;
  bool enabled_ = true;
  bool useHandCursor_ = true;
  toolkit::TapTracker tap_;
  core::Subscription touchListener_;
};
