#pragma once
// Sharing a reading as a picture: the card drawn off the stage at share size, handed to the device's
// sharing (platform::Social::sharePicture), the outcome in the message box. Like the promotional share it
// never changes the screen it runs on; its boxes belong to the scope it is given.

#include "core/EventDispatcher.h"

#include <string>
#include <vector>

namespace engine {
class DisplayObject;
class Stage;
}  // namespace engine
class PopUpScope;

class PictureShare {
 public:
  explicit PictureShare(PopUpScope& popUps);

  // Draws `card` (not on the stage) and shares it as fileName with text beside it.
  void share(engine::Stage& stage, engine::DisplayObject& card, std::uint32_t background,
             const std::string& fileName, const std::string& text);

 private:
  void report(const std::string& text);

  PopUpScope& popUps_;
  std::vector<core::Subscription> outcome_;
};

// The message after a share (plain Thai; shown shaped).
inline constexpr const char* kPictureShared = "ส่งรูปคำทำนายแล้ว";
inline constexpr const char* kPictureNotShared = "ส่งรูปคำทำนายไม่สำเร็จ";
// Asked for before the reading is there (still coming, or failed): nothing is drawn or sent.
inline constexpr const char* kPictureNotYet = "ยังส่งรูปคำทำนายไม่ได้ กรุณารอให้คำทำนายขึ้นก่อน";
