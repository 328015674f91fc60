#pragma once
// HttpClient on libcurl's multi interface, driven from the app's one thread by pump().
//
// Failures, like a phone's HTTP stack: no connection within connectTimeout; fewer than 1 byte per second
// for stallTimeout (a service that never answers); no complete answer by the transfer's deadline (a
// service that trickles); a connection closed before the body was complete; an answer body over
// maxBodyBytes (reading stops at once); an HTTP status of 400 or more.
//
// Connections: GETs may reuse an open connection; every other method goes on a connection of its own,
// closed after it. libcurl sends a request again by itself when a reused connection dies before any
// answer arrives, and the server may have acted on the first copy; on a new connection it never does.
// TLS sessions carry over between connections, so a new one to the same host resumes its session.
//
// Pictures are decoded on a worker thread of the client and delivered at a later pump().

#include "platform/Http.h"

#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform::desktop {

class CurlHttpClient final : public HttpClient {
 public:
  struct Options {
    std::size_t maxBodyBytes = 8 * 1024 * 1024;
    std::chrono::milliseconds connectTimeout{15000};
    // libcurl measures stalls in whole seconds; at least 1.
    std::chrono::seconds stallTimeout{30};
    // Deadlines of whole transfers, unless the request names its own: a call of the service, a picture.
    std::chrono::milliseconds requestDeadline{30000};
    std::chrono::milliseconds pictureDeadline{60000};
    std::string userAgent = "SoravaHoro/1.1";
    // PEM file of the certificate authorities to trust for https; empty: the system's.
    std::string caFile;
  };

  CurlHttpClient();
  explicit CurlHttpClient(Options options);
  // Ends every transfer without calling its callback.
  ~CurlHttpClient() override;
  CurlHttpClient(const CurlHttpClient&) = delete;
  CurlHttpClient& operator=(const CurlHttpClient&) = delete;

  TransferId start(HttpRequest request, std::function<void(const HttpOutcome&)> done) override;
  TransferId startPicture(std::string url, std::function<void(const PictureOutcome&)> done) override;
  void abort(TransferId id) override;
  void pump() override;
  std::size_t activeCount() const override { return transfers_.size() + decoding_.size(); }
  void waitForActivity(int maxMs) override;

  const Options& options() const { return options_; }

 private:
  struct Transfer;
  struct Decoder;

  TransferId add(std::unique_ptr<Transfer> transfer);
  void finish(std::unique_ptr<Transfer> transfer, int curlCode);

  Options options_;
  void* multi_ = nullptr;  // CURLM*
  void* share_ = nullptr;  // CURLSH*: TLS sessions, resumed by the next connection to the same host
  std::map<TransferId, std::unique_ptr<Transfer>> transfers_;
  // Pictures received and being decoded, with their callbacks.
  std::map<TransferId, std::function<void(const PictureOutcome&)>> decoding_;
  std::unique_ptr<Decoder> decoder_;  // started with the first picture
  TransferId nextId_ = 1;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);  // lets pump() notice its own destruction
};

}  // namespace platform::desktop
