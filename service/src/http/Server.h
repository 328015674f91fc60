#pragma once
// The reading service over HTTP: twelve JSON POST endpoints under /api/, the banner picture and
// the promotion page. Handlers run on the HTTP server's io threads and never wait there: a request
// whose token is held in memory and that needs nothing else from the store is answered at once;
// one that needs the store hands its call over and is answered when the store answers (by the
// request's deadline at the latest, with 503 `busy`). Everything the handlers share (the accounts,
// the banner bytes, the settings) is either locked or read-only.

#include <chrono>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "common/Clock.h"
#include "http/AnswerCache.h"
#include "http/HttpServer.h"
#include "http/RateLimit.h"
#include "http/StaticFiles.h"
#include "readings/Zodiac.h"
#include "store/Accounts.h"
#include "store/Store.h"

namespace service {

struct ServerConfig {
  std::string bindAddress = "127.0.0.1";
  int port = 8711;  // 0 picks a free port
  int threads = 8;  // io threads
  // "host[:port]" the banner's addresses point at; empty: the listening address.
  std::string publicAddress;
  std::chrono::milliseconds idleTimeout{60000};
  std::chrono::milliseconds headerTimeout{10000};
  std::chrono::milliseconds bodyTimeout{10000};
  // On stop(): how long requests in flight may take to finish.
  std::chrono::milliseconds drainTimeout{10000};
  std::size_t maxConnections = 20000;
  std::size_t maxConnectionsPerAddress = 1000;
  // Both set: HTTPS.
  std::string certificateFile;
  std::string privateKeyFile;
  std::string version = "110";
  ZodiacBoundary zodiacBoundary = ZodiacBoundary::ChineseNewYear;
  std::int64_t tokenLifetimeSeconds = 30 * 86400;
  // Tokens issued to one client address: a burst, then so many a second (0: no limit).
  double tokensPerSecondPerAddress = 10;
  int tokenBurstPerAddress = 100;
  // Live tokens per device (its secret); the oldest beyond go.
  int tokensPerDevice = 8;
  std::size_t tokenCacheSize = 100000;
  // How often expired tokens are dropped from the store (0: never by itself).
  std::chrono::milliseconds purgeInterval{10 * 60 * 1000};
  bool logRequests = true;
  // A folder of the browser app's files to serve beside /api/; empty: none.
  std::string webRoot;
};

// Largest request body accepted.
constexpr std::size_t kMaxBodyBytes = 64 * 1024;

class ReadingServer {
 public:
  // The server is the store's one user: going, it ends the store's pending calls (Store::shutdown).
  ReadingServer(ServerConfig config, Store& store, const Clock& clock);
  ~ReadingServer();
  ReadingServer(const ReadingServer&) = delete;
  ReadingServer& operator=(const ReadingServer&) = delete;

  // Binds the listening socket; returns the port. Throws std::runtime_error on failure.
  int bind();
  // Serves until stop(). Call after bind().
  void run();
  // Ends run() from any thread, also before run() has started; idempotent. Requests in flight are
  // answered first (within `drainTimeout`).
  void stop();

  int port() const { return port_; }
  // Connections open at the moment.
  std::size_t connections() const { return http_.connections(); }
  Accounts& accounts() { return accounts_; }

 private:
  struct Context;
  // A reading: fills in the 200 answer (or throws ApiError).
  using Handler = void (ReadingServer::*)(const nlohmann::json&, Context&, HttpResponse&);
  // One that needs the store: it hands its call over and answers through `reply`, exactly once,
  // from whatever thread the store answers on. It may throw before it has handed the call over.
  using StoreHandler = void (ReadingServer::*)(const nlohmann::json&, const Context&, HttpReply reply);

  void route(const HttpRequest& req, HttpResponse& res);
  void handleApi(bool needsToken, Handler handler, StoreHandler storeHandler, const HttpRequest& req,
                 HttpResponse& res);
  // After the token check: runs the handler and answers through `reply`.
  void proceed(Handler handler, StoreHandler storeHandler, nlohmann::json body, Context ctx, HttpReply reply);

  void verifyAccount(const nlohmann::json& body, const Context& ctx, HttpReply reply);
  // The writes wait for the store (SQLite's next group commit) without holding up the io thread.
  void registerStep1(const nlohmann::json& body, const Context& ctx, HttpReply reply);
  void registerStep2(const nlohmann::json& body, const Context& ctx, HttpReply reply);
  void notification(const nlohmann::json& body, Context& ctx, HttpResponse& res);
  void banner(const nlohmann::json& body, Context& ctx, HttpResponse& res);
  void availableClipList(const nlohmann::json& body, Context& ctx, HttpResponse& res);
  void clipText(const nlohmann::json& body, Context& ctx, HttpResponse& res);
  void checkNumberGrade(const nlohmann::json& body, Context& ctx, HttpResponse& res);
  void designNumber1(const nlohmann::json& body, Context& ctx, HttpResponse& res);
  void designNumber2(const nlohmann::json& body, Context& ctx, HttpResponse& res);
  void checkStella(const nlohmann::json& body, Context& ctx, HttpResponse& res);
  void matchStella(const nlohmann::json& body, Context& ctx, HttpResponse& res);

  // "HOST:PORT" for addresses handed back to the client.
  std::string publicAuthority() const;
  CivilDate today() const;

  ServerConfig config_;
  const Clock& clock_;
  Accounts accounts_;
  AddressRateLimit tokenLimit_;
  std::string bannerPng_;
  std::unique_ptr<StaticFiles> web_;
  AnswerCache shared_;
  HttpServer http_;
  int port_ = 0;
};

}  // namespace service
