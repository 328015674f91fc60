#include "component/InfoPanel.h"

#include "SoravaHoroEvents.h"
#include "SoravaHoroStage.h"
#include "component/Semantic.h"
#include "engine/Image.h"
#include "engine/TextField.h"
#include "theme/SoravaHoroTheme.h"
#include "toolkit/Button.h"
#include "toolkit/ScrollText.h"

namespace {
const char* const kCloseLabel = "ป\uF701ด";
constexpr std::uint32_t kSeparatorColor = SoravaHoroTheme::GOLD_COLOR;
}  // namespace

InfoPanel::InfoPanel(const std::string& text, bool separator) {
  const float w = static_cast<float>(SoravaHoroStage::STAGE_WIDTH);
  const float h = static_cast<float>(SoravaHoroStage::STAGE_HEIGHT);
  const float stripTop = h - kStripHeight;

  addChild(engine::make<engine::Quad>(w, h, kPanelColor));
  if (separator) {
    auto line = engine::make<engine::Quad>(w, 2.0f, kSeparatorColor);
    line->setPosition(0, stripTop - 2);
    addChild(line);
  }

  const engine::TextFormat closeFormat =
      SoravaHoroTheme::textFormat(60, 0xFFFFFF, engine::HAlign::Center, engine::VAlign::Center);
  auto closeLabel = engine::make<engine::TextField>(w, kStripHeight, kCloseLabel, closeFormat);
  closeLabel->setPosition(0, stripTop);
  closeLabel->setTouchable(false);
  addChild(closeLabel);

  infoTF = engine::make<toolkit::ScrollText>(text);
  infoTF->setSize(w, stripTop - 10);
  addChild(infoTF);

  btn_close = engine::make<toolkit::Button>("");
  btn_close->setName("close");
  btn_close->setPosition(0, stripTop);
  btn_close->setSize(w, kStripHeight);
  btn_close->setAlpha(0);
  closeListener_ = core::Subscription(*btn_close, engine::events::kTriggered,
                                      [this](core::Event&) { dispatchEventWith(appevents::kClose); });
  labelWith(*btn_close, *closeLabel);
  addChild(btn_close);
}

InfoPanel::~InfoPanel() = default;

void InfoPanel::dispose() {
  closeListener_.reset();
  Container::dispose();
}
