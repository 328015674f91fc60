#include "platform/web/WebSocial.h"

#include "platform/desktop/DesktopSocial.h"
#include "platform/web/WebSystem.h"
#include "web/Js.h"

#include <emscripten/emscripten.h>

#include <algorithm>
#include <set>

namespace platform::web {

namespace {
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
  open_.push_back(token);
  sh_share(token, content.name.c_str(), content.message.c_str(), link.c_str(),
           desktop::DesktopSocial::shareUrl(link).c_str());
}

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

void WebSocial::pump() {
  if (pending_.empty()) return;
  auto due = std::move(pending_);
  pending_.clear();
  std::weak_ptr<void> alive = aliveToken();
  for (auto& [type, data] : due) {
    dispatchEventWith(type, false, std::move(data));
    if (alive.expired()) return;
  }
}

}  // namespace platform::web

extern "C" EMSCRIPTEN_KEEPALIVE void sh_share_done(int token, int outcome, const char* error) {
  for (platform::web::WebSocial* s : platform::web::socials())
    s->shareDone(token, outcome, error ? error : "");
}
