#pragma once
// The share flow of the reading screens: confirm, log in when needed, open the share
// dialog with the app's fixed promotion, report the outcome in the message box. It never changes the
// screen it runs on and keeps no state between runs. Its boxes belong to the scope it is given (its
// screen's): when that closes, they close, and an outcome that arrives later shows nothing.

#include "core/EventDispatcher.h"
#include "platform/Social.h"

#include <vector>

class PopUpScope;

class FacebookShare {
 public:
  explicit FacebookShare(PopUpScope& popUps);

  // Starts the flow; the reading screens call it from their share buttons.
  void onShare();

 private:
  void confirmed();
  void openDialog(platform::Social& social);
  void loginFailed(core::Event& e);
  void report(const std::string& text);

  PopUpScope& popUps_;
  // The subscriptions of the run under way; every path out of a step releases its own.
  std::vector<core::Subscription> login_;
  std::vector<core::Subscription> dialog_;
};

// The fixed post (the reading itself is never shared).
platform::ShareContent sharePost();
