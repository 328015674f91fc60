#include "component/MessageBoxItem.h"

#include "SoravaHoroStage.h"
#include "theme/SoravaHoroTheme.h"
#include "toolkit/Button.h"
#include "util/ThaiUtil.h"

namespace {
// The panel stands this much higher than the rectangle the box is centred by.
constexpr float kRaise = 100;
constexpr float kBorder = 3;
constexpr std::uint32_t kBorderColor = SoravaHoroTheme::GOLD_COLOR;
constexpr float kButtonWidth = 220;
constexpr float kButtonHeight = 90;
constexpr float kButtonGap = 40;
constexpr float kTextMargin = 30;
const char* const kOkLabel = "ตกลง";
const char* const kCancelLabel = "ยกเลิก";

// Runs a callback from a copy: the callback usually hides the box, which destroys the stored one.
void runCallback(const std::function<void()>& callback) {
  if (!callback) return;
  std::function<void()> copy = callback;
  copy();
}
}  // namespace

std::shared_ptr<PopUpMessageBox> MessageBoxItem::make(const std::string& message, std::function<void()> onOK,
                                                      std::function<void()> onCancel) {
  return engine::make<MessageBoxItem>(message, std::move(onOK), std::move(onCancel));
}

MessageBoxItem::MessageBoxItem(const std::string& message, std::function<void()> onOK,
                               std::function<void()> onCancel)
    : onOK_(std::move(onOK)), onCancel_(std::move(onCancel)) {
  const float top = -kRaise;
  auto border = engine::make<engine::Quad>(kWidth, kHeight, kBorderColor);
  border->setPosition(0, top);
  border->setAlpha(0.9f);
  addChild(border);
  auto panel = engine::make<engine::Quad>(kWidth - 2 * kBorder, kHeight - 2 * kBorder, 0x000000);
  panel->setPosition(kBorder, top + kBorder);
  panel->setAlpha(0.9f);
  addChild(panel);

  const bool hasButtons = onOK_ || onCancel_;
  const float textHeight = hasButtons ? kHeight - kButtonHeight - 3 * kTextMargin : kHeight - 2 * kTextMargin;
  const engine::TextFormat format =
      SoravaHoroTheme::textFormat(50, 0xFFFFFF, engine::HAlign::Center, engine::VAlign::Center);
  messageText_ =
      engine::make<engine::TextField>(kWidth - 2 * kTextMargin, textHeight, ThaiUtil::fix(message), format);
  // A long message (some come from outside) wraps, shrinks no further than the app's smallest size and
  // ends in "…".
  messageText_->setAutoScale(true);
  messageText_->setMinFontSize(SoravaHoroTheme::kMinTextSize);
  messageText_->setEllipsis(true);
  messageText_->setBalanced(true);
  messageText_->setTouchable(false);
  messageText_->setPosition(kTextMargin, top + kTextMargin);
  addChild(messageText_);

  const float buttonY = top + kHeight - kTextMargin - kButtonHeight;
  const float pairLeft = (kWidth - 2 * kButtonWidth - kButtonGap) / 2;
  auto makeButton = [&](const char* label, float x) {
    auto button = engine::make<toolkit::Button>(label);
    button->setSize(kButtonWidth, kButtonHeight);
    button->setPosition(x, buttonY);
    addChild(button);
    return button;
  };
  if (onOK_) {
    // Alone it is centred; with cancel it takes the left place.
    okButton_ = makeButton(kOkLabel, onCancel_ ? pairLeft : (kWidth - kButtonWidth) / 2);
    okListener_ = core::Subscription(*okButton_, engine::events::kTriggered,
                                     [this](core::Event&) { runCallback(onOK_); });
  }
  if (onCancel_) {
    cancelButton_ = makeButton(kCancelLabel, pairLeft + kButtonWidth + kButtonGap);
    cancelListener_ = core::Subscription(*cancelButton_, engine::events::kTriggered,
                                         [this](core::Event&) { runCallback(onCancel_); });
  }
}

MessageBoxItem::~MessageBoxItem() = default;

// Shaped here too: the app's own messages are stored shaped (shaping them again changes nothing), and
// the others (English texts, a few plain Thai ones) then show their marks in place as well.
void MessageBoxItem::setText(const std::string& text) {
  messageText_->setText(ThaiUtil::fix(text));
}

std::string MessageBoxItem::text() const {
  return messageText_->text();
}

void MessageBoxItem::dispose() {
  okListener_.reset();
  cancelListener_.reset();
  onOK_ = nullptr;
  onCancel_ = nullptr;
  Container::dispose();
}
