/*
 * Gives the toolkit's controls their look by registering a style function for each control type.
 * Both constructors store their texture source and then call install, which fetches the skins
 * through texture(), registers the styles and finally makes the theme current. The style functions
 * keep their own copies of the skins, so applying a style later needs no further lookup. The
 * public textFormat helpers stand apart from this and build formats for texts that are not toolkit
 * controls.
 */
#include "theme/SoravaHoroTheme.h"

#include "core/Log.h"
#include "toolkit/Button.h"
#include "toolkit/Radio.h"
#include "toolkit/ScrollBar.h"
#include "toolkit/ScrollContainer.h"
#include "toolkit/ScrollText.h"
#include "toolkit/TextInput.h"

#include <algorithm>

using toolkit::Skin;

namespace {

engine::TextFormat format(const std::string& font, float size, std::uint32_t color) {
  engine::TextFormat f;
  f.font = font;
  f.size = size;
  f.color = color;
  return f;
}

// Both thumbs are cut at the same two values, 5 and 14; only the mode, and so the direction of the
// cut, differs.
engine::Slicing threeSlices(engine::Slicing::Mode mode) {
  engine::Slicing s;
  s.mode = mode;
  s.first = SoravaHoroTheme::SCROLL_BAR_THUMB_REGION1;
  s.second = SoravaHoroTheme::SCROLL_BAR_THUMB_REGION2;
  return s;
}

}  // namespace

engine::TextFormat SoravaHoroTheme::textFormat(float size, std::uint32_t color, const std::string& font) {
  return textFormat(size, color, engine::HAlign::Left, engine::VAlign::Top, font);
}

engine::TextFormat SoravaHoroTheme::textFormat(float size, std::uint32_t color, engine::HAlign hAlign,
                                               engine::VAlign vAlign, const std::string& font) {
  engine::TextFormat f = format(font, size, color);
  f.hAlign = hAlign;
  f.vAlign = vAlign;
  return f;
}

SoravaHoroTheme::SoravaHoroTheme(engine::TextureAtlasPtr atlas, engine::Stage* stage)
    : atlas_(std::move(atlas)) {
  // lookup_ is empty in this constructor, so without an atlas texture() returns null for each
  // name. install still runs, because formats, paddings and minimum sizes do not depend on the
  // pictures.
  if (!atlas_) core::debugLog("SoravaHoroTheme: no theme atlas; the controls stay unskinned");
  install(stage);
}

// lookup_ has to be filled before the body runs, since install calls it at once through texture().
SoravaHoroTheme::SoravaHoroTheme(TextureLookup lookup, engine::Stage* stage) : lookup_(std::move(lookup)) {
  install(stage);
}

SoravaHoroTheme::~SoravaHoroTheme() = default;

// The atlas is asked first and the lookup function only when the atlas is absent or lacks the
// name. missing_ merely silences repeated messages: a miss is not cached, so a later call asks the
// source again and may succeed.
engine::TexturePtr SoravaHoroTheme::texture(const std::string& name) {
  engine::TexturePtr t;
  if (atlas_) t = atlas_->getTexture(name);
  if (!t && lookup_) t = lookup_(name);
  if (!t && std::find(missing_.begin(), missing_.end(), name) == missing_.end()) {
    missing_.push_back(name);
    core::debugLog("SoravaHoroTheme: texture \"" + name + "\" is missing");
  }
  return t;
}

