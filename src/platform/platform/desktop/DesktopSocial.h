#pragma once
// The social extension on the desktop. Facebook's share dialog is its web share page, opened in the
// browser: finished when a browser took it, failed when none did. The user counts as logged in.
// A shared picture is saved as PNG in the share folder and handed to the system, which opens it with what
// the user chose for pictures (from where it goes on to any app); shared when the system took it.
// Outcomes wait for the next pump().

#include "platform/Browser.h"
#include "platform/Social.h"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace platform::desktop {

class DesktopSocial final : public Social {
 public:
  // storeLink is shared when a dialog's content has no link of its own.
  // Pictures go to shareFolder (created when needed; none: pictures cannot be shared).
  DesktopSocial(Browser& browser, std::string storeLink, std::filesystem::path shareFolder = {});

  bool facebookSupported() const override { return true; }
  void initFacebook(const std::string& appId, const std::string& option) override;
  bool isFacebookLoggedIn() const override { return loggedIn_; }
  void requestLogin(const std::vector<std::string>& readPermissions) override;
  void openShareDialog(const ShareContent& content) override;
  void sharePicture(const core::Bitmap& picture, const std::string& fileName,
                    const std::string& text) override;
  void pump() override;

  // "https://www.facebook.com/sharer/sharer.php?u=" followed by the percent-encoded link.
  static std::string shareUrl(const std::string& link);

  const std::string& appId() const { return appId_; }
  // For tests of the login paths: the login state, and the outcome of later login requests
  // (kLoggedIn, kLoginCancelled or kLoginFailed, with its error text).
  void setLoggedIn(bool loggedIn) { loggedIn_ = loggedIn; }
  void setLoginOutcome(std::string type, std::string error = {}) {
    loginOutcome_ = std::move(type);
    loginError_ = std::move(error);
  }

 private:
  Browser& browser_;
  std::string storeLink_;
  std::filesystem::path shareFolder_;
  std::string appId_;
  bool loggedIn_ = true;
  std::string loginOutcome_ = kLoggedIn;
  std::string loginError_;
  std::vector<std::pair<std::string, core::EventData>> pending_;
};

// RFC 3986 percent-encoding: everything but letters, digits and "-._~".
std::string percentEncode(const std::string& text);

}  // namespace platform::desktop
