#pragma once
// HTTP through the browser's fetch(): non-blocking, as on the desktop. Outcomes arrive from the page's
// script whenever the browser has them and wait for pump(), which delivers them (so a callback never
// runs inside start() or abort()). Pictures are decoded by the browser off the display thread, with
// their size checked from the file's header before any decoding.

#include "platform/Http.h"
#include "platform/PictureCodec.h"

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <variant>

namespace platform::web {

class FetchHttpClient final : public HttpClient {
 public:
  struct Options {
    int maxBodyBytes = 8 * 1024 * 1024;
    int connectTimeoutMs = 15000;  // until the answer's header
    int stallTimeoutMs = 30000;    // no byte of the body for this long
    // Whole transfers, unless the request names its own deadline: a call of the service, a picture.
    int requestDeadlineMs = 30000;
    int pictureDeadlineMs = 60000;
    int maxPicturePixels = static_cast<int>(kMaxPicturePixels);
  };

  FetchHttpClient();
  explicit FetchHttpClient(Options options);
  ~FetchHttpClient() override;

  TransferId start(HttpRequest request, std::function<void(const HttpOutcome&)> done) override;
  TransferId startPicture(std::string url, std::function<void(const PictureOutcome&)> done) override;
  void abort(TransferId id) override;
  void pump() override;
  std::size_t activeCount() const override { return active_.size(); }
  // The page cannot block: nothing to wait for here.
  void waitForActivity(int) override {}

  // From the page's script.
  void delivered(int token, int status, std::string body);
  void failed(int token, int status, std::string error);

 private:
  using Outcome = std::variant<HttpOutcome, PictureOutcome>;
  struct Transfer {
    int token = 0;
    bool picture = false;
    std::function<void(const HttpOutcome&)> done;
    std::function<void(const PictureOutcome&)> pictureDone;
  };
  void finish(int token, Outcome outcome);

  Options options_;
  TransferId nextId_ = 1;
  std::map<TransferId, Transfer> active_;
  std::map<int, TransferId> byToken_;
  std::deque<std::pair<TransferId, Outcome>> finished_;
};

}  // namespace platform::web
