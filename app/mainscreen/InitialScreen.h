#pragma once
// The first screen: the splash, the first-start notification, the access token from the service, the
// version gate, the service's notifications; then the hub.

#include "mainscreen/AppScreen.h"

#include <memory>

class InitialItem;
class VerifyAccountAPI;
class GetNotificationAPI;

class InitialScreen : public AppScreen {
 public:
  static inline const std::string kAppVersion = "110";

  InitialScreen();
  ~InitialScreen() override;

  std::shared_ptr<InitialItem> init_Item;
  std::unique_ptr<VerifyAccountAPI> verify_api;
  std::unique_ptr<GetNotificationAPI> notification_api;

  std::string className() const override { return "InitialScreen"; }

 protected:
  void initialize() override;
  void onBack() override;
  void onLeave() override;

 private:
  void setUpNotifications();
  void onVerified(bool ok);
  void onNotificationsDone();
};
