#pragma once
// The one message box: a text above an OK and a cancel button, each present only when its callback is
// given. It never closes itself; the callbacks do (through AnimPopUpManager::HideMessageBox).

#include "engine/DisplayObject.h"
#include "engine/Image.h"
#include "engine/TextField.h"
#include "manager/PopUpMessageBox.h"

#include <functional>
#include <memory>
#include <string>

namespace toolkit {
class Button;
}

class MessageBoxItem : public PopUpMessageBox {
 public:
  // The size the pop-up manager centres the box by, whatever it draws.
  static constexpr float kWidth = 600;
  static constexpr float kHeight = 320;

  MessageBoxItem(const std::string& message, std::function<void()> onOK = nullptr,
                 std::function<void()> onCancel = nullptr);
  ~MessageBoxItem() override;
  // The pop-up manager's factory of boxes.
  static std::shared_ptr<PopUpMessageBox> make(const std::string& message, std::function<void()> onOK,
                                               std::function<void()> onCancel);

  void setText(const std::string& text) override;
  std::string text() const override;

  float width() const override { return kWidth; }
  float height() const override { return kHeight; }

  toolkit::Button* okButton() const override { return okButton_.get(); }
  toolkit::Button* cancelButton() const override { return cancelButton_.get(); }

  std::string className() const override { return "MessageBoxItem"; }
  void dispose() override;

 private:
  std::shared_ptr<engine::TextField> messageText_;
  std::shared_ptr<toolkit::Button> okButton_;
  std::shared_ptr<toolkit::Button> cancelButton_;
  std::function<void()> onOK_;
  std::function<void()> onCancel_;
  core::Subscription okListener_;
  core::Subscription cancelListener_;
};
