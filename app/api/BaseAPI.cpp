/*
 * Runs one JSON request from sending to a complete or error event. load() starts a transfer whose
 * outcome goes either to a delayed retry or to onBody, which parses the answer, checks "Success"
 * and lets the subclass's successHandler read it. While that runs, outcomes are only recorded in
 * decided_; notify() sends the event afterwards. The attempt_ counter ties each callback to the
 * load that started it.
 */
#include "api/BaseAPI.h"

#include "SoravaHoroEvents.h"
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
  // Drops a running transfer or waiting retry first, but keeps reloadCount, so a retry coming
  // through here still counts towards the limit.
  BaseAPI::destroy();
  platform::HttpClient* http = platform::services().http;
  if (!http) throw std::logic_error("BaseAPI: no HTTP client installed");
  // Taken after destroy() has raised the counter, so it names this attempt alone.
  const std::uint64_t attempt = attempt_;
  std::weak_ptr<void> alive = aliveToken();
  ldr = http->start(request, [this, attempt, alive](const platform::HttpOutcome& outcome) {
    // The token must be tested first: attempt_ is a member and cannot be read once the object is
    // gone.
    if (alive.expired() || attempt != attempt_) return;
    onOutcome(outcome);
  });
}

void BaseAPI::destroy() {
  // Makes callbacks of earlier attempts stale, even one that still arrives after the abort.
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
  // Cleared before any listener runs, so a load() or delete from there does not abort a finished
  // transfer.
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
  // With reloadCount at 0 and maxReloadCount at 2, two retries follow the first transfer, and the
  // third failure is reported. Without a timer queue the first failure is reported at once.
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
      // An answer that is no object has no "Success" either, so it fails with an empty message and
      // code 200.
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

  // Decide the outcome while reading; notify only after the reading has ended.
  decided_.reset();
  // From here successHandler and errorHandler only record, so no listener can delete this object
  // while the subclass is still reading.
  reading_ = true;
  try {
    successHandler(data);
  } catch (const nlohmann::json::exception& e) {
    readFailed(e.what(), e.id);
  } catch (const std::exception& e) {
    readFailed(e.what(), 0);
  } catch (...) {
    readFailed("Unknown failure while reading the answer.", 0);
  }
  reading_ = false;
  // A reading that decided nothing read what it needed: complete.
  const Outcome outcome = decided_.value_or(Outcome{});
  // The outcome is already copied, and no member is touched after notify(), which may end this
  // object.
  decided_.reset();
  notify(outcome);
}

// Called while reading_ is still set, so the failure is recorded, and only if nothing was decided
// before the throw.
void BaseAPI::readFailed(const std::string& description, int code) {
  if (readFailureIsDataError) {
    core::debugLog("request " + url_ + ": answer not readable: " + description);
    errorHandler(kErrorInData, 500);
  } else {
    errorHandler(description, code);
  }
}

void BaseAPI::successHandler(const nlohmann::json& /*data*/) {
  if (reading_) {
    if (!decided_) decided_ = Outcome{};
    return;
  }
  notify(Outcome{});
}

void BaseAPI::errorHandler(const std::string& description, int code) {
  if (reading_) {
    // The first decision stands: a later success or error in the same reading does not replace it.
    if (!decided_) decided_ = Outcome{false, description, code};
    return;
  }
  notify(Outcome{false, description, code});
}

void BaseAPI::notify(const Outcome& outcome) {
  const std::string url = url_;  // for the log below: the object may be gone by then
  if (!outcome.complete)
    core::debugLog("request " + url + " failed: " + outcome.message + " (" + std::to_string(outcome.code) +
                   ")");
  try {
    if (outcome.complete) {
      core::Event event(appevents::kComplete);
      dispatchEvent(event);  // may delete this object
    } else {
      APIErrorEvent event(outcome.message, outcome.code);
      dispatchEvent(event);  // may delete this object
    }
  } catch (const std::exception& e) {
    // The listener's own failure: the outcome went out once; the app goes on.
    core::debugLog("request " + url + ": a listener failed: " + e.what());
  } catch (...) {
    core::debugLog("request " + url + ": a listener failed");
  }
}
