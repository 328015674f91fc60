#include "component/InfoPanel.h"

#include "SoravaHoroEvents.h"
#include "SoravaHoroStage.h"
#include "engine/Image.h"
#include "manager/SoravaHoroAM.h"
#include "theme/SoravaHoroTheme.h"
#include "toolkit/Button.h"
#include "toolkit/ScrollText.h"

namespace {
const char* const kCloseLabel = "ป\uF701ด";
// The slicing of the art (tools/artgen): the frame's margins do not stretch.
constexpr engine::Rect kPanelGrid{32, 32, 32, 32};
constexpr engine::Rect kPlateGrid{40, 30, 40, 40};
// The title keeps clear of the plate's end diamonds.
constexpr float kTitleInset = 40;

// A nine-sliced picture of the theme stretched over a box, or nothing when the art lacks it.
engine::ImagePtr slicedArt(const char* name, engine::Rect grid, float w, float h) {
  engine::TexturePtr texture = SoravaHoroAM::getTexture(name);
  if (!texture) return nullptr;
  auto image = engine::make<engine::Image>(texture);
  engine::Slicing slicing;
  slicing.mode = engine::Slicing::Mode::Nine;
  slicing.grid = grid;
  image->setSlicing(slicing);
  image->setSize(w, h);
  image->setTouchable(false);
  return image;
}
}  // namespace

InfoPanel::Titled InfoPanel::splitTitle(std::string_view text) {
  Titled out;
  const std::size_t gap = text.find("\n\n");
  if (gap != std::string_view::npos) {
    out.title = std::string(text.substr(0, gap));
    text.remove_prefix(gap + 2);
  }
  while (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  out.body = std::string(text);
  return out;
}

float InfoPanel::closeTop() {
  return static_cast<float>(SoravaHoroStage::STAGE_HEIGHT) - kBottomMargin - kButtonHeight;
}

InfoPanel::InfoPanel(const std::string& title, const std::string& text) {
  const float w = static_cast<float>(SoravaHoroStage::STAGE_WIDTH);
  const float h = static_cast<float>(SoravaHoroStage::STAGE_HEIGHT);

  addChild(engine::make<engine::Quad>(w, h, kPanelColor));
  if (auto panel = slicedArt("popup_panel", kPanelGrid, w, h)) addChild(panel);

  const float plateWidth = w - 2 * kSide;
  if (auto plate = slicedArt("popup-title-skin", kPlateGrid, plateWidth, kPlateHeight)) {
    plate->setPosition(kSide, kPlateTop);
    addChild(plate);
  }
  titleTF = engine::make<engine::TextField>(
      plateWidth - 2 * kTitleInset, kPlateHeight, title,
      SoravaHoroTheme::textFormat(kTitleSize, kTitleColor, engine::HAlign::Center, engine::VAlign::Center,
                                  SoravaHoroTheme::BOLD_FONT_NAME));
  titleTF->setName("title");
  // One line on the plate: a large text shrinks back into it.
  titleTF->setWordWrap(false);
  titleTF->setAutoScale(true);
  titleTF->setMinFontSize(SoravaHoroTheme::kMinTextSize);
  titleTF->setEllipsis(true);
  titleTF->setTouchable(false);
  titleTF->setSemanticRole(engine::SemanticRole::Heading);
  titleTF->setPosition(kSide + kTitleInset, kPlateTop);
  addChild(titleTF);

  infoTF = engine::make<toolkit::ScrollText>(text);
  infoTF->setPosition(0, textTop());
  infoTF->setSize(w, closeTop() - kButtonGap - textTop());
  addChild(infoTF);

  btn_close = engine::make<toolkit::Button>(kCloseLabel);
  btn_close->setName("close");
  btn_close->setPosition(kSide, closeTop());
  btn_close->setSize(w - 2 * kSide, kButtonHeight);
  closeListener_ = core::Subscription(*btn_close, engine::events::kTriggered,
                                      [this](core::Event&) { dispatchEventWith(appevents::kClose); });
  addChild(btn_close);
}

InfoPanel::~InfoPanel() = default;

void InfoPanel::dispose() {
  closeListener_.reset();
  Container::dispose();
}
