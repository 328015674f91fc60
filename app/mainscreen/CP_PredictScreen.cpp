/*
 * Lays out the couple reading as one scrolling column, from the stellas, texts and optional kept
 * day that DataManager holds when initialize() runs. The order of the addItem() calls is the order
 * on the page, and addPartner() and addText() append to the same container, so it has to exist
 * before they are called. The veil lies under the list, while the info button is added to the
 * screen after it and so stays in place above the scrolling page. Nothing is read again later: new
 * data needs a new screen.
 */
#include "mainscreen/CP_PredictScreen.h"

#include "SoravaHoroEvents.h"
#include "SoravaHoroStage.h"
#include "component/CP_InfoItem.h"
#include "component/CP_StellaLoad.h"
#include "component/TapButton.h"
#include "engine/Image.h"
#include "engine/TextField.h"
#include "mainscreen/KeptReading.h"
#include "manager/AnimPopUpManager.h"
#include "manager/DataManager.h"
#include "manager/SoravaHoroAM.h"
#include "theme/SoravaHoroTheme.h"
#include "toolkit/ScrollContainer.h"
#include "util/ThaiUtil.h"

namespace {
const char* const kHeading = "คำทำนายของคุณคือ";
const char* const kYear = "ปี";
constexpr float kTextWidth = 640;
constexpr float kIconSize = 100;
constexpr float kPairHeight = 260;
constexpr float kCornerMargin = 20;
constexpr float kListTop = 110;  // the first item, below the info button
constexpr float kPageTop = 100;
constexpr std::uint32_t kVeilColor = 0x05081C;
constexpr float kVeilAlpha = 0.6f;

// The height of 10 is only a start value: with AutoSize::Height the field grows to fit its wrapped
// text at the given width.
std::shared_ptr<engine::TextField> paragraph(const std::string& text, float width, float size) {
  auto field = engine::make<engine::TextField>(width, 10.0f, text, SoravaHoroTheme::textFormat(size));
  field->setAutoSize(engine::AutoSize::Height);
  field->setTouchable(false);
  return field;
}
}  // namespace

