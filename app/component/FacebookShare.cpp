/*
 * Carries one share from the question to the reported outcome. onShare() asks, confirmed() checks
 * that Facebook can be used and then opens the dialog at once or after a login, and openDialog()
 * sends the fixed post. The social service answers with events, so each step subscribes before it
 * makes its request and the callbacks move the flow on. A cancelled dialog ends without a message,
 * while a cancelled login is reported like a failed one.
 */
#include "component/FacebookShare.h"

#include "core/Log.h"
#include "manager/PopUpScope.h"
#include "platform/Services.h"
#include "settings/BuildSettings.h"

namespace {

const char* const kConfirm = "คุณต\uF70Bองการแชร\uF70Eบนเฟซบุ\uF70Cกไหม";
const char* const kFail = "แชร\uF70Eไม\uF70Aสำเร็จ กรุณาลองใหม\uF70Aอีกครั้ง";
const char* const kNoFacebook = "แชร\uF70Eไม\uF70Aสำเร็จ เครื่องนี้ยังไม\uF70Aมีเฟซบุ\uF70Cก";
const char* const kSuccess = "แชร\uF70Eบนเฟซบุ\uF70Cกเรียบร\uF70Bอยแล\uF70Bว";
// Logged when the extension gives no reason: the user sees the failure, the log its reason.
const char* const kNoReason = "unknown error";

// An empty "error" gives kNoReason, so a log line does not stop at its colon.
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
  // A dialog of an earlier run that never answered still has its listeners here; kept, they would
  // report the next outcome twice.
  dialog_.clear();
  dialog_.emplace_back(social, platform::Social::kDialogCancelled, [this](core::Event&) { dialog_.clear(); });
  dialog_.emplace_back(social, platform::Social::kDialogFailed, [this](core::Event& e) {
    core::debugLog("FacebookShare: the share dialog failed: " + reasonOf(e));
    dialog_.clear();
    report(kFail);
  });
  dialog_.emplace_back(social, platform::Social::kDialogFinished, [this](core::Event&) {
    dialog_.clear();
    report(kSuccess);
  });
  // Opened only after the three subscriptions, so that an outcome sent during this call is heard
  // as well.
  social.openShareDialog(sharePost());
}

void FacebookShare::loginFailed(core::Event& e) {
  core::debugLog("FacebookShare: the login failed: " + reasonOf(e));
  login_.clear();
  report(kFail);
}

void FacebookShare::confirmed() {
  popUps_.HideMessageBox();
  platform::Social* social = platform::services().social;
  if (!social || !social->facebookSupported()) {
    // Without Facebook on the device there is nothing to share to.
    report(kNoFacebook);
    return;
  }
  if (social->isFacebookLoggedIn()) {
    openDialog(*social);
    return;
  }
  // A second run can start while a login is pending: replacing its listeners lets one login open
  // one dialog.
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
  post.caption = "SoravaHoro ดูดวงรายวัน";
  post.message = "SoravaHoro แอปพลิเคชันชี้ชัดทุกดวงชะตา กับศาสตร์แห่งการพยากรณ์ที่เชื่อกันว่าแม่นที่สุด";
  post.link = buildsettings::kStoreLink;
  post.picture = "";
  return post;
}

void FacebookShare::onShare() {
  popUps_.ShowMessageBox(
      kConfirm, [this] { confirmed(); }, [this] { popUps_.HideMessageBox(); });
}
