#pragma once
// A screen of a ScreenNavigator. The navigator creates a fresh one for every showing, sizes it to
// itself, and removes and disposes it when the next screen's transition ends. While a screen is the
// active one, the device's back key calls its backButtonHandler. Screens ask for another screen by
// dispatching "changescreen" with {"targetscreen": id}; the navigator routes it to the handler
// registered with the screen id.

#include "toolkit/Control.h"

#include <functional>
#include <string>

namespace toolkit {

class ScreenNavigator;

class Screen : public Control {
 public:
  static constexpr const char* kStyleKind = "Screen";

  Screen() = default;

  // Called on the back key while this is the navigator's active screen.
  std::function<void()> backButtonHandler;

  // The id it was shown under, and its navigator (nullptr before it is shown).
  const std::string& screenId() const { return screenId_; }
  ScreenNavigator* owner() const { return owner_; }
  // Dispatches "changescreen" with {"targetscreen": id}, not bubbling.
  void requestScreen(const std::string& id);

  const char* styleKind() const override { return kStyleKind; }

 private:
  friend class ScreenNavigator;
  std::string screenId_;
  ScreenNavigator* owner_ = nullptr;
};

using ScreenPtr = std::shared_ptr<Screen>;

}  // namespace toolkit
