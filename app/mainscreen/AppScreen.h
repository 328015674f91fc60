#pragma once
// What every screen of the app shares: it reports its analytics view when it is created, builds its
// contents when the navigator initialises it, ignores touches (and the back key) once it has asked for
// another screen, and releases what it holds when it leaves the stage: its listeners (held as
// subscriptions), its message boxes and its pop-up contents (through its pop-up scope), so that nothing
// it opened outlives it or calls into it afterwards.

#include "core/EventDispatcher.h"
#include "manager/PopUpScope.h"
#include "toolkit/Screen.h"
#include "util/FormatTime.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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
  // The screen left the stage: release requests. Listeners and pop-ups go after it, by themselves.
  virtual void onLeave() {}

  void onStageChanged(engine::Stage* stage) override;

  // The member's own birth date, when the profile holds one the member entered.
  static std::optional<DateTime> memberBirthDate();

  // Listens until the screen leaves the stage.
  void listen(core::EventDispatcher& dispatcher, const std::string& type, core::Listener listener);
  // The screen's message boxes and pop-up contents.
  PopUpScope& popUps() { return popUps_; }
  void ShowMessageBox(const std::string& message, std::function<void()> onOK = nullptr,
                      std::function<void()> onCancel = nullptr) {
    popUps_.ShowMessageBox(message, std::move(onOK), std::move(onCancel));
  }
  void HideMessageBox() { popUps_.HideMessageBox(); }
  // A pop-up content the screen made, disposed when it leaves.
  template <typename T>
  std::shared_ptr<T> ownPopUp(std::shared_ptr<T> popUp) {
    popUps_.own(popUp);
    return popUp;
  }

 private:
  // The back key closes the topmost pop-up first (a box's cancel, else its OK); false when none is open
  // or it is a box without buttons.
  bool backOverPopUp();

  bool left_ = false;
  bool wasOnStage_ = false;
  bool released_ = false;
  std::vector<core::Subscription> subscriptions_;
  PopUpScope popUps_;
};
