#include "api/BaseAPI.h"

#include "api/AnswerReading.h"
#include "core/Log.h"
#include "manager/DataManager.h"
#include "platform/Services.h"

#include <exception>
#include <stdexcept>
#include <utility>

namespace {
constexpr const char* kConnectFailed = "Can't connect to server, please try again.";
constexpr const char* kNoReturnValue = "No return value.";
}  // namespace

BaseAPI::BaseAPI(const std::string& url, const nlohmann::json& dataObject, std::string method) : url_(url) {
  request.url = DataManager::HOST + "/" + url;
  request.method = std::move(method);
  request.contentType = "application/json";
  // Texts that are not UTF-8 would make the writer throw; they go out with U+FFFD instead.
  request.body = dataObject.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

BaseAPI::~BaseAPI() {
  BaseAPI::destroy();
}

void BaseAPI::load() {
  BaseAPI::destroy();
  platform::HttpClient* http = platform::services().http;
  if (!http) throw std::logic_error("BaseAPI: no HTTP client installed");
  const std::uint64_t attempt = attempt_;
  std::weak_ptr<void> alive = aliveToken();
  ldr = http->start(request, [this, attempt, alive](const platform::HttpOutcome& outcome) {
    if (alive.expired() || attempt != attempt_) return;
    onOutcome(outcome);
  });
}

void BaseAPI::destroy() {
  ++attempt_;
  cancelRetry();
  if (ldr != 0) {
    if (platform::HttpClient* http = platform::services().http) http->abort(ldr);
    ldr = 0;
  }
}

void BaseAPI::cancelRetry() {
  if (retryTimer_ != 0) {
    if (core::TimerQueue* timers = platform::services().timers) timers->clearTimeout(retryTimer_);
    retryTimer_ = 0;
  }
}

void BaseAPI::onOutcome(const platform::HttpOutcome& outcome) {
  ldr = 0;  // finished
  if (outcome.delivered) {
    onBody(outcome.body);
  } else {
    onTransferFailed(outcome.error);
  }
}

void BaseAPI::onTransferFailed(const std::string& why) {
  core::debugLog("request " + url_ + ": transfer failed: " + why);
  core::TimerQueue* timers = platform::services().timers;
  if (reloadIfFailed && reloadCount < maxReloadCount && timers) {
    ++reloadCount;
    cancelRetry();
    std::weak_ptr<void> alive = aliveToken();
    const std::uint64_t attempt = attempt_;
    retryTimer_ = timers->setTimeout(RELOAD_TIME_OUT, [this, alive, attempt] {
      if (alive.expired() || attempt != attempt_) return;
      retryTimer_ = 0;
      load();
    });
    return;
  }
  errorHandler(kConnectFailed, 500);
}

void BaseAPI::onBody(const std::string& body) {
  if (body.empty()) {
    errorHandler(kNoReturnValue, 500);
    return;
  }
  nlohmann::json data;
  try {
    data = nlohmann::json::parse(body);
  } catch (const nlohmann::json::exception& e) {
    errorHandler(e.what(), e.id);
    return;
  }
  if (checkSuccess) {
    bool success = false;
    std::string message;
    try {
      success = answer::isTrueLike(answer::field(data, "Success"));
      if (!success) message = answer::asText(answer::field(data, "Message")).value_or("");
    } catch (const nlohmann::json::exception& e) {
      errorHandler(e.what(), e.id);
      return;
    }
    if (!success) {
      errorHandler(message, 200);
      return;
    }
  }

  // A failure after the event went out is the listener's own, not a failure of the reading: let it go.
  emitted_ = false;
  std::weak_ptr<void> alive = aliveToken();
  try {
    successHandler(data);
  } catch (const nlohmann::json::exception& e) {
    if (alive.expired() || emitted_) throw;
    errorHandler(e.what(), e.id);
  } catch (const std::exception& e) {
    if (alive.expired() || emitted_) throw;
    errorHandler(e.what(), 0);
  } catch (...) {
    if (alive.expired() || emitted_) throw;
    errorHandler("Unknown failure while reading the answer.", 0);
  }
}

void BaseAPI::successHandler(const nlohmann::json& /*data*/) {
  emitComplete();
}

void BaseAPI::emitComplete() {
  emitted_ = true;
  core::Event event(core::events::kComplete);
  dispatchEvent(event);  // may delete this object
}

void BaseAPI::errorHandler(const std::string& description, int code) {
  core::debugLog("request " + url_ + " failed: " + description + " (" + std::to_string(code) + ")");
  emitted_ = true;
  APIErrorEvent event(description, code);
  dispatchEvent(event);  // may delete this object
}
