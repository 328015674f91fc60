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
// The night panel's fill, top to bottom, under the frame.
constexpr std::uint32_t kPanelTop = 0x1B2870;
// The frame's pieces (tools/artgen): the top and bottom 32 points, three-sliced 32 / 32 / 32, and the
// sides' 8 rows, three-sliced 2 / 4 / 2 so that stretching never filters in the atlas's margin.
constexpr float kFrame = 32;
constexpr engine::Rect kPlateGrid{40, 30, 40, 40};
// The title keeps clear of the plate's end diamonds.
constexpr float kTitleInset = 40;

// A picture of the theme sliced and stretched over a box, or nothing when the art lacks it.
engine::ImagePtr slicedArt(const char* name, const engine::Slicing& slicing, float x, float y, float w,
                           float h) {
  engine::TexturePtr texture = SoravaHoroAM::getTexture(name);
  if (!texture) return nullptr;
  auto image = engine::make<engine::Image>(texture);
  image->setSlicing(slicing);
  image->setSize(w, h);
  image->setPosition(x, y);
  image->setTouchable(false);
  return image;
}

engine::Slicing three(engine::Slicing::Mode mode, float first, float second) {
  engine::Slicing s;
  s.mode = mode;
  s.first = first;
  s.second = second;
  return s;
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

  // One opaque quad fills the stage: the renderer then draws nothing of the screen below, and only the
  // frame's thin pieces and the plate blend over it.
  auto panel = engine::make<engine::Quad>(w, h, kPanelColor);
  panel->setVertexColor(0, kPanelTop);
  panel->setVertexColor(1, kPanelTop);
  addChild(panel);
  using Mode = engine::Slicing::Mode;
  const engine::Slicing across = three(Mode::ThreeHorizontal, kFrame, kFrame);
  const engine::Slicing down = three(Mode::ThreeVertical, 2, 4);
  for (engine::ImagePtr piece :
       {slicedArt("popup-frame-top", across, 0, 0, w, kFrame),
        slicedArt("popup-frame-bottom", across, 0, h - kFrame, w, kFrame),
        slicedArt("popup-frame-left", down, 0, kFrame, kFrame, h - 2 * kFrame),
        slicedArt("popup-frame-right", down, w - kFrame, kFrame, kFrame, h - 2 * kFrame)})
    if (piece) addChild(piece);

  const float plateWidth = w - 2 * kSide;
  engine::Slicing plateSlicing;
  plateSlicing.mode = Mode::Nine;
  plateSlicing.grid = kPlateGrid;
  if (auto plate = slicedArt("popup-title-skin", plateSlicing, kSide, kPlateTop, plateWidth, kPlateHeight))
    addChild(plate);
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
