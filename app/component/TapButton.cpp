/*
 * Shows a picture, with an optional label above it, and turns touches into press feedback and a
 * trigger event. Touches go through onTouch() to the tracker, whose answer picks press(), reset()
 * or, for a tap, reset() followed by the event. How a press shows depends on the textures: two
 * different ones are swapped, while a single one for both states leaves it to opacity and tint.
 * Picture and label sit together in contents_, so the press scale and the disabled opacity reach
 * both.
 */
#include "component/TapButton.h"

#include <stdexcept>
#include "theme/SoravaHoroTheme.h"

namespace {
constexpr std::uint32_t kDimTint = 0xE0E0E0;
constexpr std::uint32_t kNoTint = 0xFFFFFF;
// What the font getters report while there is no label.
constexpr const char* kNoLabelFont = "DBGillSiamX";
constexpr float kNoLabelSize = 12;
}  // namespace

TapButton::TapButton(engine::TexturePtr upState, const std::string& text, int btn_width, int btn_height,
                     engine::TexturePtr downState)
    : tap_(toolkit::TapTracker::nearBounds(*this, MAX_DRAG_DIST)) {
  if (!upState) throw std::invalid_argument("Texture cannot be null");
  upState_ = upState;
  // Without a down texture both states share one pointer, which sameTextures() takes as the sign
  // to show a press by opacity or tint.
  downState_ = downState ? downState : upState;

  background_ = engine::make<engine::Image>(upState_);
  // A size of 0 or less keeps the picture's own. The label's area is measured after this, so it
  // matches the picture as resized.
  if (btn_width > 0) background_->setWidth(static_cast<float>(btn_width));
  if (btn_height > 0) background_->setHeight(static_cast<float>(btn_height));
  textBounds_ = {0, 0, background_->width(), background_->height()};

  contents_ = engine::make<engine::Container>();
  contents_->addChild(background_);
  addChild(contents_);
  touchListener_ = core::Subscription(*this, engine::events::kTouch, [this](core::Event& e) { onTouch(e); });

  // Has to follow contents_ and textBounds_, since a text that is not empty creates the label from
  // them.
  setText(text);
  AlphaWhenClick = true;
  DimWhenClick = false;
}

TapButton::~TapButton() = default;

void TapButton::dispose() {
  touchListener_.reset();
  Container::dispose();
}

void TapButton::setUpState(engine::TexturePtr texture) {
  if (texture == upState_) return;
  upState_ = std::move(texture);
  // While a finger is down the new picture is only stored; reset() shows it when the press ends.
  if (!tap_.isDown()) background_->setTexture(upState_);
}

void TapButton::setDownState(engine::TexturePtr texture) {
  if (texture == downState_) return;
  downState_ = std::move(texture);
  if (tap_.isDown()) background_->setTexture(downState_);
}

void TapButton::changeButtonTexture(engine::TexturePtr up, engine::TexturePtr down) {
  if (!background_) return;
  background_->setTexture(up);
  upState_ = up;
  downState_ = down ? down : up;
}

void TapButton::setEnabled(bool value) {
  if (value == enabled_) return;
  enabled_ = value;
  // Dims contents_ and not the button itself, whose opacity belongs to the press feedback, so the
  // two do not overwrite each other. The reset() after it ends a press under way: a disabled
  // button ignores touches and would otherwise keep its pressed look.
  contents_->setAlpha(enabled_ ? 1.0f : alphaWhenDisabled_);
  reset();
}

void TapButton::onTouch(core::Event& event) {
  auto* touchEvent = dynamic_cast<engine::TouchEvent*>(&event);
  if (!touchEvent || !enabled_) return;
  switch (tap_.handle(*touchEvent, *this)) {
    case toolkit::TapTracker::Change::None:
      break;
    case toolkit::TapTracker::Change::Pressed:
      press();
      break;
    case toolkit::TapTracker::Change::Released:
      reset();
      break;
    case toolkit::TapTracker::Change::Tapped:
      // The button is back at rest before listeners run, and nothing here uses it after the event,
      // so a listener may change its state freely.
      reset();
      dispatchEventWith(engine::events::kTriggered, true);
      break;
  }
}

