// The store frozen under a running service: SQLite's write lock held by another connection, a
// PostgreSQL server stopped with SIGSTOP, a store that never answers. Whatever needs no store is
// answered all the while, what needs the store gets 503 by its deadline, and stopping waits for none
// of it. One io thread, so that a wait on it would hold up every request.

#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

#include "ServiceFixture.h"

namespace service::test {
namespace {

using nlohmann::json;

// One request on a connection of its own, sent now and read later, so that a test can see whether
// the answer has come without waiting for it.
class PendingRequest {
 public:
  PendingRequest(int port, const std::string& path, const json& body) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    // A safety net only: a fault of the server fails the test instead of hanging it.
    timeval tv{60, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
      throw std::runtime_error("connect");
    const std::string text = body.dump();
    const std::string request = "POST " + path +
                                " HTTP/1.1\r\nHost: t\r\nContent-Type: application/json\r\n" +
                                "Content-Length: " + std::to_string(text.size()) + "\r\n\r\n" + text;
    if (::send(fd_, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size()))
      throw std::runtime_error("send");
  }
  ~PendingRequest() { ::close(fd_); }
  PendingRequest(const PendingRequest&) = delete;
  PendingRequest& operator=(const PendingRequest&) = delete;

  // Whether anything of an answer (or the close) has arrived; does not wait.
  bool answered() const {
    pollfd p{fd_, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
  }

  // The answer's status, once the whole header is in; 0 if the connection closed without one.
  int status() {
    std::string got;
    char buffer[4096];
    while (got.find("\r\n\r\n") == std::string::npos) {
      const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) return 0;
      got.append(buffer, static_cast<std::size_t>(n));
    }
    return std::stoi(got.substr(9, 3));
  }

 private:
  int fd_ = -1;
};

// SQLite's write lock taken by a connection of the test's own, as another process would.
class WriteLockHolder {
 public:
  explicit WriteLockHolder(const std::string& path) {
    if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK ||
        sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
      throw std::runtime_error("cannot take the write lock");
  }
  ~WriteLockHolder() { release(); }
  void release() {
    if (!db_) return;
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db_);
    db_ = nullptr;
  }

