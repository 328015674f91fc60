/*
 * Draws a card into a bitmap, passes it to the platform's sharing and turns the outcome event into
 * a message; a cancelled share ends silently.
 */
#include "component/PictureShare.h"

#include "core/Log.h"
#include "engine/Stage.h"
#include "manager/PopUpScope.h"
#include "platform/Services.h"
#include "util/ThaiUtil.h"

PictureShare::PictureShare(PopUpScope& popUps) : popUps_(popUps) {}

void PictureShare::report(const std::string& text) {
  // The OK callback captures this, so the object must still exist when the box is answered.
  popUps_.ShowMessageBox(ThaiUtil::fix(text), [this] { popUps_.HideMessageBox(); });
}

void PictureShare::share(engine::Stage& stage, engine::DisplayObject& card, std::uint32_t background,
                         const std::string& fileName, const std::string& text) {
  // This and the empty-picture return come before outcome_ is cleared, so an earlier share still
  // gets its outcome.
  platform::Social* social = platform::services().social;
  if (!social) {
    report(std::string(kPictureNotShared) + "\nเครื่องนี้แชร์รูปไม่ได้");
    return;
  }
  const core::Bitmap picture = stage.renderOffscreen(card, background);
  if (picture.empty()) {
    core::debugLog("share: the card could not be drawn");
    report(std::string(kPictureNotShared) + "\nวาดรูปไม่ได้");
    return;
  }
  // One run at a time: a later share replaces the wait for an earlier one's outcome.
  outcome_.clear();
  outcome_.emplace_back(*social, platform::Social::kPictureShared, [this](core::Event&) {
    outcome_.clear();
    report(kPictureShared);
  });
  outcome_.emplace_back(*social, platform::Social::kPictureCancelled,
                        [this](core::Event&) { outcome_.clear(); });
  outcome_.emplace_back(*social, platform::Social::kPictureFailed, [this](core::Event& e) {
    const std::string why = e.get("error");
    outcome_.clear();
    report(std::string(kPictureNotShared) + (why.empty() ? std::string() : "\n" + why));
  });
  // Called after the listeners are in place, so an outcome sent during the call is heard too.
  social->sharePicture(picture, fileName, text);
}
