#include "SoravaHoroMain.h"

#include "api/DailyReminder.h"
#include "component/BG_Midnight.h"
#include "component/MessageBoxItem.h"
#include "core/Log.h"
#include "engine/MemoryStats.h"
#include "engine/Stage.h"
#include "mainscreen/ScreenTable.h"
#include "manager/AnimPopUpManager.h"
#include "manager/DataManager.h"
#include "manager/SoravaHoroAM.h"
#include "manager/TextSizeSetting.h"
#include "platform/Services.h"
#include "theme/SoravaHoroTheme.h"
#include "toolkit/Events.h"
#include "toolkit/FadeSlideTransition.h"
#include "toolkit/ScreenNavigator.h"

#include <algorithm>
#include <cmath>

namespace {

// Start-up pictures, in queueing order; all but the splash's are never freed. What the first frame shows
// (the night background and the splash) and the theme a message box needs come first; the shared atlas
// of the screens after, while the first screen shows.
const std::vector<std::string> kFirstFrameAssets = {
    "midnight/BG_Sky.png",       "midnight/BG_Cloud.png", "midnight/BG_Star1.png",
    "midnight/BG_Star2.png",     "midnight/BG_Town.png",  "theme/soravahorotheme.png",
    "theme/soravahorotheme.xml", "initialsprite.png",     "initialsprite.xml",
};
const char* const kLaterStartupAssets[] = {"sprite/soravahorosprite.png", "sprite/soravahorosprite.xml"};

// The splash's own atlas: nothing after the first screen shows it, so it goes with that screen.
const char* const kSplashAtlas = "initialsprite";

}  // namespace

SoravaHoroMain::SoravaHoroMain() {
  addedListener_ =
      core::Subscription(*this, engine::events::kAddedToStage, [this](core::Event&) { onAddedToStage(); });
}

SoravaHoroMain::~SoravaHoroMain() = default;

void SoravaHoroMain::dispose() {
  addedListener_.reset();
  transitionListener_.reset();
  AnimPopUpManager::shutdown();
  Container::dispose();
  toolkit::Theme::setCurrent(nullptr);
  theme_.reset();
}

const std::vector<std::string>& SoravaHoroMain::firstFrameAssets() {
  return kFirstFrameAssets;
}

void SoravaHoroMain::onAddedToStage() {
  // Once: the root stays on the stage for the whole run.
  addedListener_.reset();
  TextSizeSetting::load();
  SoravaHoroAM::Init();
  for (const std::string& path : kFirstFrameAssets) SoravaHoroAM::QueueAsset(path);
  SoravaHoroAM::LoadStart([this] { onStartupLoaded(); });
}

void SoravaHoroMain::onStartupLoaded() {
  engine::Stage* s = stage();
  if (!s) return;
  theme_ = std::make_unique<SoravaHoroTheme>(SoravaHoroAM::getTextureAtlas("soravahorotheme"), s);
  toolkit::Theme::setCurrent(theme_.get());

  AnimPopUpManager::attachStage(s);
  AnimPopUpManager::setMessageBoxFactory(&MessageBoxItem::make);

  bg_midnight_ = engine::make<BG_Midnight>();
  addChildAt(bg_midnight_, 0);

  navigator_ = engine::make<toolkit::ScreenNavigator>();
  const toolkit::ScreenEvents events = {
      {toolkit::events::kChangeScreen, [this](core::Event& e) { onNextScreen(e.get("targetscreen")); }},
  };
  for (const ScreenInfo& screen : screenTable()) navigator_->addScreen(screen.id, screen.factory, events);
  addChild(navigator_);
  navigator_->setTransition(std::make_shared<toolkit::FadeSlideTransition>(TRANSITION_TIME));

  if (platform::Notifications* notifications = platform::services().notifications)
    notifications->setOpenHandler([this](const std::string& id) { onNotificationOpened(id); });

  // The first screen's pictures came with the start-up set: no load cycle, no background change.
  navigator_->showScreen(SCREEN_INITIAL);

  // The rest of the start-up set; a screen change asked for meanwhile waits for it.
  loadPending_ = true;
  for (const char* path : kLaterStartupAssets) SoravaHoroAM::QueueAsset(path);
  SoravaHoroAM::LoadStart([this] { onStartupCompleted(); });
}

