#pragma once
// The root of the display: loads the start-up pictures, builds the theme, the night background and the
// screen navigator, shows the first screen, and from then on is the only place where screens change.

#include "SoravaHoroStage.h"
#include "engine/DisplayObject.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace toolkit {
class ScreenNavigator;
}
class BG_Midnight;
class SoravaHoroTheme;

// The stage constants and screen ids (SoravaHoroStage) are the root's own names too.
class SoravaHoroMain : public engine::Container, public SoravaHoroStage {
 public:
  static constexpr double TRANSITION_TIME = 0.3;

  SoravaHoroMain();
  ~SoravaHoroMain() override;

  // The screen flow's state, read by tests and the script mode.
  std::string Target_Screen;
  int target_bg_midnight_page = 0;
  std::vector<std::string> aScreenTextureName;
  std::optional<std::vector<std::string>> aOldScreenTextureName;

  BG_Midnight* bg_midnight() const { return bg_midnight_.get(); }
  toolkit::ScreenNavigator* navigator() const { return navigator_.get(); }
  // The first screen is shown.
  bool started() const { return navigator_ != nullptr; }
  // And the whole start-up set is in.
  bool startupComplete() const { return startupComplete_; }
  // What the first frame shows, the first start-up files loaded (paths in the installation folder).
  static const std::vector<std::string>& firstFrameAssets();

  // The screen change asked for by a "changescreen" event.
  void onNextScreen(const std::string& targetScreen);
  // A notification was opened: a daily reminder opens its reading.
  void onNotificationOpened(const std::string& id);

  std::string className() const override { return "SoravaHoroMain"; }
  void dispose() override;

 private:
  void onAddedToStage();
  void onStartupLoaded();
  void onStartupCompleted();
  void AddScreenAsset(const std::string& baseName, const std::string& folder = "", bool atlas = false);
  void onLoadedScreenAsset();
  void onClearOldScreenAsset();

  std::shared_ptr<BG_Midnight> bg_midnight_;
  std::shared_ptr<toolkit::ScreenNavigator> navigator_;
  std::unique_ptr<SoravaHoroTheme> theme_;
  bool loadPending_ = false;  // a target's pictures are loading
  bool splashFreed_ = false;  // the first screen's own pictures, gone with it
  bool startupComplete_ = false;
  std::optional<std::string> nextTarget_;  // a change asked for meanwhile
  core::Subscription addedListener_;
  core::Subscription transitionListener_;
};
