#include "SoravaHoro.h"

#include "SoravaHoroMain.h"
#include "core/Log.h"
#include "engine/TextField.h"
#include "manager/DataManager.h"
#include "manager/SoravaHoroAM.h"
#include "platform/Services.h"
#include "player/ClipPlayer.h"
#include "settings/BuildSettings.h"

#include <filesystem>

namespace {

void registerFonts(const std::string& assetsFolder) {
  const std::string fonts = (std::filesystem::path(assetsFolder) / "fonts").string();
  const std::string regular = fonts + "/Waree.ttf";
  const std::string bold = fonts + "/Waree-Bold.ttf";
  if (!std::filesystem::exists(regular) || !std::filesystem::exists(bold))
    core::debugLog("fonts missing in " + fonts + ": texts will not show");
  engine::Fonts::registerFamily(SoravaHoroMain::DB_OZONE_X_FONT, regular, bold);
  engine::Fonts::registerFamily(SoravaHoroMain::DB_OZONE_XBold_FONT, bold, bold);
}

}  // namespace

SoravaHoro::SoravaHoro(Options options) : options_(std::move(options)) {
  platform::Services& services = platform::services();
  // Facebook, where the device has the social extension and it offers Facebook.
  if (services.social && services.social->facebookSupported())
    services.social->initFacebook(DataManager::FB_APP_ID, "");
  // Analytics, where the device supports it.
  if (services.analytics && services.analytics->supported()) {
    DataManager::TRACKER = services.analytics->tracker(buildsettings::kAnalyticsProperty);
    if (DataManager::TRACKER) DataManager::TRACKER->sendScreenView("Open App");
  }
}

SoravaHoro::~SoravaHoro() {
  if (DataManager::clipPlayer() == player_.get()) DataManager::setClipPlayer(nullptr);
  // The manager works on the engine's store: it lets go of it before the engine goes.
  SoravaHoroAM::shutdown();
}

void SoravaHoro::startEngine() {
  engine::EngineOptions engineOptions = options_.engine;
  engineOptions.stageWidth = SoravaHoroStage::STAGE_WIDTH;
  engineOptions.stageHeight = SoravaHoroStage::STAGE_HEIGHT;
  if (engineOptions.title.empty()) engineOptions.title = "SoravaHoro";
  engineOptions.assetRoot = options_.assetsFolder;
  engine_ =
      std::make_unique<engine::Engine>(engineOptions, engine::makePlatformBackend(engineOptions.window()));
  registerFonts(options_.assetsFolder);
  SoravaHoroAM::setEnvironment(&engine_->assets());
  // The clip player draws above everything on the stage.
  player_ = std::make_unique<ClipPlayer>(&engine_->stage(), &engine_->gpu());
  DataManager::setClipPlayer(player_.get());
  engine_->createRoot([this](engine::Engine&) {
    auto root = engine::make<SoravaHoroMain>();
    main_ = root.get();
    return root;
  });
}

int SoravaHoro::run() {
  if (!engine_) startEngine();
  // The root exists already (startEngine made it): the loop only runs it.
  return engine_->run(nullptr);
}
