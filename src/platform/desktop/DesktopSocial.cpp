/*
 * Handles sharing and login on the desktop by way of the browser. Requests don't report their
 * outcome directly: they, or the browser's callbacks, queue an event in pending_, and pump()
 * dispatches it later. Callbacks hold a weak token of this object, because the browser may answer
 * after it is gone.
 */
#include "platform/desktop/DesktopSocial.h"

#include "core/Log.h"
#include "platform/PictureCodec.h"

namespace platform::desktop {

// Works byte by byte, so a UTF-8 character of several bytes becomes several escapes. Letters,
// digits and the four marks below stay as they are.
std::string percentEncode(const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Three characters per byte is the worst case, so the string never grows again.
  out.reserve(text.size() * 3);
  for (unsigned char c : text) {
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                            c == '-' || c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      // High half first, then the low half: '/' is 0x2F and becomes %2F.
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0x0f]);
    }
  }
  return out;
}

DesktopSocial::DesktopSocial(Browser& browser, std::string storeLink, std::filesystem::path shareFolder)
    : browser_(browser), storeLink_(std::move(storeLink)), shareFolder_(std::move(shareFolder)) {}

void DesktopSocial::initFacebook(const std::string& appId, const std::string& /*option*/) {
  appId_ = appId;
}

std::string DesktopSocial::shareUrl(const std::string& link) {
  return "https://www.facebook.com/sharer/sharer.php?u=" + percentEncode(link);
}

// No login page is opened: the outcome is the one already held in loginOutcome_, delivered by the
// next pump() that runs.
void DesktopSocial::requestLogin(const std::vector<std::string>& /*readPermissions*/) {
  core::EventData data;
  if (loginOutcome_ != kLoggedIn) data["error"] = loginError_;
  pending_.emplace_back(loginOutcome_, std::move(data));
}

void DesktopSocial::openShareDialog(const ShareContent& content) {
  // A share without its own link falls back to the store link; with neither there is nothing to
  // open.
  const std::string& link = content.link.empty() ? storeLink_ : content.link;
  if (link.empty()) {
    pending_.emplace_back(kDialogFailed, core::EventData{{"error", "nothing to share"}});
    return;
  }
  // Shared only when a browser really took the page.
  std::weak_ptr<void> alive = aliveToken();
  browser_.launch(shareUrl(link), [this, alive](bool opened, const std::string& /*why*/) {
    if (alive.expired()) return;
    if (opened) {
      pending_.emplace_back(kDialogFinished, core::EventData{});
    } else {
      pending_.emplace_back(kDialogFailed, core::EventData{{"error", "the share page could not be opened"}});
    }
  });
}

void DesktopSocial::sharePicture(const core::Bitmap& picture, const std::string& fileName,
                                 const std::string& /*text*/) {
  // Every refusal goes through here, so the caller gets an event and never a silent return.
  auto fail = [this](const std::string& why) {
    core::debugLog("share: picture not shared: " + why);
    pending_.emplace_back(kPictureFailed, core::EventData{{"error", why}});
  };
  // The name is joined to the share folder, so separators are refused: "a/b.png" or "../x.png"
  // would lead elsewhere. A leading dot rules out "." and "..", and hidden files too.
  const bool plainName = !fileName.empty() && fileName[0] != '.' &&
                         fileName.find_first_of("/\\") == std::string::npos &&
                         fileName.find('\0') == std::string::npos;
  if (!plainName) return fail("not a plain file name: " + fileName);
  if (shareFolder_.empty()) return fail("no folder for shared pictures");
  if (picture.empty()) return fail("no picture to share");
  std::error_code ec;
  std::filesystem::create_directories(shareFolder_, ec);
  if (ec) return fail("cannot make " + shareFolder_.string() + ": " + ec.message());
  // Written beside its place and renamed over it: an opener never sees half a picture.
  const std::filesystem::path path = std::filesystem::absolute(shareFolder_ / fileName, ec);
  const std::string part = path.string() + ".part";
  std::string why;
  if (!savePng(picture, part, &why)) return fail(why);
  std::filesystem::rename(part, path, ec);
  if (ec) {
    // The half-finished move must not leave the .part file behind. This call overwrites the error
    // code, so the message names just the path.
    std::filesystem::remove(part, ec);
    return fail("cannot save " + path.string());
  }
  std::weak_ptr<void> alive = aliveToken();
  const std::string saved = path.string();
  // The file stays on disk even if no program opens it, which is why the failure event carries the
  // path too.
  browser_.launchFile(saved, [this, alive, saved](bool opened, const std::string& reason) {
    if (alive.expired()) return;
    if (opened)
      pending_.emplace_back(kPictureShared, core::EventData{{"path", saved}});
    else
      pending_.emplace_back(kPictureFailed, core::EventData{{"error", reason}, {"path", saved}});
  });
}

void DesktopSocial::pump() {
  if (pending_.empty()) return;
  // Outcomes queued by a listener wait for the next pump.
  auto due = std::move(pending_);
  pending_.clear();
  std::weak_ptr<void> alive = aliveToken();
  for (auto& [type, data] : due) {
    // Set before the dispatch, so a login listener already finds the state changed.
    if (type == kLoggedIn) loggedIn_ = true;
    dispatchEventWith(type, false, std::move(data));
    // A listener may destroy this object; the loop can stop here because the events left are in a
    // local list.
    if (alive.expired()) return;
  }
}

}  // namespace platform::desktop
