#pragma once
// What the pop-up manager knows of its one message box: a pop-up with a text and an OK and a cancel
// button, each present only when its callback was given. MessageBoxItem (component/) is the box; the root
// hands the manager its factory at start, so the manager stays below the components that draw.

#include "engine/DisplayObject.h"

#include <functional>
#include <memory>
#include <string>

namespace toolkit {
class Button;
}

class PopUpMessageBox : public engine::Container {
 public:
  virtual void setText(const std::string& text) = 0;
  virtual std::string text() const = 0;
  // None when the box was made without that callback.
  virtual toolkit::Button* okButton() const = 0;
  virtual toolkit::Button* cancelButton() const = 0;
};

using MessageBoxFactory = std::function<std::shared_ptr<PopUpMessageBox>(
    const std::string& message, std::function<void()> onOK, std::function<void()> onCancel)>;
