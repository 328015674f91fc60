#pragma once
// What every screen of the app shares: it reports its analytics view when it is created, builds its
// contents when the navigator initialises it, ignores touches (and the back key) once it has asked for
// another screen, and releases what it holds when it leaves the stage.

#include "toolkit/Screen.h"

#include <string>

class AppScreen : public toolkit::Screen {
 public:
  ~AppScreen() override;

  // Stops taking touches and asks the screen flow for another screen, once.
  void leaveTo(const std::string& targetScreen);
  bool hasLeft() const { return left_; }

 protected:
  // analyticsView: the screen view to report ("" for none).
  explicit AppScreen(const std::string& analyticsView);

  // Builds the contents (the toolkit's initialisation).
  void initialize() override {}
  // The device's back key while this screen is shown.
  virtual void onBack() {}
  // The screen left the stage: release requests, listeners and pop-ups.
  virtual void onLeave() {}

  void onStageChanged(engine::Stage* stage) override;

 private:
  bool left_ = false;
  bool wasOnStage_ = false;
  bool released_ = false;
};
