/*
 * Supplies building blocks that a number screen calls while it assembles itself, each adding its
 * children at the moment of the call. Call order therefore sets the stacking: what is added later
 * lies over what came before. The info pop-up is created along with its button but shown only on a
 * tap, through AnimPopUpManager.
 */
#include "mainscreen/NumberScreen.h"

#include "SoravaHoroEvents.h"
#include "SoravaHoroStage.h"
#include "component/BRC_InfoItem.h"
#include "component/TapButton.h"
#include "manager/AnimPopUpManager.h"
#include "manager/SoravaHoroAM.h"
#include "toolkit/Button.h"

namespace {
constexpr std::uint32_t kDimColor = 0x8A6CC8;
constexpr float kDimAlpha = 0.85f;
constexpr float kCornerMargin = 20;
}  // namespace

void NumberScreen::addDimLayer() {
  auto dim = engine::make<engine::Quad>(static_cast<float>(SoravaHoroStage::STAGE_WIDTH),
                                        static_cast<float>(SoravaHoroStage::STAGE_HEIGHT), kDimColor);
  dim->setBlendMode(engine::BlendMode::Multiply);
  dim->setAlpha(kDimAlpha);
  // The layer covers the whole stage, so it must let touches through to whatever lies beneath it.
  dim->setTouchable(false);
  addChild(dim);
}

void NumberScreen::addInfo() {
  btn_info = engine::make<TapButton>(SoravaHoroAM::getTextureOrPlaceholder("icon_info"));
  btn_info->setName("info");
  btn_info->setSemanticLabel("ข้อมูล");
  btn_info->setPosition(static_cast<float>(SoravaHoroStage::STAGE_WIDTH) - btn_info->width() - kCornerMargin,
                        kCornerMargin);
  // The isPopUp test ignores a second tap while the pop-up is already showing.
  listen(*btn_info, engine::events::kTriggered, [this](core::Event&) {
    if (infopopup && !AnimPopUpManager::isPopUp(infopopup.get()))
      AnimPopUpManager::addPopUp(infopopup, true, false);
  });
  addChild(btn_info);

  infopopup = ownPopUp(engine::make<BRC_InfoItem>());
  listen(*infopopup, appevents::kClose, [](core::Event&) { AnimPopUpManager::removeAllPopUp(); });
}

std::shared_ptr<toolkit::Button> NumberScreen::arrowButton(const std::string& label, float x, float y,
                                                           float width, float height) {
  auto button = engine::make<toolkit::Button>(label);
  button->setPosition(x, y);
  button->setSize(width, height);
  addChild(button);
  auto arrow = engine::make<engine::Image>(SoravaHoroAM::getTexture("icon_button_arrow"));
  arrow->setTouchable(false);
  // The arrow is a sibling of the button, not its child, so moving or resizing the button later
  // leaves the arrow behind. For x 110, width 500 and a 40 wide arrow, it starts at 554 and side
  // becomes 64.
  arrow->setPosition(x + width - arrow->width() - 16, y + (height - arrow->height()) / 2);
  addChild(arrow);
  // The label keeps clear of the arrow, and stays centred (after the theme's paddings, which came with
  // the style when the button joined the stage).
  const float side = 16 + arrow->width() + 8;
  button->setPaddings(button->paddingTop(), side, button->paddingBottom(), side);
  return button;
}
