#pragma once
// One call of the reading service. Derived classes fix the path and body, read the answer in
// successHandler() and decide which answers are errors. Each load() ends in exactly one "complete"
// (a plain core::Event) or "error" (an APIErrorEvent), unless destroy() comes first.
//
// Release from inside a listener is the normal case: a listener may removeAllEventListeners(), destroy()
// and delete the request. So after emitting, this class never touches the object again; and after
// destroy() it emits nothing, whatever was still pending (a transfer outcome, a repetition).

#include "api/APIErrorEvent.h"
#include "core/EventDispatcher.h"
#include "core/TimerQueue.h"
#include "platform/Http.h"

#include "nlohmann/json.hpp"

#include <cstdint>
#include <memory>
#include <string>

class BaseAPI : public core::EventDispatcher {
 public:
  // url: the endpoint path such as "api/VerifyAccount", appended to DataManager::HOST and "/".
  // dataObject: the body (null gives the text "null"). Prepares the request; load() starts it.
  BaseAPI(const std::string& url, const nlohmann::json& dataObject, std::string method = "POST");
  ~BaseAPI() override;

  // Ends any previous transfer of this object, then starts a new one at once.
  virtual void load();
  // Cancels a pending repetition and aborts a running transfer; nothing is emitted afterwards.
  virtual void destroy();

  // When on, an answer whose "Success" is not true-like is an error (the answer's "Message", 200).
  bool checkSuccess = false;
  // When on, a failed transfer is repeated after RELOAD_TIME_OUT, at most maxReloadCount times.
  bool reloadIfFailed = false;
  int maxReloadCount = 2;

 protected:
  // Reads the parsed answer; the base version emits "complete". A derived version reads what it needs,
  // then calls the base version, or calls errorHandler() instead; it must not touch the object after
  // either. Exceptions it lets out become the error (JSON failures with the reader's own number).
  virtual void successHandler(const nlohmann::json& data);
  // Writes a diagnostic line and emits an APIErrorEvent.
  void errorHandler(const std::string& description, int code);

  platform::HttpRequest request;
  // The transfer of the current attempt; 0 when none runs.
  platform::TransferId ldr = 0;
  // Repetitions made so far by this object; never reset.
  int reloadCount = 0;

 private:
  static constexpr int RELOAD_TIME_OUT = 2000;  // milliseconds

  void onOutcome(const platform::HttpOutcome& outcome);
  void onTransferFailed(const std::string& why);
  void onBody(const std::string& body);
  void emitComplete();
  void cancelRetry();

  std::string url_;  // the endpoint path, for diagnostics
  core::TimerId retryTimer_ = 0;
  // Counts attempts and destroy() calls, so that a late outcome of an ended attempt is dropped.
  std::uint64_t attempt_ = 0;
  // Set as an attempt emits its event: tells a listener's own failure from a failure of the reading.
  bool emitted_ = false;
};

// Releases a request its caller holds: listeners removed, transfer and repetition cancelled, object
// deleted. Safe from inside the request's own "complete" or "error" listener.
template <typename Request>
void releaseRequest(std::unique_ptr<Request>& request) {
  if (!request) return;
  request->removeAllEventListeners();
  request->destroy();
  request.reset();
}
