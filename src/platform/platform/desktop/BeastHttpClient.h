#pragma once
// HttpClient on Boost.Beast (HTTP/1.1 over Boost.Asio, TLS through OpenSSL), driven from the app's one
// thread: pump() runs what the network has ready, waitForActivity() waits for it.
//
// Failures, like a phone's HTTP stack: no connection within connectTimeout; no byte for stallTimeout (a
// service that never answers); no complete answer by the transfer's deadline (a service that trickles);
// a connection closed before the body was complete; an answer body over maxBodyBytes (reading stops at
// once); an HTTP status of 400 or more.
//
// Connections: GETs may reuse an open connection (and go again on a new one when a reused connection
// turns out closed before any answer: a GET is safe to repeat); every other method goes on a connection of
// its own, closed after it, so it is never sent twice. A host's last TLS session is resumed by its next
// connection, so those POSTs cost no full handshake. OpenSSL is set up with the first https address only.
// Redirects are followed (at most 5, http and https only). No proxy is used.
//
// Pictures are decoded on a worker thread of the client and delivered at a later pump().

#include "platform/Http.h"

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

namespace platform::desktop {

class BeastHttpClient final : public HttpClient {
 public:
  struct Options {
    std::size_t maxBodyBytes = 8 * 1024 * 1024;
    std::chrono::milliseconds connectTimeout{15000};
    // No byte in or out for this long fails the transfer; at least 1 s.
    std::chrono::seconds stallTimeout{30};
    // Deadlines of whole transfers, unless the request names its own: a call of the service, a picture.
    std::chrono::milliseconds requestDeadline{30000};
    std::chrono::milliseconds pictureDeadline{60000};
    std::string userAgent = "SoravaHoro/1.1";
    // PEM file of the certificate authorities to trust for https; empty: the system's.
    std::string caFile;
  };

  BeastHttpClient();
  explicit BeastHttpClient(Options options);
  // Ends every transfer without calling its callback.
  ~BeastHttpClient() override;
  BeastHttpClient(const BeastHttpClient&) = delete;
  BeastHttpClient& operator=(const BeastHttpClient&) = delete;

  TransferId start(HttpRequest request, std::function<void(const HttpOutcome&)> done) override;
  TransferId startPicture(std::string url, std::function<void(const PictureOutcome&)> done) override;
  void abort(TransferId id) override;
  void pump() override;
  std::size_t activeCount() const override;
  void waitForActivity(int maxMs) override;

  const Options& options() const { return options_; }

 private:
  struct Impl;
  Options options_;
  std::unique_ptr<Impl> impl_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);  // lets pump() notice its own destruction
};

}  // namespace platform::desktop
