/*
 * Lists the clips held by DataManager and hands the tapped one back to the wheel screen through
 * CurrentAvailableClipIndex. Each entry carries its position in AvailableClips, so list order and
 * index must agree. Touches on the whole screen feed bScroll, which choose() reads to tell a tap
 * from the end of a scroll.
 */
#include "mainscreen/ML_HistoryScreen.h"

#include "SoravaHoroEvents.h"
#include "SoravaHoroStage.h"
#include "component/ML_HistoryThumb.h"
#include "component/ML_InfoItem.h"
#include "component/TapButton.h"
#include "manager/AnimPopUpManager.h"
#include "manager/DataManager.h"
#include "manager/SoravaHoroAM.h"
#include "theme/SoravaHoroTheme.h"
#include "toolkit/ScrollContainer.h"

#include <cmath>

namespace {
using S = SoravaHoroStage;
const char* const kTitle = "ชมคลิปย\uF70Bอนหลัง";
constexpr float kCornerMargin = 20;
constexpr float kTitleGap = 8;
}  // namespace

ML_HistoryScreen::ML_HistoryScreen()
    : AppScreen("HistoryScreen_FID" + std::to_string(DataManager::core().fid)) {}

ML_HistoryScreen::~ML_HistoryScreen() = default;

void ML_HistoryScreen::initialize() {
  const float w = static_cast<float>(S::STAGE_WIDTH);
  const float h = static_cast<float>(S::STAGE_HEIGHT);

  container = engine::make<toolkit::ScrollContainer>();
  container->setName("list");
  // The list starts below the title and the info button: nothing scrolls under them.
  container->setPosition(0, kListTop);
  container->setSize(w, h - kListTop);
  toolkit::VerticalLayout layout;
  layout.gap = 0;
  container->setLayout(layout);
  container->setSnapToPixels(true);
  container->setHidesItemsOutOfView(true);
  container->setScrollBarMode(toolkit::ScrollContainer::ScrollBarMode::Float);
  addChild(container);

  const std::vector<CAvailableClip>& clips = DataManager::core().AvailableClips;
  for (std::size_t i = 0; i < clips.size(); ++i) {
    // The last argument is true for odd positions, so entries alternate down the list.
    auto thumb = engine::make<ML_HistoryThumb>(clips[i].name, true, i % 2 == 1);
    thumb->setName("clip" + std::to_string(i));
    // The index is captured by value: each entry keeps its own i after the loop has moved on.
    listen(*thumb, engine::events::kTriggered, [this, i](core::Event&) { choose(i); });
    historyThumbList.push_back(thumb);
    container->addItem(thumb);
  }
  container->readjustLayout();

  const engine::TextFormat titleFormat = SoravaHoroTheme::textFormat(72, 0xFFFFFF);
  // Created before the title because the title's width is what the button leaves: the stage width
  // less two margins of 20, the button's width and a gap of 8.
  btn_info = engine::make<TapButton>(SoravaHoroAM::getTextureOrPlaceholder("icon_info"));
  // Left of the info button and above the list: large text shrinks back to fit there.
  auto title = engine::make<engine::TextField>(w - 2 * kCornerMargin - btn_info->width() - kTitleGap,
                                               kListTop - kCornerMargin - kTitleGap, kTitle, titleFormat);
  title->setAutoScale(true);
  title->setMinFontSize(SoravaHoroTheme::kMinTextSize);
  title->setEllipsis(true);
  title->setPosition(kCornerMargin, kCornerMargin);
  title->setTouchable(false);
  title->setSemanticRole(engine::SemanticRole::Heading);
  addChild(title);

  btn_info->setName("info");
  btn_info->setSemanticLabel("ข้อมูล");
  btn_info->setPosition(w - btn_info->width() - kCornerMargin, kCornerMargin);
  listen(*btn_info, engine::events::kTriggered, [this](core::Event&) {
    // A second tap while the pop-up is open does nothing, so it is not added twice.
    if (infopopup && !AnimPopUpManager::isPopUp(infopopup.get()))
      AnimPopUpManager::addPopUp(infopopup, true, false);
  });
  addChild(btn_info);

  infopopup = ownPopUp(engine::make<ML_InfoItem>());
  listen(*infopopup, appevents::kClose, [this](core::Event&) {
    if (AnimPopUpManager::isPopUp(infopopup.get())) AnimPopUpManager::removePopUp(infopopup);
  });

  // After the entry under the finger: the entry's trigger comes before the end of the gesture resets this.
  listen(*this, engine::events::kTouch, [this](core::Event& e) { onTouch(e); });
}

void ML_HistoryScreen::onTouch(core::Event& event) {
  auto* touchEvent = dynamic_cast<engine::TouchEvent*>(&event);
  if (!touchEvent) return;
  if (const engine::Touch* moved = touchEvent->getTouch(*this, engine::TouchPhase::Moved)) {
    const engine::Point step = moved->movement();
    // Measures a single movement, not the whole drag: a step of (6, 9) is about 10.8 and marks a
    // scroll, (6, 8) is exactly 10 and does not. Once set, the flag holds until the gesture ends,
    // even if the finger slows down.
    if (std::hypot(step.x, step.y) > kScrollStep) bScroll = true;
  }
  // A cancelled gesture resets the flag as well, otherwise the next tap would be taken for a
  // scroll.
  if (touchEvent->getTouch(*this, engine::TouchPhase::Ended) ||
      touchEvent->getTouch(*this, engine::TouchPhase::Cancelled))
    bScroll = false;
}

void ML_HistoryScreen::choose(std::size_t index) {
  // hasLeft() keeps a second trigger from changing the clip once the screen is on its way out.
  if (bScroll || hasLeft()) return;
  // Set before leaving, since the wheel screen reads the index to pick its clip.
  DataManager::core().CurrentAvailableClipIndex = static_cast<int>(index);
  leaveTo(S::SCREEN_ML_MAIN);
}

void ML_HistoryScreen::onBack() {
  // Going back leaves the current clip index as it was.
  leaveTo(S::SCREEN_ML_MAIN);
}

void ML_HistoryScreen::onLeave() {
  // Drops this screen's own references to the entries.
  historyThumbList.clear();
}
