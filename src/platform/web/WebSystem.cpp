/*
 * Matches asynchronous answers from the page's script to the C++ callbacks waiting for them, and
 * opens links, holds the wake lock and ends the app. A request stores its callback under a fresh
 * token before calling the script; the exported functions at the end find it by that token, remove
 * it and run it.
 */
#include "platform/web/WebSystem.h"

#include "core/Log.h"
#include "web/Js.h"

#include <emscripten/emscripten.h>

#include <map>

namespace platform::web {

namespace {

struct Decode {
  PictureDone done;
  core::Bitmap bitmap;
};

std::map<int, Decode>& decodes() {
  static std::map<int, Decode> d;
  return d;
}

std::map<int, std::function<void(bool, const std::string&)>>& fetches() {
  static std::map<int, std::function<void(bool, const std::string&)>> f;
  return f;
}

}  // namespace

// One counter serves files, pictures, shares and clips, starting at 1.
int nextToken() {
  static int next = 0;
  if (++next <= 0) next = 1;
  return next;
}

// Must come before the script is asked for the picture: sh_picture_size gives no buffer for an
// unknown token.
void expectPicture(int token, PictureDone done) {
  decodes()[token].done = std::move(done);
}

void forgetPicture(int token) {
  decodes().erase(token);
}

void fetchFile(const std::string& url, const std::string& path,
               std::function<void(bool ok, const std::string& error)> done) {
  const int token = nextToken();
  fetches()[token] = std::move(done);
  sh_file_fetch(token, url.c_str(), path.c_str());
}

void decodeFile(const std::string& path, int maxPixels, PictureDone done) {
  const int token = nextToken();
  expectPicture(token, std::move(done));
  sh_file_decode(token, path.c_str(), maxPixels);
}

bool WebBrowser::openUrl(const std::string& url) {
  if (!isWebUrl(url)) {
    core::debugLog("browser: refused to open \"" + url + "\": not a web address");
    return false;
  }
  if (!sh_open_url(url.c_str())) {
    core::debugLog("browser: the browser opened no tab for " + url);
    return false;
  }
  return true;
}

void WebAppControl::exitApp() {
  // The page is told once, and the wake lock is given back first if it is held.
  if (exit_) return;
  exit_ = true;
  if (awake_) sh_wake_lock(0);
  awake_ = false;
  sh_app_ended();
}

void WebAppControl::setKeepAwake(bool keepAwake) {
  // Only changes reach the script.
  if (keepAwake == awake_) return;
  awake_ = keepAwake;
  sh_wake_lock(keepAwake ? 1 : 0);
}

}  // namespace platform::web

// The page's script hands a decoded picture over in two steps: the buffer for its pixels, then the end.
extern "C" {

// Gives the script a zeroed buffer of 4 bytes per pixel to fill, so 2 by 3 pixels take 24 bytes.
// The pointer holds until the picture is done, forgotten or sized again. An unknown token or a
// size that is not positive gets null.
EMSCRIPTEN_KEEPALIVE std::uint8_t* sh_picture_size(int token, int width, int height) {
  auto& all = platform::web::decodes();
  auto it = all.find(token);
  if (it == all.end() || width <= 0 || height <= 0) return nullptr;
  core::Bitmap& b = it->second.bitmap;
  b.width = width;
  b.height = height;
  b.pixels.assign(static_cast<std::size_t>(width) * height * 4, 0);
  return b.pixels.data();
}

EMSCRIPTEN_KEEPALIVE void sh_picture_done(int token, int ok, const char* error) {
  auto& all = platform::web::decodes();
  auto it = all.find(token);
  if (it == all.end()) return;
  platform::web::Decode d = std::move(it->second);
  // Removed before the callback runs, so that the callback can start or forget other decodes.
  all.erase(it);
  // Success reported without any pixels counts as a failure, and a failure passes on an empty
  // bitmap.
  if (ok && d.bitmap.empty()) ok = 0;
  if (!ok) d.bitmap = {};
  if (d.done) d.done(ok != 0, std::move(d.bitmap), error ? error : (ok ? "" : "not decoded"));
}

EMSCRIPTEN_KEEPALIVE void sh_file_fetched(int token, int ok, const char* error) {
  auto& all = platform::web::fetches();
  auto it = all.find(token);
  if (it == all.end()) return;
  // Moved out and erased first, so that the callback may start another fetch.
  auto done = std::move(it->second);
  all.erase(it);
  if (done) done(ok != 0, error ? error : "");
}

}  // extern "C"
