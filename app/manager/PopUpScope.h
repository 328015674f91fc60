#pragma once
// What one owner (a screen, the share flow) shows through the pop-up manager: its message boxes and its
// own pop-up contents. The actions of its boxes run only while the scope is open, and close() takes down
// whatever of it is still shown, so nothing the owner opened outlives it or calls into it once it is gone.

#include "engine/DisplayObject.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class PopUpMessageBox;

class PopUpScope {
 public:
  PopUpScope();
  ~PopUpScope();
  PopUpScope(const PopUpScope&) = delete;
  PopUpScope& operator=(const PopUpScope&) = delete;

  // AnimPopUpManager::ShowMessageBox on the owner's behalf; the actions do nothing once the scope closed.
  void ShowMessageBox(const std::string& message, std::function<void()> onOK = nullptr,
                      std::function<void()> onCancel = nullptr);
  // Hides the message box if the one shown is this scope's (another owner's box stays).
  void HideMessageBox();
  bool showsMessageBox() const;

  // A pop-up content of the owner: closed with disposal (or disposed) when the scope closes.
  void own(engine::DisplayObjectPtr popUp);

  // Hides the scope's box, closes its contents with disposal (sliding out when `animate`) and stops its
  // actions for good. Closing again without animation takes down at once what is still sliding out.
  void close(bool animate = true);
  bool isOpen() const { return alive_ != nullptr; }

 private:
  std::function<void()> guarded(std::function<void()> action) const;

  std::shared_ptr<bool> alive_;
  std::weak_ptr<PopUpMessageBox> box_;
  std::vector<engine::DisplayObjectPtr> contents_;
  // Contents closed with animation, until they are gone.
  std::vector<std::weak_ptr<engine::DisplayObject>> closing_;
};
