#pragma once
// Non-blocking HTTP on the app's one thread. start() only queues the transfer; pump(), called once per
// frame by the main loop (or by a test), moves transfers on and delivers finished ones. A callback never
// runs inside start() or abort(), and never after abort().
//
// Answers with an HTTP error status (400 and above) count as transfer failures: the reading service
// answers its endpoints with 200, so anything else did not come from a working endpoint.
//
// A request is sent at most once: a transfer is never repeated behind its owner's back, also not when a
// connection dies after the request went out (that is a failure). Every transfer ends by its deadline.

#include "core/Bitmap.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

struct HttpRequest {
  std::string url;
  std::string method = "POST";
  std::string contentType;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  // The whole transfer, from start() to the last byte of the answer; zero: the client's default.
  std::chrono::milliseconds deadline{0};
};

struct HttpOutcome {
  bool delivered = false;  // true: a body arrived (possibly empty); false: the transfer failed
  int status = 0;          // HTTP status when known
  std::string body;
  std::string error;  // why the transfer failed (for the debug output)
};

struct PictureOutcome {
  bool ok = false;
  core::Bitmap bitmap;
  std::string error;
};

using TransferId = std::uint64_t;  // 0 is never a valid id

class HttpClient {
 public:
  virtual ~HttpClient() = default;

  virtual TransferId start(HttpRequest request, std::function<void(const HttpOutcome&)> done) = 0;
  // GET a picture and decode it (PNG, JPEG; platform/PictureCodec.h) to a bitmap, off the app's thread.
  virtual TransferId startPicture(std::string url, std::function<void(const PictureOutcome&)> done) = 0;
  // Unknown or finished ids are ignored.
  virtual void abort(TransferId id) = 0;
  // Moves transfers on without blocking and delivers the finished ones.
  virtual void pump() = 0;
  virtual std::size_t activeCount() const = 0;
  // Blocks up to maxMs until a transfer may have progressed (for waits on the network in tests and the
  // script mode; the app's frame loop never calls it).
  virtual void waitForActivity(int maxMs) = 0;
};

}  // namespace platform