void SoravaHoroMain::onStartupCompleted() {
  loadPending_ = false;
  startupComplete_ = true;
  if (!nextTarget_) return;
  const std::string next = std::move(*nextTarget_);
  nextTarget_.reset();
  onNextScreen(next);
}

void SoravaHoroMain::onNotificationOpened(const std::string& id) {
  if (!DailyReminder::isReminder(id)) return;
  const std::optional<std::pair<int, int>> reading = DailyReminder::reading();
  if (!reading || !navigator_) return;
  DataManager& core = DataManager::core();
  core.OpenReading = reading;
  // The first screen goes on to the reading itself once it has the service's answer (or goes offline).
  if (navigator_->activeScreenId() == SCREEN_INITIAL) return;
  core.fid = reading->first;
  core.CurrentZodiacIndex = reading->second;
  core.CurrentAvailableClipIndex = 0;
  core.Target_MainScreen = SCREEN_ML_MAIN;
  AnimPopUpManager::removeAllPopUp(false, false);
  onNextScreen(SCREEN_ML_MAIN);
}

void SoravaHoroMain::onNextScreen(const std::string& targetScreen) {
  const ScreenInfo* info = findScreen(targetScreen);
  if (!info || !info->assets) {
    core::debugLog("No Target Screen!");
    return;
  }
  // A change asked for while the pictures of another are loading: that one is never shown; this one
  // follows when the load has ended, and frees what only the abandoned target had queued.
  if (loadPending_) {
    nextTarget_ = targetScreen;
    return;
  }
  // A change asked for while the previous one is still sliding in: end that one first, so its leftover
  // pictures are freed before this change takes over the list.
  if (navigator_ && navigator_->isTransitionActive()) navigator_->finishTransition();
  aOldScreenTextureName = aScreenTextureName;
  aScreenTextureName.clear();
  for (const ScreenAsset& asset : info->assets()) AddScreenAsset(asset.baseName, asset.folder, asset.atlas);
  target_bg_midnight_page = info->page;
  Target_Screen = targetScreen;
  loadPending_ = true;
  SoravaHoroAM::LoadStart([this] { onLoadedScreenAsset(); });
}

void SoravaHoroMain::AddScreenAsset(const std::string& baseName, const std::string& folder, bool atlas) {
  auto& old = *aOldScreenTextureName;
  if (auto it = std::find(old.begin(), old.end(), baseName); it != old.end()) {
    old.erase(it);  // loaded already, and it stays
  } else {
    SoravaHoroAM::QueueAsset(folder + baseName + ".png");
    if (atlas) SoravaHoroAM::QueueAsset(folder + baseName + ".xml");
  }
  aScreenTextureName.push_back(baseName);
}

void SoravaHoroMain::onLoadedScreenAsset() {
  loadPending_ = false;
  if (!navigator_) return;
  if (nextTarget_) {
    // Superseded: everything loaded so far belongs to the shown screen until the next one is in.
    const std::string next = std::move(*nextTarget_);
    nextTarget_.reset();
    if (aOldScreenTextureName)
      aScreenTextureName.insert(aScreenTextureName.end(), aOldScreenTextureName->begin(),
                                aOldScreenTextureName->end());
    aOldScreenTextureName.reset();
    onNextScreen(next);
    return;
  }
  transitionListener_ = core::Subscription(*navigator_, toolkit::events::kTransitionComplete,
                                           [this](core::Event&) { onClearOldScreenAsset(); });
  navigator_->showScreen(Target_Screen);
  bg_midnight_->SetPage(target_bg_midnight_page);
  if (const ScreenInfo* info = findScreen(Target_Screen); info && info->look)
    bg_midnight_->SetAstro_BG(*info->look);
}

void SoravaHoroMain::onClearOldScreenAsset() {
  if (aOldScreenTextureName) {
    for (const std::string& name : *aOldScreenTextureName) SoravaHoroAM::DeleteTexture(name);
    aOldScreenTextureName.reset();
  }
  if (!splashFreed_) {
    // No screen leads back to the first one.
    SoravaHoroAM::DeleteTexture(kSplashAtlas);
    splashFreed_ = true;
  }
  engine::returnFreeMemory();
  if (engine::AssetStore* store = SoravaHoroAM::store())
    core::debugLog("screen " + Target_Screen + ": " + engine::describe(engine::memoryStats(store->gpu())));
  transitionListener_.reset();
}
