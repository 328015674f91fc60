#pragma once
// The hub's pop-up of what the app keeps for its member: the daily reminder's time and the way to make
// the app forget the member. It emits "reminder" (pick the time), "forget" and "close"; the hub acts.

#include "engine/DisplayObject.h"
#include "engine/TextField.h"

#include <memory>
#include <optional>
#include <string>

namespace toolkit {
class Button;
}

class MemberItem : public engine::Container {
 public:
  static constexpr float kWidth = 600;
  static constexpr float kHeight = 560;
  static constexpr const char* kReminderEvent = "reminder";
  static constexpr const char* kForgetEvent = "forget";

  MemberItem();
  ~MemberItem() override;

  // The reminder's time as "08:30", or none while the app's own morning reminders stand.
  void showReminder(const std::optional<std::string>& time);
  std::string reminderText() const;

  float width() const override { return kWidth; }
  float height() const override { return kHeight; }

  std::shared_ptr<toolkit::Button> btn_reminder;
  std::shared_ptr<toolkit::Button> btn_forget;
  std::shared_ptr<toolkit::Button> btn_close;

  std::string className() const override { return "MemberItem"; }
  void dispose() override;

 private:
  std::shared_ptr<engine::TextField> reminderText_;
  core::Subscription reminderListener_, forgetListener_, closeListener_;
};