 private:
  sqlite3* db_ = nullptr;
};

ServerConfig oneIoThread() {
  ServerConfig config;
  config.threads = 1;
  config.tokensPerSecondPerAddress = 0;
  return config;
}

StoreOptions withTimeout(std::chrono::milliseconds timeout) {
  StoreOptions o;
  o.connections = 2;
  o.timeout = timeout;
  o.connectTimeout = std::chrono::milliseconds(1000);
  return o;
}

json registration(const std::string& token) {
  return {
      {"token", token}, {"name", "n"}, {"DOB", "1990-01-01T00:00:00"}, {"udid", "device-1"}, {"brand", "b"}};
}

json reading(const std::string& token) {
  return {{"token", token}, {"DOB1", "1990-1-5"}, {"DOB2", "2024-2-10"}};
}

// What needs no store, asked while store calls wait.
void expectServedWithoutTheStore(RunningServer& srv, const std::string& token) {
  EXPECT_EQ(srv.get("/promo").status, 200);
  EXPECT_EQ(srv.get("/static/banner.png").status, 200);
  EXPECT_EQ(srv.post("/api/CheckStella", reading(token)).status, 200);
  EXPECT_EQ(srv.post("/api/notification", {{"token", token}}).status, 200);
}

class FrozenSqliteTest : public ::testing::Test {
 protected:
  FrozenSqliteTest() : clock_(utc(2026, 12, 22, 12, 0)) {}
  void SetUp() override {
    if (testBackend() != "sqlite") GTEST_SKIP() << "SQLite's own lock";
  }
  TempDir dir_;
  ManualClock clock_;
};

TEST_F(FrozenSqliteTest, AHeldWriteLockHoldsUpOnlyTheWritesThatWaitForIt) {
  RunningServer srv(dir_.file("service.db"), clock_, oneIoThread(), withTimeout(std::chrono::seconds(30)));
  const std::string token = srv.newToken();
  ASSERT_EQ(srv.post("/api/RegisterStep1", registration(token)).status, 200);

  WriteLockHolder lock(dir_.file("service.db"));
  PendingRequest verify(srv.port(), "/api/VerifyAccount", {{"MemberId", "0"}, {"UDID", "d2"}});
  PendingRequest step1(srv.port(), "/api/RegisterStep1", registration(token));
  PendingRequest step2(srv.port(), "/api/RegisterStep2", {{"token", token}, {"POB", "ตาก"}});
  expectServedWithoutTheStore(srv, token);
  // Answered while the writes still wait for the lock.
  EXPECT_FALSE(verify.answered());
  EXPECT_FALSE(step1.answered());
  EXPECT_FALSE(step2.answered());

  lock.release();
  EXPECT_EQ(verify.status(), 200);
  EXPECT_EQ(step1.status(), 200);
  EXPECT_EQ(step2.status(), 200);
}

TEST_F(FrozenSqliteTest, WritesGetBusyAtTheirDeadlineWhileTheLockIsHeld) {
  RunningServer srv(dir_.file("service.db"), clock_, oneIoThread(), withTimeout(std::chrono::seconds(1)));
  const std::string token = srv.newToken();
  WriteLockHolder lock(dir_.file("service.db"));
  for (int i = 0; i < 3; ++i) {
    const Answer a = srv.post("/api/VerifyAccount", {{"MemberId", "0"}, {"UDID", "d" + std::to_string(i)}});
    EXPECT_EQ(a.status, 503) << a.raw;
    EXPECT_EQ(a.body["error"], "busy");
  }
  expectServedWithoutTheStore(srv, token);
  lock.release();
  EXPECT_EQ(srv.post("/api/VerifyAccount", {{"MemberId", "0"}, {"UDID", "d9"}}).status, 200);
}

TEST_F(FrozenSqliteTest, StoppingDoesNotWaitForAHeldLock) {
  auto srv = std::make_unique<RunningServer>(dir_.file("service.db"), clock_, oneIoThread(),
                                             withTimeout(std::chrono::seconds(60)));
  WriteLockHolder lock(dir_.file("service.db"));
  PendingRequest verify(srv->port(), "/api/VerifyAccount", {{"MemberId", "0"}, {"UDID", "d2"}});
  EXPECT_EQ(srv->get("/promo").status, 200);  // the request above is in by now
  srv.reset();
  // Stopped while the lock is still held: the waiting request got its end (an answer or the close).
  EXPECT_NE(verify.status(), 200);
}

// A store that never answers: each call waits until the store shuts down.
class SilentStore final : public Store {
 public:
  SilentStore() : Store(std::chrono::seconds(60)) {}
  ~SilentStore() override { shutdown(); }
  std::string_view backend() const override { return "silent"; }
  int schemaVersion() override { return 0; }
  void findToken(const TokenDigest&, Deadline d, Done<std::optional<TokenRecord>> done) override {
    park(track(d, std::move(done)));
  }
  void insertToken(NewToken, Deadline d, Done<IssuedToken> done) override { park(track(d, std::move(done))); }
  void saveMember(const TokenDigest&, MemberRecord, std::int64_t, Deadline d,
                  Done<std::int64_t> done) override {
    park(track(d, std::move(done)));
  }
  void setBirthplace(const TokenDigest&, std::string, std::int64_t, Deadline d,
                     Done<std::optional<std::string>> done) override {
    park(track(d, std::move(done)));
  }
  void purgeTokens(std::int64_t, int, Deadline d, Done<std::int64_t> done) override {
    park(track(d, std::move(done)));
  }
  void member(std::int64_t, Deadline d, Done<std::optional<MemberRecord>> done) override {
    park(track(d, std::move(done)));
  }
  void memberCount(Deadline d, Done<std::int64_t> done) override { park(track(d, std::move(done))); }
  void shutdown() override { stopCalls(); }

  void waitForCalls(std::size_t n) {
    std::unique_lock<std::mutex> lock(mutex_);
    arrived_.wait(lock, [&] { return parked_.size() >= n; });
  }

