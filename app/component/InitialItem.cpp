/*
 * Builds the splash from four theme pictures and animates it by two means. The constructor places
 * the pictures and subscribes; from then on each frame event turns the ring. The fades of the
 * downloading line and the logo are tweens, and they wait for the added-to-stage event because
 * their juggler belongs to the stage.
 */
#include "component/InitialItem.h"

#include "engine/Stage.h"
#include "engine/Tween.h"
#include "manager/SoravaHoroAM.h"

#include <cmath>
#include <numbers>

namespace {
constexpr float kLogoWidth = 250;
constexpr float kRingWidth = 316;
// Radians per second of frame time.
constexpr double kRingSpeed = 2.0;
// The logo's centre, in the lower part of the box.
constexpr float kLogoCenterY = 300;

std::shared_ptr<engine::Image> picture(const char* name) {
  auto image = engine::make<engine::Image>(SoravaHoroAM::getTexture(name));
  image->setTouchable(false);
  return image;
}

// One factor serves both axes, so the proportions stay: a picture 500 wide gets 250 / 500 = 0.5. A
// width of 0 is left alone, as it would divide by zero.
void scaleToWidth(engine::Image& image, float width) {
  if (image.width() > 0) image.setScale(width / image.width());
}
}  // namespace

InitialItem::InitialItem() {
  title_ = picture("Initial_Title");
  title_->setPosition((kWidth - title_->width()) / 2, 0);
  title_->setSemanticLabel("SoravaHoro");
  title_->setSemanticRole(engine::SemanticRole::Heading);
  addChild(title_);

  downloading_ = picture("Initial_Downloading");
  downloading_->setPosition((kWidth - downloading_->width()) / 2, kHeight - downloading_->height());
  downloading_->setSemanticLabel("กำลังโหลด");
  downloading_->setSemanticRole(engine::SemanticRole::Text);
  addChild(downloading_);

  logo_ = picture("Initial_Logo");
  logo_->alignPivotToCenter();
  scaleToWidth(*logo_, kLogoWidth);
  logo_->setPosition(kWidth / 2, kLogoCenterY);
  logo_->setBlendMode(engine::BlendMode::Screen);
  addChild(logo_);

  ring_ = picture("Initial_Ring");
  // Rotation goes around the pivot: without the centring the ring would swing about its corner
  // instead of turning around the logo.
  ring_->alignPivotToCenter();
  scaleToWidth(*ring_, kRingWidth);
  ring_->setPosition(kWidth / 2, kLogoCenterY);
  ring_->setBlendMode(engine::BlendMode::Screen);
  addChild(ring_);

  frameListener_ = core::Subscription(*this, engine::events::kEnterFrame, [this](core::Event& e) {
    auto* frame = dynamic_cast<engine::EnterFrameEvent*>(&e);
    if (!frame) return;
    const double turn = 2 * std::numbers::pi;
    // Scaling by the frame's time keeps the speed the same at any frame rate: a frame of 0.05 s
    // adds 0.1 radians, and a full turn takes about 3.1 s. The remainder keeps the angle below one
    // turn, so the float does not lose precision as it grows.
    ring_->setRotation(
        static_cast<float>(std::fmod(ring_->rotation() + kRingSpeed * frame->passedTime(), turn)));
  });
  // The swings run on the stage's clock, so they stand still while the engine is stopped.
  addedListener_ =
      core::Subscription(*this, engine::events::kAddedToStage, [this](core::Event&) { onAddedToStage(); });
}

InitialItem::~InitialItem() = default;

void InitialItem::onAddedToStage() {
  engine::Juggler& juggler = stage()->juggler();
  // The event comes again when the item is put back on a stage; the checks keep a second fade from
  // running against the first.
  if (!juggler.containsTweens(downloading_.get()))
    juggler.tween(downloading_, 0.5, engine::Ease::Linear).fadeTo(0.4f).setRepeatCount(0).setReverse(true);
  if (!juggler.containsTweens(logo_.get()))
    juggler.tween(logo_, 3.0, engine::Ease::Linear).fadeTo(0.6f).setRepeatCount(0).setReverse(true);
}

void InitialItem::dispose() {
  // The juggler is reached through the stage, so the tweens are taken off before the base class
  // disposes the container.
  if (engine::Stage* s = stage()) {
    s->juggler().removeTweens(downloading_.get());
    s->juggler().removeTweens(logo_.get());
  }
  frameListener_.reset();
  addedListener_.reset();
  Container::dispose();
}
