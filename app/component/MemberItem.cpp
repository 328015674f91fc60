/*
 * Builds a fixed-size panel of two text lines and three stacked buttons, and turns each button's
 * trigger into an event of the panel itself, so an owner listens to the panel and not to its
 * buttons. The constructor lays the children out from the top down and subscribes to the buttons
 * last. After that showReminder rewrites the second line whenever it is called; the panel keeps no
 * copy of the time apart from that text.
 */
#include "component/MemberItem.h"
#include "SoravaHoroEvents.h"

#include "SoravaHoroStage.h"
#include "engine/Image.h"
#include "theme/SoravaHoroTheme.h"
#include "toolkit/Button.h"
#include "util/ThaiUtil.h"

namespace {
constexpr float kBorder = 3;
constexpr std::uint32_t kBorderColor = 0xD9B45A;
constexpr float kMargin = 30;
constexpr float kButtonHeight = 90;
constexpr float kGap = 20;
const char* const kTitle = "ข้อมูลของฉัน";
const char* const kReminderAt = "เตือนดวงรายวันเวลา ";
const char* const kReminderDefault = "เตือนดวงรายวันตอนเช้า";
const char* const kPickLabel = "ตั้งเวลาเตือน";
const char* const kForgetLabel = "ลืมข้อมูลของฉัน";
const char* const kCloseLabel = "ปิด";

}  // namespace

MemberItem::MemberItem() {
  auto border = engine::make<engine::Quad>(kWidth, kHeight, kBorderColor);
  border->setAlpha(0.9f);
  addChild(border);
  auto panel = engine::make<engine::Quad>(kWidth - 2 * kBorder, kHeight - 2 * kBorder, 0x000000);
  panel->setPosition(kBorder, kBorder);
  panel->setAlpha(0.95f);
  addChild(panel);

  const float inner = kWidth - 2 * kMargin;
  auto title = engine::make<engine::TextField>(
      inner, 70.0f, ThaiUtil::fix(kTitle),
      SoravaHoroTheme::textFormat(45, 0xFFFFFF, engine::HAlign::Center, engine::VAlign::Center,
                                  SoravaHoroTheme::BOLD_FONT_NAME));
  title->setTouchable(false);
  title->setPosition(kMargin, kMargin);
  addChild(title);

  reminderText_ = engine::make<engine::TextField>(
      inner, 60.0f, "",
      SoravaHoroTheme::textFormat(38, 0xFFFFFF, engine::HAlign::Center, engine::VAlign::Center));
  reminderText_->setName("remindertime");
  reminderText_->setTouchable(false);
  // One line each: a large text shrinks back into its box.
  for (engine::TextField* field : {title.get(), reminderText_.get()}) {
    field->setWordWrap(false);
    field->setAutoScale(true);
    field->setMinFontSize(SoravaHoroTheme::kMinTextSize);
    field->setEllipsis(true);
  }
  reminderText_->setPosition(kMargin, kMargin + 80);
  addChild(reminderText_);
  // Needs reminderText_ to exist already. With no time given, the line starts on the default
  // wording.
  showReminder(std::nullopt);

  // Buttons start at 30 + 160 = 190. The lambda holds y by reference and moves it down 110 after
  // each button, so they stand at 190, 300 and 410, and the last ends at 500 of the panel's 560.
  float y = kMargin + 160;
  auto button = [&](const char* label, const char* name) {
    auto b = engine::make<toolkit::Button>(ThaiUtil::fix(label));
    b->setName(name);
    b->setSize(inner, kButtonHeight);
    b->setPosition(kMargin, y);
    y += kButtonHeight + kGap;
    addChild(b);
    return b;
  };
  btn_reminder = button(kPickLabel, "reminder");
  btn_forget = button(kForgetLabel, "forget");
  btn_close = button(kCloseLabel, "close");
  // The listener keeps the bare pointer to the event name, so a name passed here must outlive the
  // subscription.
  auto emit = [this](const char* type) { return [this, type](core::Event&) { dispatchEventWith(type); }; };
  reminderListener_ = core::Subscription(*btn_reminder, engine::events::kTriggered, emit(kReminderEvent));
  forgetListener_ = core::Subscription(*btn_forget, engine::events::kTriggered, emit(kForgetEvent));
  closeListener_ = core::Subscription(*btn_close, engine::events::kTriggered, emit(appevents::kClose));
}

MemberItem::~MemberItem() = default;

void MemberItem::showReminder(const std::optional<std::string>& time) {
  reminderText_->setText(
      ThaiUtil::fix(time ? std::string(kReminderAt) + *time + " น." : std::string(kReminderDefault)));
}

// The line as displayed, after ThaiUtil::fix and with its wording around the time, not the bare
// value given to showReminder.
std::string MemberItem::reminderText() const {
  return reminderText_->text();
}

// The listeners capture this, so they are dropped before the container is taken down.
void MemberItem::dispose() {
  reminderListener_.reset();
  forgetListener_.reset();
  closeListener_.reset();
  Container::dispose();
}
