#pragma once
// A small event-driven HTTP/1.1 server (Boost.Beast on Boost.Asio), plain or over TLS. A few io
// threads serve every connection, each thread its own share (connections are dealt out in turn and
// stay on their thread, so no request is handed between threads); a connection waiting for its
// client costs a buffer, not a thread, so slow or idle clients cannot starve the others. Each phase of a
// request has its own deadline: the idle wait between requests, the header, the body, the answer's write.
// Connections are limited per client address and in all; at a limit the one idle the longest makes room.
//
// Handlers run on the io threads and must be short (the service's are pure json -> json plus a
// store read bounded by the store's own timeout); one that waits on something else answers later
// through HttpResponse::deferred.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace service {

struct HttpRequest {
  std::string method;  // "POST"
  std::string path;    // the target without its query
  std::string query;   // after the "?", if any
  std::string contentType;
  std::string body;
  std::string remoteAddress;  // the client's IP address, as text

  // Any request header by name, "" if absent; valid during the handler's call only.
  std::string_view header(std::string_view name) const {
    return headerLookup ? headerLookup(headerSource, name) : std::string_view{};
  }
  std::string_view (*headerLookup)(const void* source, std::string_view name) = nullptr;
  const void* headerSource = nullptr;
};

struct HttpResponse;
// Hands a deferred answer back; callable from any thread, exactly once.
using HttpReply = std::function<void(HttpResponse)>;

struct HttpResponse {
  int status = 200;
  std::string contentType;
  std::string body;
  // Instead of `body`: bytes that outlive the answer (a file kept in memory), kept alive by `keep`.
  std::shared_ptr<const void> keep;
  std::string_view sharedBody;
  std::vector<std::pair<std::string, std::string>> headers;
  // Set by a handler that answers later (a write waiting for its commit): the server calls it once
  // on the io thread, which goes on serving other connections, and this connection sends what
  // `reply` is given. It must not throw once it has handed `reply` on. What `reply` is given may be
  // deferred in turn: its `deferred` is then called on the connection's io thread (a way back to it).
  std::function<void(HttpReply reply)> deferred;
};

struct HttpServerConfig {
  std::string bindAddress = "127.0.0.1";
  int port = 0;  // 0 picks a free port
  int threads = 2;
  std::size_t maxBodyBytes = 64 * 1024;
  std::size_t maxHeaderBytes = 16 * 1024;
  std::chrono::milliseconds idleTimeout{60000};    // keep-alive wait for the next request's first byte
  std::chrono::milliseconds headerTimeout{10000};  // from the first byte to the end of the header
  std::chrono::milliseconds bodyTimeout{10000};    // the whole body; also the answer's write
  // On stop(): how long requests in flight may take to finish before the rest are cut off.
  std::chrono::milliseconds drainTimeout{10000};
  std::size_t maxConnections = 20000;
  std::size_t maxConnectionsPerAddress = 1000;
  // Both set: serve TLS with this PEM certificate chain and private key.
  std::string certificateFile;
  std::string privateKeyFile;
};

class HttpServer {
 public:
  // Answers one request; may throw (the client then gets `errorPage(500, ...)`).
  using Handler = std::function<void(const HttpRequest&, HttpResponse&)>;
  // Fills the answer to a request refused before any handler saw it (400, 413, 431, 500).
  using ErrorPage = std::function<void(int status, HttpResponse&)>;
  // Called once per answered request, on the io thread that answered it.
  using Logger = std::function<void(const HttpRequest&, const HttpResponse&, double milliseconds)>;

  // Throws std::runtime_error if the certificate or the key cannot be loaded.
  HttpServer(HttpServerConfig config, Handler handler, ErrorPage errorPage, Logger logger);
  // Cuts off whatever still runs.
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds and listens; returns the port. Throws std::runtime_error on failure.
  int bind();
  // Serves on `threads` io threads (this one among them) until stop() has drained.
  void run();
  // From any thread, also before run() has started; idempotent. Stops accepting, closes idle
  // connections, lets the requests in flight finish (within `drainTimeout`, answered with
  // "Connection: close"), then ends run().
  void stop();

  bool tls() const;
  // Connections open at the moment.
  std::size_t connections() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace service