// Searches from the end, so that an earlier mention of the same words in the running text is not
// taken for the grade line. Text without them gives "", and the caller then leaves the grade out.
std::string CP_PredictScreen::matchGrade(const std::string& pairText) {
  // The pair's text ends with its grade line ("ระดับความเข้ากัน: ดีมาก").
  const std::size_t at = pairText.rfind("ระดับความเข้ากัน");
  if (at == std::string::npos) return {};
  // The line runs up to the next line break: found at 40 with the break at 65, 25 bytes are taken.
  // Without a break find() gives npos, the count becomes huge, and substr() stops at the end of
  // the text.
  std::string line = pairText.substr(at, pairText.find('\n', at) - at);
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

std::string CP_PredictScreen::unknownYearText() {
  return ThaiUtil::fix("ไม่ทราบปีนักษัตร");
}

CP_PredictScreen::CP_PredictScreen() : AppScreen("CP_PredictScreen") {}

CP_PredictScreen::~CP_PredictScreen() = default;

void CP_PredictScreen::initialize() {
  const DataManager& data = DataManager::core();

  // The texts scroll over the night's town and palms: a veil over the background keeps them legible.
  auto veil = engine::make<engine::Quad>(static_cast<float>(SoravaHoroStage::STAGE_WIDTH),
                                         static_cast<float>(SoravaHoroStage::STAGE_HEIGHT), kVeilColor);
  // The alpha of 0.6 lets the background show through. The veil covers the whole stage, so it is
  // made untouchable.
  veil->setAlpha(kVeilAlpha);
  veil->setTouchable(false);
  addChild(veil);

  container = engine::make<toolkit::ScrollContainer>();
  container->setName("page");
  // The page starts below the fixed info button: nothing scrolls under it.
  container->setPosition(0, kPageTop);
  container->setSize(static_cast<float>(SoravaHoroStage::STAGE_WIDTH),
                     static_cast<float>(SoravaHoroStage::STAGE_HEIGHT) - kPageTop);
  toolkit::VerticalLayout layout;
  layout.gap = 30;
  // Counted from the container's own top: 110 - 100 leaves 10 above the first item. A change to
  // kPageTop thus moves the page's edge but not the first item's place on the stage.
  layout.paddingTop = kListTop - kPageTop;
  layout.paddingBottom = 60;
  layout.horizontalAlign = toolkit::HorizontalAlign::Center;
  container->setLayout(layout);
  container->setSnapToPixels(true);
  container->setScrollBarMode(toolkit::ScrollContainer::ScrollBarMode::Float);
  addChild(container);

  // 1. The heading.
  auto heading = engine::make<engine::Container>();
  heading->setTouchable(false);
  // Stays 0 when the picture is missing, and the heading then takes the full 640. With a picture
  // 80 wide the text starts at 100 and has 540 left.
  float headingX = 0;
  if (engine::TexturePtr user = SoravaHoroAM::getTexture("icon_user")) {
    auto icon = engine::make<engine::Image>(user);
    heading->addChild(icon);
    headingX = icon->width() + 20;
  }
  // One line beside the picture, shrunk a little if the font needs more room.
  engine::TextFormat headingFormat = SoravaHoroTheme::textFormat(65);
  headingFormat.vAlign = engine::VAlign::Center;
  auto headingText = engine::make<engine::TextField>(kTextWidth - headingX, 96.0f, kHeading, headingFormat);
  headingText->setWordWrap(false);
  headingText->setAutoScale(true);
  headingText->setTouchable(false);
  headingText->setPosition(headingX, 0);
  heading->addChild(headingText);
  // An invisible strip one unit high that stretches the heading to the full text width. The layout
  // centres items by their width, so a narrower heading would not line up with the paragraphs.
  heading->addChild(engine::make<engine::Quad>(kTextWidth, 1.0f, 0x000000))->setAlpha(0);
  container->addItem(heading);
  // A couple kept from an earlier reading, shown while the service cannot be reached: the note of its day.
  if (data.CP_KeptDate)
    container->addItem(paragraph(ThaiUtil::fix(kept::note(*data.CP_KeptDate)), kTextWidth, 38));
  // The pair's grade first, before the portraits.
  if (const std::string grade = matchGrade(data.CP_Text3); !grade.empty()) {
    // The grade is only repeated here: CP_Text3 is still shown whole at the end of the page, its
    // grade line included.
    auto gradeText = paragraph(ThaiUtil::fix(grade), kTextWidth, 50);
    gradeText->setName("grade");
    container->addItem(gradeText);
  }

  // 2 to 5. Each partner and the partner's text.
  addPartner(data.CP_Stella1);
  addText(data.CP_Text1);
  addPartner(data.CP_Stella2);
  addText(data.CP_Text2);

  // 6. The pair circling, in a place an invisible rectangle reserves.
  auto pairItem = engine::make<engine::Container>();
  pairItem->setTouchable(false);
  // The rectangle fixes the item's size at 640 by 260, so that the list's spacing does not depend
  // on the extent of the moving animals. The pair sits at its middle, 320 and 130.
  auto reserve = engine::make<engine::Quad>(kTextWidth, kPairHeight, 0x000000);
  reserve->setAlpha(0);
  pairItem->addChild(reserve);
  pair = engine::make<CP_StellaLoad>(1.f);
  pair->setPosition(kTextWidth / 2, kPairHeight / 2);
  pairItem->addChild(pair);
  container->addItem(pairItem);

  // 7. The pair's text.
  addText(data.CP_Text3);
  // Runs after the last item, once the container holds everything that has to be placed.
  container->readjustLayout();

  btn_info = engine::make<TapButton>(SoravaHoroAM::getTextureOrPlaceholder("icon_info"));
  btn_info->setName("info");
  btn_info->setSemanticLabel("ข้อมูล");
  btn_info->setPosition(static_cast<float>(SoravaHoroStage::STAGE_WIDTH) - btn_info->width() - kCornerMargin,
                        kCornerMargin);
  addChild(btn_info);

  infopopup = ownPopUp(engine::make<CP_InfoItem>());
  // The pop-up is built once and shown again on each tap; the check keeps it from being added
  // while it is already up.
  listen(*btn_info, engine::events::kTriggered, [this](core::Event&) {
    if (infopopup && !AnimPopUpManager::isPopUp(infopopup.get()))
      AnimPopUpManager::addPopUp(infopopup, true, false);
  });
  listen(*infopopup, appevents::kClose, [this](core::Event&) {
    if (AnimPopUpManager::isPopUp(infopopup.get())) AnimPopUpManager::removePopUp(infopopup);
  });
}

// Builds one row of picture and year name. A stella without an animal still gets its row, with the
// unknown-year text and no picture, so the text that follows keeps its heading.
void CP_PredictScreen::addPartner(const std::string& stella) {
  auto row = engine::make<engine::Container>();
  row->setTouchable(false);
  const std::optional<int> index = CP_StellaLoad::animalIndex(stella);
  if (index) {
    // The same index picks the picture and the name: index 0 takes "icon0" and the first entry of
    // aNukSud. A missing texture costs only the picture.
    if (engine::TexturePtr texture = SoravaHoroAM::getTexture("icon" + std::to_string(*index))) {
      auto icon = engine::make<engine::Image>(texture);
      icon->setWidth(kIconSize);
      icon->setHeight(kIconSize);
      icon->setBlendMode(engine::BlendMode::Screen);
      row->addChild(icon);
    }
  }
  const std::string name = index ? std::string(kYear) + aNukSud[*index] : unknownYearText();
  auto text = paragraph(name, 380, 60);
  // The text starts at 100 + 24 = 124 whether or not there is a picture, which keeps both
  // partners' names in one column. Vertically it sits at (100 - 60) / 2 - 8 = 12.
  text->setPosition(kIconSize + 24, (kIconSize - 60) / 2 - 8);
  row->addChild(text);
  // The row keeps the list's full width, so that it lines up with the texts.
  auto width = engine::make<engine::Quad>(kTextWidth, kIconSize, 0x000000);
  width->setAlpha(0);
  // Put at index 0, behind the picture and the name.
  row->addChildAt(width, 0);
  container->addItem(row);
}

// Service texts are passed through ThaiUtil::fix() here, so callers hand them over as stored. An
// empty text still adds an item, and with it one more gap in the list.
void CP_PredictScreen::addText(const std::string& serviceText) {
  container->addItem(paragraph(ThaiUtil::fix(serviceText), kTextWidth, 36));
}

// Goes back to the couple entry, not to the hub.
void CP_PredictScreen::onBack() {
  leaveTo(SoravaHoroStage::SCREEN_CP_MAIN);
}
