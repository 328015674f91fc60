/*
 * Turns share requests into calls to the page's script and their outcomes into events. A request
 * records a token in open_ or pictures_; the script's answer comes back with that token, and the
 * object holding it queues the matching event in pending_. Events go out from pump(), not from
 * inside a request or a script callback, so pump() has to be called regularly.
 */
#include "platform/web/WebSocial.h"

#include "platform/desktop/DesktopSocial.h"
#include "platform/web/WebSystem.h"
#include "web/Js.h"

#include <emscripten/emscripten.h>

#include "platform/PictureCodec.h"

#include <algorithm>
#include <filesystem>
#include <set>

namespace platform::web {

namespace {
// The objects alive now, since the script's answer carries a token and no object.
std::set<WebSocial*>& socials() {
  static std::set<WebSocial*> s;
  return s;
}
}  // namespace

WebSocial::WebSocial(std::string storeLink) : storeLink_(std::move(storeLink)) {
  socials().insert(this);
}

WebSocial::~WebSocial() {
  socials().erase(this);
}

void WebSocial::initFacebook(const std::string& /*appId*/, const std::string& /*option*/) {}

// Login succeeds without asking anyone: the event is queued at once and the permissions are
// ignored.
void WebSocial::requestLogin(const std::vector<std::string>& /*readPermissions*/) {
  pending_.emplace_back(kLoggedIn, core::EventData{});
}

void WebSocial::openShareDialog(const ShareContent& content) {
  const std::string& link = content.link.empty() ? storeLink_ : content.link;
  if (link.empty()) {
    pending_.emplace_back(kDialogFailed, core::EventData{{"error", "nothing to share"}});
    return;
  }
  const int token = nextToken();
  // Recorded before the script is called, so that an outcome reported during the call is
  // recognised.
  open_.push_back(token);
  sh_share(token, content.name.c_str(), content.message.c_str(), link.c_str(),
           desktop::DesktopSocial::shareUrl(link).c_str());
}

// Outcome 0 is finished, 1 is cancelled, and other values are failures. A token that is unknown or
// already answered is ignored, so one request gives at most one event.
void WebSocial::shareDone(int token, int outcome, std::string error) {
  auto it = std::find(open_.begin(), open_.end(), token);
  if (it == open_.end()) return;
  open_.erase(it);
  if (outcome == 0)
    pending_.emplace_back(kDialogFinished, core::EventData{});
  else if (outcome == 1)
    pending_.emplace_back(kDialogCancelled, core::EventData{});
  else
    pending_.emplace_back(kDialogFailed,
                          core::EventData{{"error", error.empty() ? "the browser could not share" : error}});
}

void WebSocial::sharePicture(const core::Bitmap& picture, const std::string& fileName,
                             const std::string& text) {
  // Keeps the file directly inside /shared: "card.png" passes, while "a/card.png", "../card.png"
  // and an empty name are refused.
  const bool plainName = !fileName.empty() && fileName[0] != '.' && fileName.find('/') == std::string::npos;
  std::string why;
  std::error_code ec;
  std::filesystem::create_directories("/shared", ec);
  const std::string path = "/shared/" + fileName;
  if (!plainName)
    why = "not a plain file name: " + fileName;
  else if (picture.empty())
    why = "no picture to share";
  else
    savePng(picture, path, &why);
  // A non-empty why marks the failure as well as describing it; the script is then not called.
  if (!why.empty()) {
    pending_.emplace_back(kPictureFailed, core::EventData{{"error", why}});
    return;
  }
  const int token = nextToken();
  pictures_.push_back(token);
  sh_share_picture(token, path.c_str(), fileName.c_str(), text.c_str());
}

void WebSocial::pictureDone(int token, int outcome, std::string error) {
  auto it = std::find(pictures_.begin(), pictures_.end(), token);
  if (it == pictures_.end()) return;
  pictures_.erase(it);
  // Outcome 3, a download, counts as shared too, but carries a path entry so that listeners can
  // tell it apart.
  if (outcome == 0)
    pending_.emplace_back(kPictureShared, core::EventData{});
  else if (outcome == 3)
    pending_.emplace_back(kPictureShared, core::EventData{{"path", "download"}});
  else if (outcome == 1)
    pending_.emplace_back(kPictureCancelled, core::EventData{});
  else
    pending_.emplace_back(kPictureFailed,
                          core::EventData{{"error", error.empty() ? "the browser could not share" : error}});
}

void WebSocial::pump() {
  if (pending_.empty()) return;
  // Taken out first, so that events queued by a listener wait for the next pump() and do not
  // disturb this loop.
  auto due = std::move(pending_);
  pending_.clear();
  std::weak_ptr<void> alive = aliveToken();
  for (auto& [type, data] : due) {
    dispatchEventWith(type, false, std::move(data));
    // A listener may destroy this object. The loop runs on a local list, and the events left in it
    // are then dropped.
    if (alive.expired()) return;
  }
}

}  // namespace platform::web

extern "C" EMSCRIPTEN_KEEPALIVE void sh_share_picture_done(int token, int outcome, const char* error) {
  // Tokens come from one counter shared by all objects, so the others ignore this one.
  // pictureDone() only queues, so no listener can change the set during the loop.
  for (platform::web::WebSocial* s : platform::web::socials())
    s->pictureDone(token, outcome, error ? error : "");
}

extern "C" EMSCRIPTEN_KEEPALIVE void sh_share_done(int token, int outcome, const char* error) {
  for (platform::web::WebSocial* s : platform::web::socials())
    s->shareDone(token, outcome, error ? error : "");
}
