/*
 * Tracks each transfer under two keys: the id the caller holds and the token the page's script
 * answers with. Answers, whether from the extern "C" functions or from a picture's decode
 * callback, go through finish(), which queues the outcome under the id; pump() then runs the
 * caller's callback. The token is dropped once an outcome is queued, while the entry in active_
 * stays until pump() or abort() removes it.
 */
#include "platform/web/FetchHttpClient.h"

#include "platform/Browser.h"
#include "platform/web/WebSystem.h"
#include "web/Js.h"

#include <emscripten/emscripten.h>
#include <nlohmann/json.hpp>

#include <set>

namespace platform::web {

namespace {

// The clients alive, for the page's answers (a transfer's token names its client).
std::set<FetchHttpClient*>& clients() {
  // Tokens do not repeat across clients, so an answer can be offered to each client here and those
  // that do not know it ignore it.
  static std::set<FetchHttpClient*> c;
  return c;
}

}  // namespace

FetchHttpClient::FetchHttpClient() : FetchHttpClient(Options{}) {}

FetchHttpClient::FetchHttpClient(Options options) : options_(options) {
  clients().insert(this);
}

FetchHttpClient::~FetchHttpClient() {
  clients().erase(this);
  for (const auto& [id, t] : active_) {
    sh_http_abort(t.token);
    // The decode callback holds this client's address; left registered, a late decode would call
    // into a destroyed object.
    if (t.picture) forgetPicture(t.token);
  }
}

TransferId FetchHttpClient::start(HttpRequest request, std::function<void(const HttpOutcome&)> done) {
  const TransferId id = nextId_++;
  Transfer t;
  t.token = nextToken();
  t.done = std::move(done);
  const int token = t.token;
  // Both maps are filled before anything can report an outcome, since finish() drops one whose
  // token is not in byToken_.
  active_[id] = std::move(t);
  byToken_[token] = id;
  if (!isWebUrl(request.url)) {
    HttpOutcome o;
    o.error = "not an http or https address: " + request.url;
    finish(token, o);
    return id;
  }
  nlohmann::json headers = nlohmann::json::array();
  for (const auto& [name, value] : request.headers) headers.push_back({name, value});
  const int deadline =
      request.deadline.count() > 0 ? static_cast<int>(request.deadline.count()) : options_.requestDeadlineMs;
  sh_http_start(token, request.url.c_str(), request.method.c_str(), request.contentType.c_str(),
                request.body.data(), static_cast<int>(request.body.size()), headers.dump().c_str(), 0,
                options_.maxBodyBytes, options_.connectTimeoutMs, options_.stallTimeoutMs, deadline, 0);
  return id;
}

TransferId FetchHttpClient::startPicture(std::string url, std::function<void(const PictureOutcome&)> done) {
  const TransferId id = nextId_++;
  Transfer t;
  t.picture = true;
  t.pictureDone = std::move(done);
  const int pictureToken = t.token = nextToken();
  // The decoded picture comes back under the transfer's token.
  expectPicture(pictureToken, [this, pictureToken](bool ok, core::Bitmap bitmap, const std::string& error) {
    PictureOutcome o;
    o.ok = ok;
    o.bitmap = std::move(bitmap);
    if (!ok) o.error = error;
    finish(pictureToken, std::move(o));
  });
  active_[id] = std::move(t);
  byToken_[pictureToken] = id;
  if (!isWebUrl(url)) {
    // No decode will follow, so the callback registered above has to go.
    forgetPicture(pictureToken);
    PictureOutcome o;
    o.error = "not an http or https address: " + url;
    finish(pictureToken, std::move(o));
    return id;
  }
  sh_http_start(pictureToken, url.c_str(), "GET", "", "", 0, "[]", 1, options_.maxBodyBytes,
                options_.connectTimeoutMs, options_.stallTimeoutMs, options_.pictureDeadlineMs,
                options_.maxPicturePixels);
  return id;
}

// An unknown or already delivered id is ignored. If the outcome is already queued it stays in
// finished_, and pump() skips it because the id is gone from active_.
void FetchHttpClient::abort(TransferId id) {
  auto it = active_.find(id);
  if (it == active_.end()) return;
  sh_http_abort(it->second.token);
  if (it->second.picture) forgetPicture(it->second.token);
  byToken_.erase(it->second.token);
  active_.erase(it);
}

void FetchHttpClient::finish(int token, Outcome outcome) {
  auto bt = byToken_.find(token);
  // The first outcome uses up the token, so a second answer, or one for an aborted transfer, ends
  // here.
  if (bt == byToken_.end()) return;
  finished_.emplace_back(bt->second, std::move(outcome));
  byToken_.erase(bt);
}

void FetchHttpClient::delivered(int token, int status, std::string body) {
  HttpOutcome o;
  o.status = status;
  // A 404 loses its body and reports "HTTP status 404"; a 399 still counts as delivered.
  if (status >= 400) {
    o.error = "HTTP status " + std::to_string(status);
  } else {
    o.delivered = true;
    o.body = std::move(body);
  }
  finish(token, std::move(o));
}

void FetchHttpClient::failed(int token, int status, std::string error) {
  HttpOutcome o;
  o.status = status;
  o.error = std::move(error);
  finish(token, std::move(o));
}

void FetchHttpClient::pump() {
  // Outcomes that a callback's own new transfers produce wait for the next pump.
  std::size_t n = finished_.size();
  // The empty check covers a callback that calls pump() itself: the inner call can drain entries
  // that n still counts.
  while (n-- > 0 && !finished_.empty()) {
    auto [id, outcome] = std::move(finished_.front());
    finished_.pop_front();
    auto it = active_.find(id);
    if (it == active_.end()) continue;  // aborted meanwhile
    // Taken out of active_ before its callback runs, so the callback may start or abort transfers
    // without touching the one in hand.
    Transfer t = std::move(it->second);
    active_.erase(it);
    if (auto* http = std::get_if<HttpOutcome>(&outcome)) {
      if (t.done) t.done(*http);
    } else if (auto* picture = std::get_if<PictureOutcome>(&outcome)) {
      if (t.pictureDone) t.pictureDone(*picture);
    }
  }
}

}  // namespace platform::web

extern "C" {

// The length is passed along so that zero bytes inside the body survive. Looping over the live set
// works because delivered() only queues and runs no caller's code.
EMSCRIPTEN_KEEPALIVE void sh_http_delivered(int token, int status, const char* body, int length) {
  for (platform::web::FetchHttpClient* c : platform::web::clients())
    c->delivered(token, status, std::string(body ? body : "", body ? static_cast<std::size_t>(length) : 0));
}

EMSCRIPTEN_KEEPALIVE void sh_http_failed(int token, int status, const char* error) {
  for (platform::web::FetchHttpClient* c : platform::web::clients())
    c->failed(token, status, error ? error : "the transfer failed");
}

}  // extern "C"
