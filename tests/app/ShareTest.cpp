/*
 * Runs the share flow against a fake social extension. The fixture swaps the fake into the
 * installed services, and the tests start the flow with onShare(), then tap the confirmation box.
 * They play the extension's part by sending an outcome event through answer(). What the flow did
 * is read back from the fake's counters and last post, and from the text of the message box on
 * screen.
 */
#include "AppTestSupport.h"
#include "component/FacebookShare.h"
#include "component/MessageBoxItem.h"
#include "manager/AnimPopUpManager.h"
#include "manager/PopUpScope.h"
#include "platform/Services.h"
#include "toolkit/Button.h"

namespace {

// A social extension whose outcomes the test sends.
class FakeSocial : public platform::Social {
 public:
  // Facebook counts as supported here, so the flow is free to go on to the login or the dialog.
  bool facebookSupported() const override { return true; }
  void initFacebook(const std::string&, const std::string&) override {}
  bool isFacebookLoggedIn() const override { return loggedIn; }
  void requestLogin(const std::vector<std::string>& permissions) override {
    ++logins;
    lastPermissions = permissions;
  }
  void openShareDialog(const platform::ShareContent& content) override {
    ++dialogs;
    lastPost = content;
  }
  void sharePicture(const core::Bitmap&, const std::string&, const std::string&) override {}
  void pump() override {}
  // The error key is set only when there is a text, so an outcome without one arrives with no such
  // key, not with an empty string.
  void answer(const char* type, const std::string& error = {}) {
    core::EventData data;
    if (!error.empty()) data["error"] = error;
    dispatchEventWith(type, false, data);
  }

  bool loggedIn = false;
  int logins = 0, dialogs = 0;
  std::vector<std::string> lastPermissions;
  platform::ShareContent lastPost;
};

class ShareTest : public apptest::AppTest {
 protected:
  // Works on a copy of the services and replaces only the social entry, so the others stay as the
  // base fixture made them. GoogleTest constructs the fixture's members before SetUp, so share
  // already exists when the fake is installed.
  void SetUp() override {
    platform::Services s = services_->services();
    s.social = &social;
    platform::installServices(s);
  }
  // An empty result stands for no open box.
  std::string shown() const {
    PopUpMessageBox* box = AnimPopUpManager::msg_popup();
    return box ? box->text() : std::string();
  }
  // Declared first and so destroyed last: the installed services hold a plain pointer to it.
  FakeSocial social;
  // The screen's pop-ups the flow runs in.
  PopUpScope popUps;
  FacebookShare share{popUps};
};

const std::string kConfirm = "คุณต\uF70Bองการแชร\uF70Eบน facebook ?";

TEST_F(ShareTest, CancelOnTheConfirmationContactsNothing) {
  share.onShare();
  EXPECT_EQ(shown(), kConfirm);
  tapOn(AnimPopUpManager::msg_popup()->cancelButton());
  EXPECT_EQ(AnimPopUpManager::msg_popup(), nullptr);
  EXPECT_EQ(social.logins + social.dialogs, 0);
}

TEST_F(ShareTest, LoggedInUserGoesStraightToTheDialogWithTheFixedPost) {
  social.loggedIn = true;
  share.onShare();
  tapOn(AnimPopUpManager::msg_popup()->okButton());
  EXPECT_EQ(social.logins, 0);
  EXPECT_EQ(social.dialogs, 1);
  EXPECT_EQ(social.lastPost.name, "SoravaHoro");
  EXPECT_EQ(social.lastPost.caption, "SoravaHoro Caption");
  EXPECT_EQ(social.lastPost.link, sharePost().link);
  EXPECT_TRUE(social.lastPost.picture.empty());

  social.answer(platform::Social::kDialogFinished);
  EXPECT_EQ(shown(), "Facebook share success.");
  tapOn(AnimPopUpManager::msg_popup()->okButton());
  EXPECT_EQ(AnimPopUpManager::msg_popup(), nullptr);
}

TEST_F(ShareTest, OutcomesOfTheDialog) {
  social.loggedIn = true;
  share.onShare();
  tapOn(AnimPopUpManager::msg_popup()->okButton());
  social.answer(platform::Social::kDialogCancelled);
  EXPECT_EQ(AnimPopUpManager::msg_popup(), nullptr);  // a cancelled dialog says nothing
  // A listener left over from the cancelled dialog would open the success box here.
  social.answer(platform::Social::kDialogFinished);   // no longer listened to
  EXPECT_EQ(AnimPopUpManager::msg_popup(), nullptr);

  share.onShare();
  tapOn(AnimPopUpManager::msg_popup()->okButton());
  social.answer(platform::Social::kDialogFailed, "network down");
  EXPECT_EQ(shown(), "Fail to share.\nnetwork down");
}

TEST_F(ShareTest, LoginCancelledIsAFailureAndASecondAttemptReportsOnce) {
  share.onShare();
  tapOn(AnimPopUpManager::msg_popup()->okButton());
  EXPECT_EQ(social.logins, 1);
  EXPECT_EQ(social.lastPermissions, std::vector<std::string>{"public_profile"});
  social.answer(platform::Social::kLoginCancelled, "user cancelled");
  EXPECT_EQ(shown(), "Fail to share.\nuser cancelled");
  tapOn(AnimPopUpManager::msg_popup()->okButton());

  // The first attempt ended in a failure and must have dropped its listeners. If they were still
  // there, the one kLoggedIn below would be handled twice and dialogs would be 2.
  share.onShare();
  tapOn(AnimPopUpManager::msg_popup()->okButton());
  EXPECT_EQ(social.logins, 2);
  social.answer(platform::Social::kLoggedIn);
  EXPECT_EQ(social.dialogs, 1);
  EXPECT_EQ(AnimPopUpManager::msg_popup(), nullptr);
  social.answer(platform::Social::kLoginFailed, "late");  // the login listeners are gone: no report
  EXPECT_EQ(AnimPopUpManager::msg_popup(), nullptr);
  social.answer(platform::Social::kDialogFinished);
  EXPECT_EQ(shown(), "Facebook share success.");
}

}  // namespace
