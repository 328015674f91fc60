#include "component/FacebookShare.h"

#include "manager/PopUpScope.h"
#include "platform/Services.h"
#include "settings/BuildSettings.h"

namespace {

const char* const kConfirm = "คุณต\uF70Bองการแชร\uF70Eบน facebook ?";
const char* const kFail = "Fail to share.\n";
const char* const kSuccess = "Facebook share success.";
// What follows "Fail to share.\n" when the extension gives no reason.
const char* const kNoReason = "unknown error";

std::string reasonOf(core::Event& e) {
  std::string reason = e.get("error");
  return reason.empty() ? kNoReason : reason;
}

}  // namespace

FacebookShare::FacebookShare(PopUpScope& popUps) : popUps_(popUps) {}

void FacebookShare::report(const std::string& text) {
  popUps_.ShowMessageBox(text, [this] { popUps_.HideMessageBox(); });
}

void FacebookShare::openDialog(platform::Social& social) {
  login_.clear();
  dialog_.clear();
  dialog_.emplace_back(social, platform::Social::kDialogCancelled, [this](core::Event&) { dialog_.clear(); });
  dialog_.emplace_back(social, platform::Social::kDialogFailed, [this](core::Event& e) {
    std::string text = kFail + reasonOf(e);
    dialog_.clear();
    report(text);
  });
  dialog_.emplace_back(social, platform::Social::kDialogFinished, [this](core::Event&) {
    dialog_.clear();
    report(kSuccess);
  });
  social.openShareDialog(sharePost());
}

void FacebookShare::loginFailed(core::Event& e) {
  std::string text = kFail + reasonOf(e);
  login_.clear();
  report(text);
}

void FacebookShare::confirmed() {
  popUps_.HideMessageBox();
  platform::Social* social = platform::services().social;
  if (!social || !social->facebookSupported()) {
    // Without Facebook on the device there is nothing to share to.
    report(std::string(kFail) + "Facebook is not available on this device.");
    return;
  }
  if (social->isFacebookLoggedIn()) {
    openDialog(*social);
    return;
  }
  login_.clear();
  login_.emplace_back(*social, platform::Social::kLoggedIn,
                      [this, social](core::Event&) { openDialog(*social); });
  login_.emplace_back(*social, platform::Social::kLoginCancelled, [this](core::Event& e) { loginFailed(e); });
  login_.emplace_back(*social, platform::Social::kLoginFailed, [this](core::Event& e) { loginFailed(e); });
  social->requestLogin({"public_profile"});
}

platform::ShareContent sharePost() {
  platform::ShareContent post;
  post.name = "SoravaHoro";
  post.caption = "SoravaHoro Caption";
  post.message = "SoravaHoro แอปพลิเคชันชี้ชัดทุกดวงชะตา กับศาสตร์แห่งการพยากรณ์ที่เชื่อกันว่าแม่นที่สุด";
  post.link = buildsettings::kStoreLink;
  post.picture = "";
  return post;
}

void FacebookShare::onShare() {
  popUps_.ShowMessageBox(
      kConfirm, [this] { confirmed(); }, [this] { popUps_.HideMessageBox(); });
}
