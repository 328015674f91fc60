#pragma once
// The social extension in the browser: the share dialog is the browser's own share sheet (the Web Share
// API, which lists Facebook where the phone has it) where the browser has one, else Facebook's share page
// in a new tab, as on the desktop. The user counts as logged in. Outcomes as the browser reports them:
// shared (finished), dismissed (cancelled), or failed with its reason; they wait for the next pump().

#include "platform/Social.h"

#include <string>
#include <utility>
#include <vector>

namespace platform::web {

class WebSocial final : public Social {
 public:
  explicit WebSocial(std::string storeLink);
  ~WebSocial() override;

  bool facebookSupported() const override { return true; }
  void initFacebook(const std::string& appId, const std::string& option) override;
  bool isFacebookLoggedIn() const override { return true; }
  void requestLogin(const std::vector<std::string>& readPermissions) override;
  void openShareDialog(const ShareContent& content) override;
  void sharePicture(const core::Bitmap& picture, const std::string& fileName,
                    const std::string& text) override;
  void pump() override;

  // From the page's script: 0 finished, 1 cancelled, 2 failed.
  void shareDone(int token, int outcome, std::string error);
  // 0 shared, 1 cancelled, 2 failed, 3 downloaded (no file sharing in this browser).
  void pictureDone(int token, int outcome, std::string error);

 private:
  std::string storeLink_;
  std::vector<int> open_;      // dialogs the browser has not answered
  std::vector<int> pictures_;  // picture shares the browser has not answered
  std::vector<std::pair<std::string, core::EventData>> pending_;
};

}  // namespace platform::web
