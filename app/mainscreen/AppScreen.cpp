#include "mainscreen/AppScreen.h"

#include "SoravaHoroEvents.h"
#include "component/DatePickItem.h"
#include "manager/AnimPopUpManager.h"
#include "manager/DataManager.h"
#include "manager/PopUpMessageBox.h"
#include "toolkit/Button.h"

AppScreen::AppScreen(const std::string& analyticsView) {
  if (!analyticsView.empty() && DataManager::TRACKER) DataManager::TRACKER->sendScreenView(analyticsView);
  backButtonHandler = [this] {
    if (!left_ && !backOverPopUp()) onBack();
  };
}

bool AppScreen::backOverPopUp() {
  engine::DisplayObject* top = AnimPopUpManager::topOpenPopUp();
  if (!top) return false;
  if (auto* box = dynamic_cast<PopUpMessageBox*>(top)) {
    // A box without buttons (a wait) leaves the key to the screen.
    toolkit::Button* button = box->cancelButton() ? box->cancelButton() : box->okButton();
    if (!button) return false;
    button->dispatchEventWith(engine::events::kTriggered);
    return true;
  }
  // Contents close through their owner, as their own close or cancel would.
  top->dispatchEventWith(appevents::kClose);
  return true;
}

AppScreen::~AppScreen() = default;

void AppScreen::leaveTo(const std::string& targetScreen) {
  if (left_) return;
  left_ = true;
  setTouchable(false);
  // What the screen opened slides out with it, so the next screen is free to touch once it is shown.
  popUps_.close();
  requestScreen(targetScreen);
}

void AppScreen::listen(core::EventDispatcher& dispatcher, const std::string& type, core::Listener listener) {
  if (released_) return;
  subscriptions_.emplace_back(dispatcher, type, std::move(listener));
}

void AppScreen::onStageChanged(engine::Stage* stage) {
  toolkit::Screen::onStageChanged(stage);
  if (stage) {
    wasOnStage_ = true;
  } else if (wasOnStage_ && !released_) {
    released_ = true;
    left_ = true;
    setTouchable(false);
    onLeave();
    subscriptions_.clear();
    popUps_.close(false);
  }
}

std::optional<DateTime> AppScreen::memberBirthDate() {
  const CMemberData& member = DataManager::core().MemberData;
  if (member.name.value_or("") == DataManager::SKIP_REGISTER_NAME) return std::nullopt;
  return DatePickItem::parseDisplayDate(member.dateofbirth.value_or(""));
}
