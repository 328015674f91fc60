/*
 * Ties message boxes and pop-up contents to their owner's life through one shared token, alive_,
 * which close() resets. Box actions hold only a weak reference to it, so they do nothing once it
 * is gone. Contents move from contents_ to closing_ when they leave with animation.
 */
#include "manager/PopUpScope.h"

#include "manager/AnimPopUpManager.h"

#include <utility>

PopUpScope::PopUpScope() : alive_(std::make_shared<bool>(true)) {}

PopUpScope::~PopUpScope() {
  close();
}

std::function<void()> PopUpScope::guarded(std::function<void()> action) const {
  // An empty action stays null instead of being wrapped, because the box shows a button for any
  // callback it is given.
  if (!action) return nullptr;
  return [alive = std::weak_ptr<bool>(alive_), action = std::move(action)] {
    if (alive.expired()) return;
    action();
  };
}

void PopUpScope::ShowMessageBox(const std::string& message, std::function<void()> onOK,
                                std::function<void()> onCancel) {
  if (!isOpen()) return;
  box_ = AnimPopUpManager::ShowMessageBox(message, guarded(std::move(onOK)), guarded(std::move(onCancel)));
}

bool PopUpScope::showsMessageBox() const {
  const std::shared_ptr<PopUpMessageBox> box = box_.lock();
  // The box may still exist after another has replaced it, so being alive is not enough.
  return box && box.get() == AnimPopUpManager::msg_popup();
}

void PopUpScope::HideMessageBox() {
  if (showsMessageBox()) AnimPopUpManager::HideMessageBox();
  box_.reset();
}

void PopUpScope::own(engine::DisplayObjectPtr popUp) {
  if (popUp) contents_.push_back(std::move(popUp));
}

void PopUpScope::close(bool animate) {
  // Comes first, so code run by the hiding and disposal below already finds the scope closed.
  alive_.reset();
  HideMessageBox();
  // Disposal may run code of the contents; the lists are taken first.
  std::vector<std::weak_ptr<engine::DisplayObject>> closing = std::move(closing_);
  // A moved-from vector is not guaranteed to be empty.
  closing_.clear();
  for (const auto& weak : closing) {
    if (engine::DisplayObjectPtr popUp = weak.lock(); popUp && AnimPopUpManager::isPopUp(popUp.get()))
      AnimPopUpManager::removePopUp(popUp, true, false);
  }
  std::vector<engine::DisplayObjectPtr> contents = std::move(contents_);
  contents_.clear();
  for (const engine::DisplayObjectPtr& popUp : contents) {
    const bool shown = AnimPopUpManager::isPopUp(popUp.get());
    AnimPopUpManager::disposePopUp(popUp, animate);
    if (shown && animate) closing_.push_back(popUp);
  }
}
