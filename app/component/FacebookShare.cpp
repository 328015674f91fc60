#include "component/FacebookShare.h"

#include "manager/AnimPopUpManager.h"
#include "platform/Services.h"
#include "settings/BuildSettings.h"

#include <vector>

namespace {

const char* const kConfirm = "คุณต\uF70Bองการแชร\uF70Eบน facebook ?";
const char* const kFail = "Fail to share.\n";
const char* const kSuccess = "Facebook share success.";
// What follows "Fail to share.\n" when the extension gives no reason.
const char* const kNoReason = "unknown error";

// The subscriptions of the run under way; every path out of a step releases its own.
struct Flow {
  std::vector<core::Subscription> login;
  std::vector<core::Subscription> dialog;
};
Flow& flow() {
  static Flow f;
  return f;
}

void report(const std::string& text) {
  AnimPopUpManager::ShowMessageBox(text, [] { AnimPopUpManager::HideMessageBox(); });
}

std::string reasonOf(core::Event& e) {
  std::string reason = e.get("error");
  return reason.empty() ? kNoReason : reason;
}

void openDialog(platform::Social& social) {
  flow().login.clear();
  flow().dialog.clear();
  auto finishDialog = [] { flow().dialog.clear(); };
  flow().dialog.emplace_back(social, platform::Social::kDialogCancelled,
                             [finishDialog](core::Event&) { finishDialog(); });
  flow().dialog.emplace_back(social, platform::Social::kDialogFailed, [finishDialog](core::Event& e) {
    std::string text = kFail + reasonOf(e);
    finishDialog();
    report(text);
  });
  flow().dialog.emplace_back(social, platform::Social::kDialogFinished, [finishDialog](core::Event&) {
    finishDialog();
    report(kSuccess);
  });
  social.openShareDialog(sharePost());
}

void loginFailed(core::Event& e) {
  std::string text = kFail + reasonOf(e);
  flow().login.clear();
  report(text);
}

void confirmed() {
  AnimPopUpManager::HideMessageBox();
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
  flow().login.clear();
  flow().login.emplace_back(*social, platform::Social::kLoggedIn,
                            [social](core::Event&) { openDialog(*social); });
  flow().login.emplace_back(*social, platform::Social::kLoginCancelled, loginFailed);
  flow().login.emplace_back(*social, platform::Social::kLoginFailed, loginFailed);
  social->requestLogin({"public_profile"});
}

}  // namespace

platform::ShareContent sharePost() {
  platform::ShareContent post;
  post.name = "SoravaHoro";
  post.caption = "SoravaHoro Caption";
  post.message = "SoravaHoro แอปพลิเคชันชี้ชัดทุกดวงชะตา กับศาสตร์แห่งการพยากรณ์ที่เชื่อกันว่าแม่นที่สุด";
  post.link = buildsettings::kStoreLink;
  post.picture = "";
  return post;
}

void onShare() {
  AnimPopUpManager::ShowMessageBox(kConfirm, confirmed, [] { AnimPopUpManager::HideMessageBox(); });
}
