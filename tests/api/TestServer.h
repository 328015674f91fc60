#pragma once
// A scripted reading service on loopback for the request tests: a cpp-httplib server on a free port in its
// own thread. Each path answers with the reply set for it (a JSON body by default "{}"), and every
// request is recorded.

#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace apitest {

struct Reply {
  enum class Kind {
    Body,         // status and body as given
    Hang,         // never answers (until the server is released)
    Held,         // answers with its status and body once the server is released (a late answer)
    CutOff,       // announces 1000 bytes, sends a few, closes the connection
    Huge,         // 50 MB with its length announced
    HugeChunked,  // 50 MB in chunks, no length announced
    Trickle,      // a space every 20 ms, for 8 s: never stalls, ends long after any deadline of the tests
  };
  Kind kind = Kind::Body;
  int status = 200;
  std::string body = "{}";

  static Reply json(std::string text) { return Reply{Kind::Body, 200, std::move(text)}; }
  static Reply withStatus(int status) { return Reply{Kind::Body, status, "{}"}; }
  static Reply of(Kind kind) { return Reply{kind, 200, ""}; }
  static Reply held(std::string text) { return Reply{Kind::Held, 200, std::move(text)}; }
};

struct RecordedRequest {
  std::string method;
  std::string path;
  std::string contentType;
  std::string body;
};

class TestCertificate;

class TestServer {
 public:
  TestServer();
  // Speaking HTTPS with the certificate's server certificate.
  explicit TestServer(const TestCertificate& certificate);
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  // "http://127.0.0.1:PORT" ("https://" with a certificate), no trailing "/".
  std::string url() const;
  // path like "/api/VerifyAccount".
  void reply(const std::string& path, Reply reply);
  std::vector<RecordedRequest> requests() const;
  std::size_t count(const std::string& path) const;
  // The last request to path; fails the test when there is none.
  RecordedRequest last(const std::string& path) const;
  // Lets every hanging answer end.
  void releaseHung();
  // Blocks until every request received so far has had its answer written, or is hanging on purpose
  // (an event from the server thread, bounded by maxMs only as a safety net). False on the bound.
  bool waitUntilAnswered(int maxMs = 10000) const;
  // Requests held on purpose (Reply::Kind::Hang) right now.
  std::size_t hanging() const;

 private:
  void start();
  void handle(const httplib::Request& req, httplib::Response& res);

  std::unique_ptr<httplib::Server> server_;
  std::string scheme_ = "http";
  int port_ = 0;
  std::thread thread_;
  std::atomic<bool> returned_{false};
  mutable std::mutex mutex_;
  std::condition_variable released_;
  bool release_ = false;
  mutable std::condition_variable answered_;
  std::size_t answersWritten_ = 0;
  std::size_t hanging_ = 0;
  std::map<std::string, Reply> replies_;
  std::vector<RecordedRequest> requests_;
};

// A loopback port that refuses connections for as long as this object lives (bound, never listening).
class RefusingPort {
 public:
  RefusingPort();
  ~RefusingPort();
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace apitest
