#pragma once
// The first screen: the splash, the first-start notification, the access token from the service, the
// version gate, the service's notifications; then the hub.

#include "mainscreen/AppScreen.h"

#include <memory>

class InitialItem;
class VerifyAccountAPI;
class GetNotificationAPI;
class DailyReminder;

class InitialScreen : public AppScreen {
 public:
  static inline const std::string kAppVersion = "110";

  InitialScreen();
  ~InitialScreen() override;

  std::shared_ptr<InitialItem> init_Item;
  std::unique_ptr<VerifyAccountAPI> verify_api;
  std::unique_ptr<GetNotificationAPI> notification_api;
  // Today's reading for the member's reminder, fetched before the hub.
  std::unique_ptr<DailyReminder> reminder_;

  std::string className() const override { return "InitialScreen"; }

 protected:
  void initialize() override;
  void onBack() override;
  void onLeave() override;

 private:
  void setUpNotifications();
  void onVerified(bool ok);
  void onNotificationsDone();
  // On to the hub, or to the reading a reminder was opened for.
  void goOn();
  // A registered member with readings kept goes on without the service.
  static bool canGoOffline();
};
