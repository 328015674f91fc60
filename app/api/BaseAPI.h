#pragma once
// One call of the reading service. Derived classes fix the path and body, read the answer in
// successHandler() and decide which answers are errors. Each load() ends in exactly one "complete"
// (a plain core::Event) or "error" (an APIErrorEvent), unless destroy() comes first.
//
// Release from inside a listener is the normal case: a listener may removeAllEventListeners(), destroy()
// and delete the request. So the outcome is decided first (the derived class's reading runs to its end,
// its failures mapped here) and notified once afterwards; after notifying, this class never touches the
// object again, and an exception a listener throws is logged, not taken for a failure of the reading.
// After destroy() it emits nothing, whatever was still pending (a transfer outcome, a repetition).

#include "api/APIErrorEvent.h"
#include "core/EventDispatcher.h"
#include "core/TimerQueue.h"
#include "platform/Http.h"

#include "nlohmann/json.hpp"

#include <cstdint>
#include <memory>
#include <optional>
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
  static constexpr const char* kErrorInData = "Error in data.";

  // Reads the parsed answer; the base version decides "complete". A derived version reads what it needs,
  // then calls the base version, or calls errorHandler() instead and returns. Nothing is emitted while it
  // runs: the first decision stands and goes out when it has returned. Exceptions it lets out become the
  // error: "Error in data." (500) when readFailureIsDataError is set, else the failure's own description
  // and number (JSON failures with the reader's own number).
  virtual void successHandler(const nlohmann::json& data);
  // Writes a diagnostic line and emits an APIErrorEvent (while the answer is read: decides it).
  void errorHandler(const std::string& description, int code);

  // Set by the requests whose every failure of reading the answer is "Error in data." (500).
  bool readFailureIsDataError = false;

  // A request whose answer may take longer than the HTTP client's deadline for a call of the service
  // (30 s, then the connect error) sets its own in request.deadline.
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
  struct Outcome {
    bool complete = true;
    std::string message;
    int code = 0;
  };
  // Emits the outcome; must be the last thing a call does with this object.
  void notify(const Outcome& outcome);
  void readFailed(const std::string& description, int code);
  void cancelRetry();

  std::string url_;  // the endpoint path, for diagnostics
  core::TimerId retryTimer_ = 0;
  // Counts attempts and destroy() calls, so that a late outcome of an ended attempt is dropped.
  std::uint64_t attempt_ = 0;
  // While successHandler() runs: the outcome it decided first, if any.
  bool reading_ = false;
  std::optional<Outcome> decided_;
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