 private:
  void park(std::shared_ptr<PendingCall> call) {
    std::lock_guard<std::mutex> lock(mutex_);
    parked_.push_back(std::move(call));
    arrived_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<std::shared_ptr<PendingCall>> parked_;
};

TEST(SilentStoreTest, NothingWaitsForAStoreThatNeverAnswers) {
  if (testBackend() != "sqlite") GTEST_SKIP() << "no back end of its own: run once";
  SilentStore store;
  ManualClock clock(utc(2026, 12, 22));
  auto server = std::make_unique<ReadingServer>(oneIoThread(), store, clock);
  const int port = server->bind();
  std::thread io([&] { server->run(); });
  httplib::Client client("127.0.0.1", port);

  PendingRequest verify(port, "/api/VerifyAccount", {{"MemberId", "0"}, {"UDID", "d"}});
  PendingRequest reading(port, "/api/CheckStella", {{"token", std::string(32, 'c')}, {"DOB1", "1990-1-5"}});
  store.waitForCalls(2);
  const auto promo = client.Get("/promo");
  ASSERT_TRUE(promo);
  EXPECT_EQ(promo->status, 200);
  EXPECT_FALSE(verify.answered());
  EXPECT_FALSE(reading.answered());

  // Stopping ends the waiting calls instead of waiting for them.
  server->stop();
  io.join();
  server.reset();
  EXPECT_NE(verify.status(), 200);
  EXPECT_NE(reading.status(), 200);
}

// A PostgreSQL server of this test's own (the shared one serves the other tests meanwhile), frozen
// whole with SIGSTOP as an overloaded or hung machine would be: it still accepts connections but
// answers nothing.
class FrozenPostgres {
 public:
  FrozenPostgres() {
    const std::string command = std::string(PG_TEST_SERVER) + " start " + dir_.file("pg") + " >/dev/null";
    if (std::system(command.c_str()) != 0) return;
    std::ifstream address(dir_.file("pg/address"));
    std::getline(address, address_);
    std::ifstream data(dir_.file("pg/datadir"));
    std::getline(data, data_);
  }
  ~FrozenPostgres() {
    signal(SIGCONT);
    const std::string command = std::string(PG_TEST_SERVER) + " stop " + dir_.file("pg") + " >/dev/null 2>&1";
    (void)!std::system(command.c_str());
  }
  const std::string& address() const { return address_; }
  void freeze() { signal(SIGSTOP); }
  void thaw() { signal(SIGCONT); }

 private:
  // The postmaster and every process it started.
  void signal(int sig) {
    std::ifstream pidFile(data_ + "/pgdata/postmaster.pid");
    pid_t postmaster = 0;
    if (!(pidFile >> postmaster) || postmaster <= 0) return;
    ::kill(postmaster, sig);
    DIR* proc = ::opendir("/proc");
    if (!proc) return;
    while (const dirent* entry = ::readdir(proc)) {
      const pid_t pid = std::atoi(entry->d_name);
      if (pid <= 0) continue;
      std::ifstream stat("/proc/" + std::string(entry->d_name) + "/stat");
      std::string line;
      std::getline(stat, line);
      const auto close = line.rfind(')');
      if (close == std::string::npos) continue;
      std::istringstream rest(line.substr(close + 2));
      char state = 0;
      pid_t parent = 0;
      rest >> state >> parent;
      if (parent == postmaster) ::kill(pid, sig);
    }
    ::closedir(proc);
  }

  TempDir dir_;
  std::string address_;
  std::string data_;
};

TEST(FrozenPostgresTest, AStoppedServerHoldsUpNothingButTheCallsThatNeedIt) {
  if (testBackend() != "postgresql" || testPostgresAddress().empty()) GTEST_SKIP() << "PostgreSQL only";
  FrozenPostgres pg;
  ASSERT_FALSE(pg.address().empty()) << "no PostgreSQL server of the test's own";
  ManualClock clock(utc(2026, 12, 22, 12, 0));
  {
    RunningServer srv(pg.address(), clock, oneIoThread(), withTimeout(std::chrono::seconds(30)));
    const std::string token = srv.newToken();
    ASSERT_EQ(srv.post("/api/RegisterStep1", registration(token)).status, 200);
    pg.freeze();
    PendingRequest verify(srv.port(), "/api/VerifyAccount", {{"MemberId", "0"}, {"UDID", "d2"}});
    PendingRequest step2(srv.port(), "/api/RegisterStep2", {{"token", token}, {"POB", "ตาก"}});
    expectServedWithoutTheStore(srv, token);
    EXPECT_FALSE(verify.answered());
    EXPECT_FALSE(step2.answered());
    pg.thaw();
    EXPECT_EQ(verify.status(), 200);
    EXPECT_EQ(step2.status(), 200);
  }
  {
    auto srv = std::make_unique<RunningServer>(pg.address(), clock, oneIoThread(),
                                               withTimeout(std::chrono::seconds(1)));
    const std::string token = srv->newToken();
    pg.freeze();
    const Answer a = srv->post("/api/VerifyAccount", {{"MemberId", "0"}, {"UDID", "d3"}});
    EXPECT_EQ(a.status, 503) << a.raw;
    expectServedWithoutTheStore(*srv, token);
    // Stopping while frozen, with a call in flight, waits for neither.
    PendingRequest waiting(srv->port(), "/api/VerifyAccount", {{"MemberId", "0"}, {"UDID", "d4"}});
    EXPECT_EQ(srv->get("/promo").status, 200);
    srv.reset();
    EXPECT_NE(waiting.status(), 200);
    pg.thaw();
  }
}

}  // namespace
}  // namespace service::test