void TapButton::press() {
  if (sameTextures()) {
    if (DimWhenClick) background_->setColor(kDimTint);
    if (AlphaWhenClick) setAlpha(0.8f);
  }
  background_->setTexture(downState_);
  contents_->setScale(scaleWhenDown_);
  // Half of the size lost goes to each side, which keeps the picture centred: at scale 0.9 a width
  // of 100 moves right by 5.
  contents_->setPosition((1 - scaleWhenDown_) / 2 * background_->width(),
                         (1 - scaleWhenDown_) / 2 * background_->height());
}

void TapButton::reset() {
  tap_.cancel();
  background_->setTexture(upState_);
  if (sameTextures()) {
    if (DimWhenClick) background_->setColor(kNoTint);
    if (AlphaWhenClick) setAlpha(1.0f);
  }
  contents_->setPosition(0, 0);
  contents_->setScale(1);
}

// Creates the label on first need and lays it over textBounds_ on each call. It does not add it to
// contents_; setText() does, so the format setters work before there is a text.
engine::TextField& TapButton::createOrRelayLabel() {
  if (!label_) {
    label_ = engine::make<engine::TextField>(
        textBounds_.width, textBounds_.height, "",
        SoravaHoroTheme::textFormat(12, 0xFFFFFF, engine::HAlign::Center, engine::VAlign::Center));
    label_->setTouchable(false);
    label_->setAutoScale(true);
    label_->setBatchable(true);
  }
  label_->setSize(textBounds_.width, textBounds_.height);
  label_->setPosition(textBounds_.x, textBounds_.y);
  return *label_;
}

std::string TapButton::text() const {
  return label_ ? label_->text() : std::string();
}

void TapButton::setText(const std::string& value) {
  if (value.empty()) {
    if (label_) {
      label_->setText("");
      // The field is only taken off the display, so its font and colour are still there for the
      // next text.
      contents_->removeChild(label_.get());
    }
    return;
  }
  engine::TextField& label = createOrRelayLabel();
  label.setText(value);
  // Index 1 puts the label above the background, which is child 0.
  if (label.parent() != contents_.get()) contents_->addChildAt(label_, 1);
}

std::string TapButton::fontName() const {
  return label_ ? label_->format().font : kNoLabelFont;
}
float TapButton::fontSize() const {
  return label_ ? label_->format().size : kNoLabelSize;
}
std::uint32_t TapButton::fontColor() const {
  return label_ ? label_->format().color : 0;
}
bool TapButton::fontBold() const {
  return label_ ? label_->format().bold : false;
}
engine::VAlign TapButton::textVAlign() const {
  return label_ ? label_->format().vAlign : engine::VAlign::Center;
}
engine::HAlign TapButton::textHAlign() const {
  return label_ ? label_->format().hAlign : engine::HAlign::Center;
}

// Each setter changes one field in a copy of the format and sets the whole copy back, so the other
// fields keep their values.
#define TAPBUTTON_FORMAT_SETTER(Name, Field, Type)   \
  void TapButton::Name(Type value) {                 \
    engine::TextField& label = createOrRelayLabel(); \
    engine::TextFormat f = label.format();           \
    f.Field = value;                                 \
    label.setFormat(f);                              \
  }
TAPBUTTON_FORMAT_SETTER(setFontName, font, const std::string&)
TAPBUTTON_FORMAT_SETTER(setFontSize, size, float)
TAPBUTTON_FORMAT_SETTER(setFontColor, color, std::uint32_t)
TAPBUTTON_FORMAT_SETTER(setFontBold, bold, bool)
TAPBUTTON_FORMAT_SETTER(setTextVAlign, vAlign, engine::VAlign)
TAPBUTTON_FORMAT_SETTER(setTextHAlign, hAlign, engine::HAlign)
#undef TAPBUTTON_FORMAT_SETTER

void TapButton::setTextBounds(const engine::Rect& value) {
  textBounds_ = value;
  createOrRelayLabel();
}
