#pragma once
// The social extension (Facebook login and share dialog). Outcomes arrive later, between frames, as events
// of the extension itself.

#include "core/Bitmap.h"
#include "core/EventDispatcher.h"

#include <string>
#include <vector>

namespace platform {

struct ShareContent {
  std::string name;
  std::string caption;
  std::string message;
  std::string link;
  std::string picture;  // "" for none
};

class Social : public core::EventDispatcher {
 public:
  // Login outcomes; the two failures carry the extension's text under "error".
  static constexpr const char* kLoggedIn = "fb_logged_in";
  static constexpr const char* kLoginCancelled = "fb_login_cancelled";
  static constexpr const char* kLoginFailed = "fb_login_failed";
  // Share dialog outcomes; a failure carries its text under "error".
  static constexpr const char* kDialogCancelled = "fb_dialog_cancelled";
  static constexpr const char* kDialogFailed = "fb_dialog_failed";
  static constexpr const char* kDialogFinished = "fb_dialog_finished";

  // Picture share outcomes (sharePicture); a failure carries its text under "error", a share that
  // was saved somewhere says where under "path".
  static constexpr const char* kPictureShared = "picture_shared";
  static constexpr const char* kPictureCancelled = "picture_cancelled";
  static constexpr const char* kPictureFailed = "picture_failed";

  virtual bool facebookSupported() const = 0;
  virtual void initFacebook(const std::string& appId, const std::string& option) = 0;
  virtual bool isFacebookLoggedIn() const = 0;
  virtual void requestLogin(const std::vector<std::string>& readPermissions) = 0;
  virtual void openShareDialog(const ShareContent& content) = 0;
  // Hands a picture (RGBA) to the device's sharing, as the PNG file `fileName` (a plain name, no folder),
  // with `text` beside it where the target takes one. Answered later by exactly one picture outcome.
  virtual void sharePicture(const core::Bitmap& picture, const std::string& fileName,
                            const std::string& text) = 0;
  // Delivers pending outcomes; called by the main loop.
  virtual void pump() = 0;
};

}  // namespace platform