void SoravaHoroTheme::install(engine::Stage* stage) {
  if (stage) stage->setColor(0x000000);

  // Textures are looked up once, here; every control shares them.
  const Skin buttonUp = Skin::nineSliced(texture("button-up-skin"), BUTTON_SCALE9_GRID, 60, 60);
  const Skin buttonDown = Skin::nineSliced(texture("button-down-skin"), BUTTON_SCALE9_GRID, 60, 60);
  const Skin buttonDisabled = Skin::nineSliced(texture("button-disabled-skin"), BUTTON_SCALE9_GRID, 60, 60);
  // Captured by value because the function is called after install has returned, when references
  // to these local skins would dangle.
  setStyleFor<toolkit::Button>("", [=](toolkit::Button& b) {
    b.setUpSkin(buttonUp);
    // A selected button looks the same as an unselected one, both at rest and disabled; a toggle
    // that must show its state needs another skin here.
    b.setSelectedUpSkin(buttonUp);
    b.setDownSkin(buttonDown);
    b.setDisabledSkin(buttonDisabled);
    b.setSelectedDisabledSkin(buttonDisabled);
    b.setLabelFormat(format(FONT_NAME, 55, LIGHT_TEXT_COLOR));
    b.setDisabledLabelFormat(format(FONT_NAME, 55, DISABLED_TEXT_COLOR));
    b.setPaddings(8, 16, 8, 16);
    b.setGap(12);
    b.setMinWidth(80);
    b.setMinHeight(80);
    // The touch minimum exceeds the drawn minimum of 80, so a button of the smallest size still
    // gets a touch area of 88.
    b.setMinTouchWidth(88);
    b.setMinTouchHeight(88);
  });

  const Skin radioOff = Skin::fromTexture(texture("radio-uncheck-icon"));
  const Skin radioOn = Skin::fromTexture(texture("radio-selected-up-icon"));
  const Skin radioOnDown = Skin::fromTexture(texture("radio-selected-down-icon"));
  const Skin radioOnDisabled = Skin::fromTexture(texture("radio-selected-disabled-icon"));
  setStyleFor<toolkit::Radio>("", [=](toolkit::Radio& r) {
    // One picture is set for the unselected radio, while the selected one has separate pictures
    // for up, down and disabled.
    r.setIconSkin(radioOff);
    r.setSelectedUpIconSkin(radioOn);
    r.setSelectedDownIconSkin(radioOnDown);
    r.setSelectedDisabledIconSkin(radioOnDisabled);
    r.setLabelFormat(format(FONT_NAME, 45, RADIO_TEXT_COLOR));
    r.setDisabledLabelFormat(format(FONT_NAME, 45, RADIO_DISABLED_TEXT_COLOR));
    r.setGap(8);
    r.setMinTouchWidth(88);
    r.setMinTouchHeight(88);
  });

  // This skin is cut with its own grid; the focused and disabled ones use the default grid, so the
  // grids must not be swapped when a texture is replaced.
  const Skin inputUp = Skin::nineSliced(texture("background-picklist-skin"), TEXTINPUT_SCALE9_GRID, 264, 60);
  const Skin inputFocused =
      Skin::nineSliced(texture("background-focused-skin"), DEFAULT_SCALE9_GRID, 264, 60);
  const Skin inputDisabled =
      Skin::nineSliced(texture("background-disabled-skin"), DEFAULT_SCALE9_GRID, 264, 60);
  // Kept in a variable because it serves twice: as the plain input's style and as the base of the
  // mobile-number style.
  auto inputStyle = [=](toolkit::TextInput& t) {
    t.setBackgroundSkin(inputUp);
    t.setBackgroundFocusedSkin(inputFocused);
    t.setBackgroundDisabledSkin(inputDisabled);
    t.setTextFormat(format(FONT_NAME, 36, INPUT_TEXT_COLOR));
    t.setPromptFormat(format(FONT_NAME, 36, PROMPT_TEXT_COLOR));
    t.setPaddings(8, 14, 16, 14);
    t.setMinWidth(60);
    t.setMinHeight(60);
    t.setMinTouchWidth(88);
    t.setMinTouchHeight(88);
  };
  setStyleFor<toolkit::TextInput>("", inputStyle);
  setStyleFor<toolkit::TextInput>(MOBILE_TEXTINPUT, [=](toolkit::TextInput& t) {
    inputStyle(t);
    // The style carries two sizes for the digits: 36 from the default and 48 for the editor. The editor
    // format wins, so the typed number shows at 48, and so does the prompt.
    t.setEditorTextFormat(format(FONT_NAME, 48, INPUT_TEXT_COLOR));
    // Replaces the size 36 prompt set by inputStyle, so it has to stay after that call.
    t.setPromptFormat(format(FONT_NAME, 48, PROMPT_TEXT_COLOR));
  });

  setStyleFor<toolkit::ScrollText>("", [](toolkit::ScrollText& s) {
    engine::TextFormat f = format(FONT_NAME, 38, SCROLL_TEXT_COLOR);
    // The alignment is set outright because format() leaves it at whatever TextFormat starts with.
    f.hAlign = engine::HAlign::Left;
    f.vAlign = engine::VAlign::Top;
    s.setTextFormat(f);
    s.setPaddings(32, 36, 32, 32);
  });

  const Skin vThumb = Skin::fromTexture(texture("vertical-scroll-bar-thumb-skin"),
                                        threeSlices(engine::Slicing::Mode::ThreeVertical));
  const Skin hThumb = Skin::fromTexture(texture("horizontal-scroll-bar-thumb-skin"),
                                        threeSlices(engine::Slicing::Mode::ThreeHorizontal));
  setStyleFor<toolkit::ScrollBar>("", [=](toolkit::ScrollBar& bar) {
    bar.setMinThumbLength(10);
    // The direction is read when the style is applied, so it must be settled by then; nothing here
    // follows a later change.
    if (bar.direction() == toolkit::ScrollBar::Direction::Vertical) {
      bar.setThumbSkin(vThumb);
      bar.setPaddings(4, 4, 4, 0);
    } else {
      bar.setThumbSkin(hThumb);
      bar.setPaddings(0, 4, 4, 4);
    }
  });

  // Comes last so that the theme is complete, with its styles registered, when it becomes the
  // current one.
  setCurrent(this);
}
