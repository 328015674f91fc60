#pragma once
// The application's look for the toolkit's controls: skins from the theme atlas, the two fonts, text
// formats, insets and minimum sizes. Created once, after the start-up pictures have loaded; it makes
// itself the toolkit's current theme (until it is destroyed) and paints the stage black. Controls take
// their style when they first join the stage.

#include "SoravaHoroStage.h"
#include "engine/Geometry.h"
#include "engine/Stage.h"
#include "engine/TextField.h"
#include "engine/Texture.h"
#include "engine/TextureAtlas.h"
#include "toolkit/Theme.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class SoravaHoroTheme : public toolkit::Theme {
 public:
  using TextureLookup = std::function<engine::TexturePtr(const std::string& name)>;

  // Stretchable centres (x, y, width, height) of the nine-sliced skins.
  static constexpr engine::Rect DEFAULT_SCALE9_GRID{5, 5, 22, 22};
  static constexpr engine::Rect BUTTON_SCALE9_GRID{5, 5, 50, 50};
  static constexpr engine::Rect TEXTINPUT_SCALE9_GRID{8, 8, 15, 15};
  // Scroll-bar thumbs: three slices, the ends and the stretchable middle.
  static constexpr float SCROLL_BAR_THUMB_REGION1 = 5;
  static constexpr float SCROLL_BAR_THUMB_REGION2 = 14;

  static constexpr std::uint32_t LIGHT_TEXT_COLOR = 0xFEFEFE;
  static constexpr std::uint32_t DISABLED_TEXT_COLOR = 0xB2B2B2;
  static constexpr std::uint32_t RADIO_TEXT_COLOR = 0xFFFFFF;
  static constexpr std::uint32_t RADIO_DISABLED_TEXT_COLOR = 0x7D7D7D;
  static constexpr std::uint32_t INPUT_TEXT_COLOR = 0x3D3D3D;
  static constexpr std::uint32_t PROMPT_TEXT_COLOR = 0x999999;
  static constexpr std::uint32_t SCROLL_TEXT_COLOR = 0xFFFFFF;
  // The gold of borders, separators and accents.
  static constexpr std::uint32_t GOLD_COLOR = 0xD9B45A;

  static inline const std::string& FONT_NAME = SoravaHoroStage::DB_OZONE_X_FONT;
  static inline const std::string& BOLD_FONT_NAME = SoravaHoroStage::DB_OZONE_XBold_FONT;
  // The smallest size, in stage points, that any text is drawn at: a text that shrinks to fit its box
  // stops here and wraps or ends in "…" instead (16 pixels even in a 900 x 700 window).
  static constexpr float kMinTextSize = 30;
  // The screens' own texts (readings, headings, lists): the app's font unless named, set from the top left.
  static engine::TextFormat textFormat(float size, std::uint32_t color = 0xFFFFFF,
                                       const std::string& font = FONT_NAME);
  // The same, set as asked in its box (labels, rows, fields).
  static engine::TextFormat textFormat(float size, std::uint32_t color, engine::HAlign hAlign,
                                       engine::VAlign vAlign, const std::string& font = FONT_NAME);

  // The style name of the mobile-number input.
  static inline const std::string MOBILE_TEXTINPUT = "soravahoro-mobile-text-input";

  // The atlas "soravahorotheme" of the asset store (held for the theme's life). stage: painted black.
  explicit SoravaHoroTheme(engine::TextureAtlasPtr atlas, engine::Stage* stage = nullptr);
  // Textures by name from anywhere (tests, or the asset manager's getTexture).
  explicit SoravaHoroTheme(TextureLookup lookup, engine::Stage* stage = nullptr);
  ~SoravaHoroTheme() override;

  // A texture of the theme, or nullptr (reported once on the debug output).
  engine::TexturePtr texture(const std::string& name);
  // Names asked for and not found (a packaging fault of the application).
  const std::vector<std::string>& missingTextures() const { return missing_; }

 private:
  void install(engine::Stage* stage);

  engine::TextureAtlasPtr atlas_;
  TextureLookup lookup_;
  std::vector<std::string> missing_;
};
