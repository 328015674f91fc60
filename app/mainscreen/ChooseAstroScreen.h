#pragma once
// The hub: five readings on one picture, a banner the service names, and the silent registration of a
// device that has no member id yet.

#include "engine/Gpu.h"
#include "engine/Image.h"
#include "mainscreen/AppScreen.h"
#include "platform/Http.h"

#include <array>
#include <memory>
#include <string>

namespace toolkit {
class Button;
}
class BannerAPI;
class DailyReminder;
class GetNotificationAPI;
class MemberItem;
class TimePickItem;
class VerifyAccountAPI;
class RegisterStepAPI;
class RegisterStep2API;

class ChooseAstroScreen : public AppScreen {
 public:
  // The five cards of the hub picture, top to bottom.
  static constexpr float kChoiceX = 30, kChoiceY = 310, kChoiceStep = 190, kChoiceWidth = 660,
                         kChoiceHeight = 180;
  static constexpr int kChoices = 5;

  ChooseAstroScreen();
  ~ChooseAstroScreen() override;

  std::string banner_link;
  std::shared_ptr<engine::Image> background;
  std::array<std::shared_ptr<toolkit::Button>, kChoices> choices;
  std::shared_ptr<toolkit::Button> banner_area;
  // The large-text switch, beside the title.
  std::shared_ptr<toolkit::Button> btn_textsize;
  std::shared_ptr<engine::Image> banner_image;
  std::unique_ptr<BannerAPI> banner_api;
  std::unique_ptr<RegisterStepAPI> register_api;
  std::unique_ptr<RegisterStep2API> register2_api;
  // What the app keeps for the member: the reminder's time and "forget me".
  std::shared_ptr<toolkit::Button> btn_member;
  std::shared_ptr<MemberItem> memberpopup;
  std::shared_ptr<TimePickItem> timepicker;
  // Shown while the service could not be reached: the note and the retry.
  std::shared_ptr<engine::Container> offline_strip;
  std::shared_ptr<toolkit::Button> btn_retry;
  std::unique_ptr<VerifyAccountAPI> verify_api;
  std::unique_ptr<GetNotificationAPI> notification_api;
  std::unique_ptr<DailyReminder> reminder;

  std::string className() const override { return "ChooseAstroScreen"; }

  // Tests only: a new start, in which a half-done registration is completed again.
  static void resetForTesting();

 protected:
  void initialize() override;
  void onBack() override;
  void onLeave() override;

 private:
  void choose(int place);
  void showTextSize();
  void registerSilently();
  void registerStep2();
  void onRegistered(bool ok);
  void onRegistered2(bool ok);
  void failRegistration();
  void onBanner(bool ok);
  void onBannerPicture(const platform::PictureOutcome& outcome);
  // The hub's way on to the chosen reading.
  void goOn();
  void addMemberPopUps();
  void openMember();
  void onReminderSet(const std::string& tob);
  void askForget();
  void addOfflineStrip();
  void retry();
  void onRetryVerified(bool ok);
  void onRetryNotifications();

  platform::TransferId pictureLoader_ = 0;
  engine::GpuPicturePtr bannerPicture_;
  // The second step sent to complete a registration left half-done, not a registration of a new device.
  bool completing_ = false;
};
