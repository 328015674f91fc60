// Several instances on one PostgreSQL database, and that database failing under a running
// service: going away and coming back, refusing writes, answering too slowly. PostgreSQL only.

#include <arpa/inet.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <regex>
#include <set>

#include "ServiceFixture.h"
#include "store/Schema.h"

namespace service::test {
namespace {

using nlohmann::json;

json registration(const std::string& token, const std::string& udid, const std::string& name = "สมหญิง") {
  return {{"token", token}, {"name", name}, {"DOB", "1992-07-07T10:30:00"}, {"udid", udid}, {"brand", "x"}};
}

// Leaves starting servers to each test, as they need several or special options. Servers are
// locals of the test body, so they are gone before store_ drops the schema.
class SharedStoreTest : public ::testing::Test {
 protected:
  SharedStoreTest() : clock_(utc(2026, 12, 22, 12, 0)) {}
  void SetUp() override {
    // This ends SetUp() only; a derived SetUp() has to check IsSkipped() before going on.
    if (!store_.postgres()) GTEST_SKIP() << "instances share a PostgreSQL database only";
  }
  TempDir dir_;
  TestStore store_{dir_};
  ManualClock clock_;
};

TEST_F(SharedStoreTest, TwoInstancesGiveTheSameAnswers) {
  RunningServer a(store_.address(), clock_);
  RunningServer b(store_.address(), clock_);

  // A token of one is accepted by the other; a member registered on one is known to the other.
  const Answer verified = a.verify("0", "phone-1");
  const std::string token = verified.body["Token"];
  const std::string secret = verified.body["Secret"];
  // The token came from a and is used on b, so b can only know it through the shared store.
  const Answer step1 = b.post("/api/RegisterStep1", registration(token, "phone-1"));
  ASSERT_EQ(step1.status, 200) << step1.raw;
  const std::string member = step1.body["memberid"];
  EXPECT_EQ(a.post("/api/RegisterStep2", {{"token", token}, {"POB", "ลำปาง"}}).status, 200);
  EXPECT_EQ(b.server().accounts().member(std::stoll(member))->birthplace, "ลำปาง");
  // Now the other way round: b issues a token for the registered member, and a has to accept it.
  const Answer again = b.verify(member, "phone-1", secret);
  EXPECT_EQ(a.post("/api/RegisterStep2", {{"token", again.body["Token"]}, {"POB", "ตาก"}}).status, 200);

  // Readings, notifications and clip lists follow from the date and the store alone.
  for (const char* path :
       {"/api/notification", "/api/AvailableClipList2", "/api/CheckStella", "/api/banner"}) {
    const json body = {{"token", token}, {"fid", 2}, {"DOB1", "1990-1-5"}, {"DOB2", "2024-2-10"}};
    const Answer fromA = a.post(path, body);
    const Answer fromB = b.post(path, body);
    EXPECT_EQ(fromA.status, 200) << path;
    if (std::string(path) == "/api/banner") continue;  // names each instance's own address
    EXPECT_EQ(fromA.raw, fromB.raw) << path;
  }

  // A registration that failed half-way on one is reused when retried on the other.
  const Answer phone2 = a.verify("0", "phone-2");
  // Step 1 without step 2 leaves the member half registered. The retry on b uses a new token but
  // the same device and secret, and must get the same id back.
  const std::string half =
      a.post("/api/RegisterStep1", registration(phone2.body["Token"], "phone-2")).body["memberid"];
  EXPECT_EQ(
      b.post("/api/RegisterStep1", registration(b.newToken("phone-2", phone2.body["Secret"]), "phone-2"))
          .body["memberid"],
      half);
  // One member for phone-1 and one for phone-2; the retry added none.
  EXPECT_EQ(a.server().accounts().memberCount(), 2);
}

TEST_F(SharedStoreTest, InstancesStartingTogetherOnANewDatabaseTakeTurnsAtTheSchema) {
  std::vector<std::thread> starts;
  std::atomic<int> opened{0};
  for (int i = 0; i < 4; ++i) {
    starts.emplace_back([&] {
      try {
        // The store is a temporary, closed again at the end of this statement. An exception
        // leaving a thread would end the process, so StoreError is turned into a test failure
        // here.
        if (openStore(store_.address())->schemaVersion() == kSchemaVersion) ++opened;
      } catch (const StoreError& e) {
        ADD_FAILURE() << e.what();
      }
    });
  }
  for (auto& t : starts) t.join();
  EXPECT_EQ(opened.load(), 4);
  // A single version row shows that the four starts did not each record the schema.
  EXPECT_EQ(store_.query("SELECT COUNT(*) FROM schema_version")[0][0], "1");
}

TEST_F(SharedStoreTest, ConcurrentRegistrationsOnTwoInstancesNeverShareAnId) {
  RunningServer a(store_.address(), clock_);
  RunningServer b(store_.address(), clock_);
  constexpr int kThreadsEach = 3;
  constexpr int kEach = 15;
  std::mutex mutex;
  std::vector<std::string> ids;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 2 * kThreadsEach; ++t) {
    threads.emplace_back([&, t] {
      // Odd threads use b and even ones a, so six threads make three on each instance.
      RunningServer& instance = t % 2 ? b : a;
      // Each thread has its own client, so the requests really overlap instead of sharing the
      // fixture's one connection.
      httplib::Client client("127.0.0.1", instance.port());
      for (int i = 0; i < kEach; ++i) {
        const std::string udid = "dev-" + std::to_string(t) + "-" + std::to_string(i);
        const auto v = client.Post("/api/VerifyAccount", json{{"MemberId", "0"}, {"UDID", udid}}.dump(),
                                   "application/json");
        if (!v || v->status != 200) {
          ++failures;
          continue;
        }
        const auto r =
            client.Post("/api/RegisterStep1", registration(json::parse(v->body)["Token"], udid).dump(),
                        "application/json");
        if (!r || r->status != 200) {
          ++failures;
          continue;
        }
        std::lock_guard<std::mutex> lock(mutex);
        ids.push_back(json::parse(r->body)["memberid"]);
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
  // A set drops duplicates, so equal sizes mean distinct ids. With no failures there are 2 * 3 *
  // 15 = 90 of them, the count the store must also report.
  EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), ids.size());
  EXPECT_EQ(a.server().accounts().memberCount(), 2 * kThreadsEach * kEach);
}

// A TCP relay between the service and PostgreSQL that a test can cut (every connection dropped),
// stall (nothing passes on the open ones) and restore. While cut or stalled, new connections are
// closed at once.
class Relay {
 public:
  // Binds to port 0 and reads the chosen port back with getsockname. The thread starts last,
  // because loop() uses the listening socket and the pipe from its first pass.
  explicit Relay(int targetPort) : target_(targetPort) {
    listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr = loopback(0);
    if (::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listen_, 64) != 0)
      throw std::runtime_error("relay listen");
    socklen_t size = sizeof addr;
    ::getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &size);
    port_ = ntohs(addr.sin_port);
    if (::pipe(wake_) != 0) throw std::runtime_error("pipe");
    thread_ = std::thread([this] { loop(); });
  }
  ~Relay() {
    setMode(Mode::Quit);
    // loop() polls the listening socket and the pipe, so they may be closed only once it has
    // ended.
    thread_.join();
    for (auto& [x, y] : pairs_) {
      ::close(x);
      ::close(y);
    }
    ::close(listen_);
    ::close(wake_[0]);
    ::close(wake_[1]);
  }
  int port() const { return port_; }
  void cut() { setMode(Mode::Cut); }
  void stall() { setMode(Mode::Stall); }
  void restore() { setMode(Mode::Pass); }

 private:
  // Pass forwards data, Cut closes the open pairs, Stall leaves them open but unread, and Quit
  // closes them and ends the thread.
  enum class Mode { Pass, Cut, Stall, Quit };

  static sockaddr_in loopback(int port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return addr;
  }

  // Returns once the relay's thread has taken the new mode on.
  void setMode(Mode mode) {
    // The byte in the pipe wakes loop() from a poll without time-out. loop() then needs this
    // mutex, which wait() releases, to take the mode on and signal back. Asking for the current
    // mode returns at once.
    std::unique_lock<std::mutex> lock(mutex_);
    wanted_ = mode;
    const char c = 1;
    (void)!::write(wake_[1], &c, 1);
    changed_.wait(lock, [&] { return current_ == mode; });
  }

  // Each pass takes on a new mode if there is one, waits for activity, then accepts a connection
  // or forwards data. The mutex covers only the mode change; no lock is held while polling or
  // forwarding.
  void loop() {
    for (;;) {
      Mode mode;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (current_ != wanted_) {
          current_ = wanted_;
          if (current_ == Mode::Cut || current_ == Mode::Quit) {
            for (auto& [x, y] : pairs_) {
              ::close(x);
              ::close(y);
            }
            pairs_.clear();
          }
          // Signalled after the pairs are closed, so when cut() returns the old connections are
          // already gone.
          changed_.notify_all();
        }
        mode = current_;
      }
      if (mode == Mode::Quit) return;
      // The first two entries are fixed and the pairs follow: pair k sits at 2 + 2k and 3 + 2k.
      std::vector<pollfd> fds{{wake_[0], POLLIN, 0}, {listen_, POLLIN, 0}};
      // When stalled the pairs are not polled, so bytes sent meanwhile wait in the socket buffers
      // and are forwarded after restore().
      if (mode == Mode::Pass) {
        for (auto& [x, y] : pairs_) {
          fds.push_back({x, POLLIN, 0});
          fds.push_back({y, POLLIN, 0});
        }
      }
      // An interrupted poll lands here too and simply starts another pass.
      if (::poll(fds.data(), fds.size(), -1) <= 0) continue;
      if (fds[0].revents) {
        char sink[16];
        (void)!::read(wake_[0], sink, sizeof sink);
      }
      // A new pair is appended at the end, so the positions the loop below works out from fds
      // still hold.
      if (fds[1].revents) accept(mode);
      for (std::size_t i = 2; i < fds.size(); ++i) {
        if (!fds[i].revents) continue;
        // Entry 5 gives (5 - 2) / 2 = 1, the second socket of pair 1. Which side it is decides the
        // direction of the copy.
        const std::size_t pair = (i - 2) / 2;
        if (pair >= pairs_.size()) break;
        const int from = fds[i].fd;
        const int to = pairs_[pair].first == from ? pairs_[pair].second : pairs_[pair].first;
        char buffer[16384];
        const ssize_t n = ::recv(from, buffer, sizeof buffer, 0);
        // Zero bytes means the peer closed. End of stream, an error or a short send drops both
        // sides, so neither is left talking to nobody. MSG_NOSIGNAL turns a write to a closed
        // socket into an error instead of a SIGPIPE that would kill the test.
        if (n <= 0 || ::send(to, buffer, static_cast<std::size_t>(n), MSG_NOSIGNAL) != n) {
          ::close(pairs_[pair].first);
          ::close(pairs_[pair].second);
          pairs_.erase(pairs_.begin() + static_cast<std::ptrdiff_t>(pair));
          break;  // the indexes moved; poll again
        }
      }
    }
  }

  void accept(Mode mode) {
    const int client = ::accept(listen_, nullptr, nullptr);
    if (client < 0) return;
    // Accepting and closing shows the client a dropped connection at once; left in the backlog, it
    // would look connected and wait.
    if (mode != Mode::Pass) {
      ::close(client);
      return;
    }
    const int server = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr = loopback(target_);
    if (::connect(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      ::close(server);
      ::close(client);
      return;
    }
    pairs_.emplace_back(client, server);
  }

  int target_;
  int listen_ = -1;
  int port_ = 0;
  // Read end, polled by loop(), then write end, used by setMode().
  int wake_[2] = {-1, -1};
  std::vector<std::pair<int, int>> pairs_;  // touched by the relay's thread only
  std::mutex mutex_;
  std::condition_variable changed_;
  // The mode asked for and the mode taken on, both guarded by mutex_. setMode() writes the first
  // and loop() the second; they differ only while a change is under way.
  Mode wanted_ = Mode::Pass;
  Mode current_ = Mode::Pass;
  std::thread thread_;
};

// Puts a Relay in front of the test's database. A server opened on relayed_ can lose its
// connection, while store_.address() still reaches the database directly.
class StoreFaultTest : public SharedStoreTest {
 protected:
  void SetUp() override {
    SharedStoreTest::SetUp();
    if (IsSkipped()) return;
    std::smatch m;
    const std::string& address = store_.address();
    ASSERT_TRUE(std::regex_search(address, m, std::regex("@127\\.0\\.0\\.1:([0-9]+)/"))) << address;
    relay_ = std::make_unique<Relay>(std::stoi(m[1]));
    relayed_ = m.prefix().str() + "@127.0.0.1:" + std::to_string(relay_->port()) + "/" + m.suffix().str();
  }

  StoreOptions quickOptions() const {
    StoreOptions o;
    o.connections = 2;
    // The whole of a request's store call, reconnecting included: short, but not so short that a
    // busy test machine misses it.
    o.timeout = std::chrono::milliseconds(1000);
    o.connectTimeout = std::chrono::milliseconds(1000);
    return o;
  }

  static void expectStoreError(const Answer& a, const std::string& error, const std::string& what) {
    EXPECT_EQ(a.status, 503) << what << ": " << a.raw;
    // Indexing a body that is not an object would fail inside the JSON library, so the helper
    // stops here. The assertion ends the helper only, and the calling test goes on.
    ASSERT_TRUE(a.body.is_object()) << what << ": " << a.raw;
    EXPECT_EQ(a.body["error"], error) << what;
    EXPECT_TRUE(a.body["detail"].is_string()) << what;
  }

  std::unique_ptr<Relay> relay_;
  std::string relayed_;
};

TEST_F(StoreFaultTest, TheDatabaseGoingAwayGivesClearErrorsAndTheServiceReconnects) {
  ServerConfig config;
  config.threads = 2;
  RunningServer srv(relayed_, clock_, config, quickOptions());
  const std::string token = srv.newToken("phone-1");
  ASSERT_EQ(srv.post("/api/RegisterStep1", registration(token, "phone-1")).status, 200);

  relay_->cut();
  // A token held in memory needs no store; one the store must confirm does.
  const json stella = {{"token", token}, {"DOB1", "1990-1-5"}, {"DOB2", "2024-2-10"}};
  EXPECT_EQ(srv.post("/api/CheckStella", stella).status, 200);
  json unknown = stella;
  // A token that was never issued cannot be in memory, so the service has to ask the store about
  // it.
  unknown["token"] = std::string(32, 'b');
  expectStoreError(srv.post("/api/CheckStella", unknown), "store unavailable", "unknown token while down");
  expectStoreError(srv.post("/api/VerifyAccount", {{"MemberId", "0"}, {"UDID", "phone-2"}}),
                   "store unavailable", "token while down");
  expectStoreError(srv.post("/api/RegisterStep2", {{"token", token}, {"POB", "ยะลา"}}), "store unavailable",
                   "write while down");

  relay_->restore();
  EXPECT_EQ(srv.post("/api/CheckStella", stella).status, 200);
  // The first call after restore() that needs the store; it has to reconnect within this one
  // request.
  const std::string second = srv.newToken("phone-2");
  EXPECT_EQ(srv.post("/api/RegisterStep1", registration(second, "phone-2", "สอง")).status, 200);
  EXPECT_EQ(srv.post("/api/RegisterStep2", {{"token", token}, {"POB", "ยะลา"}}).status, 200);
  // Nothing half-written: two whole members.
  EXPECT_EQ(srv.server().accounts().memberCount(), 2);
  // Goes around the relay and looks at the rows themselves: an empty name or birth would be a
  // member written in part.
  const auto rows = store_.query("SELECT COUNT(*) FROM members WHERE name = '' OR birth = ''");
  EXPECT_EQ(rows[0][0], "0");
}

TEST_F(StoreFaultTest, ASilentDatabaseTimesOutWithoutHoldingUpTheService) {
  ServerConfig config;
  config.threads = 2;
  RunningServer srv(relayed_, clock_, config, quickOptions());
  const std::string token = srv.newToken("phone-1");

  relay_->stall();
  // More requests than io threads and connections: each ends in a 503, the ones on a stalled
  // connection after the time-out.
  std::vector<std::thread> clients;
  std::atomic<int> busy{0};
  std::atomic<int> refused{0};
  for (int i = 0; i < 6; ++i) {
    clients.emplace_back([&, i] {
      httplib::Client client("127.0.0.1", srv.port());
      // Each request names a different device, so none waits merely because another holds the same
      // one.
      const json verify = {{"MemberId", "0"}, {"UDID", "stalled-" + std::to_string(i)}};
      const auto r = client.Post("/api/VerifyAccount", verify.dump(), "application/json");
      // Any other outcome is counted nowhere, so the sum below falls short of six and the test
      // fails.
      if (!r || r->status != 503) return;
      const json body = json::parse(r->body);
      if (body["error"] == "busy") ++busy;
      if (body["error"] == "store unavailable") ++refused;
    });
  }
  for (auto& c : clients) c.join();
  // Both errors may occur: a request that waits too long on a stalled connection or for a free
  // one, and one whose new connection the relay closes. At least one must have run into the
  // time-out.
  EXPECT_GE(busy.load(), 1);
  EXPECT_EQ(busy.load() + refused.load(), 6);
  // Paths that need no store are answered all along, and so are readings with a known token.
  EXPECT_EQ(srv.get("/promo").status, 200);
  EXPECT_EQ(srv.post("/api/notification", {{"token", token}}).status, 200);

  relay_->restore();
  EXPECT_EQ(srv.post("/api/VerifyAccount", {{"MemberId", "0"}, {"UDID", "x"}}).status, 200);
}

TEST_F(StoreFaultTest, ALockedTableTimesOutAndOtherRequestsGoOn) {
  ServerConfig config;
  config.threads = 2;
  // Uses the direct address, since here the database answers and only one table is held.
  RunningServer srv(store_.address(), clock_, config, quickOptions());
  const std::string token = srv.newToken("phone-1");

  PGconn* holder = PQconnectdb(store_.address().c_str());
  ASSERT_EQ(PQstatus(holder), CONNECTION_OK);
  // The open transaction keeps the lock until ROLLBACK. ACCESS EXCLUSIVE conflicts with every
  // other table lock, so even a plain SELECT on members waits. The address carries the search
  // path, so this is the members table of this test's schema.
  PQclear(PQexec(holder, "BEGIN; LOCK TABLE members IN ACCESS EXCLUSIVE MODE"));
  expectStoreError(srv.post("/api/RegisterStep1", registration(token, "phone-1")), "busy", "locked members");
  EXPECT_EQ(srv.post("/api/notification", {{"token", token}}).status, 200);
  PQclear(PQexec(holder, "ROLLBACK"));
  PQfinish(holder);

  EXPECT_EQ(srv.post("/api/RegisterStep1", registration(token, "phone-1")).status, 200);
  // One member, so the attempt that timed out left nothing behind.
  EXPECT_EQ(srv.server().accounts().memberCount(), 1);
}

TEST_F(StoreFaultTest, ADeviceRegisteringInOneSchemaHoldsUpNoneInAnother) {
  // Two deployments in two schemas of one database; here the registration waits long for a locked table.
  StoreOptions patient = quickOptions();
  // Long enough for this registration to be still waiting while the other schema is tried.
  patient.timeout = std::chrono::seconds(30);
  ServerConfig config;
  config.threads = 2;
  RunningServer here(store_.address(), clock_, config, patient);
  TempDir otherDir;
  TestStore other{otherDir};
  RunningServer elsewhere(other.address(), clock_, config, quickOptions());
  // The same device name in both schemas is the point: anything locked by device alone, across the
  // whole database, would make the second registration wait for the first.
  const std::string token = here.newToken("phone-1"), otherToken = elsewhere.newToken("phone-1");

  PGconn* holder = PQconnectdb(store_.address().c_str());
  ASSERT_EQ(PQstatus(holder), CONNECTION_OK);
  PQclear(PQexec(holder, "BEGIN; LOCK TABLE members IN ACCESS EXCLUSIVE MODE"));
  auto waiting = std::async(std::launch::async,
                            [&] { return here.post("/api/RegisterStep1", registration(token, "phone-1")); });
  // Until its statement waits on this schema's members, with the device taken.
  const std::string schema = std::regex_replace(store_.address(), std::regex(".*search_path%3D"), "");
  const std::string waiters =
      "SELECT count(*) FROM pg_locks l JOIN pg_class c ON c.oid = l.relation JOIN pg_namespace n ON "
      "n.oid = c.relnamespace WHERE NOT l.granted AND n.nspname = '" +
      schema + "'";
  // Polls until a lock in this schema is waited for. It also stops if the request has already
  // finished, as no waiter would appear then and the loop would never end. The holder can run the
  // query inside its own transaction.
  for (bool seen = false; !seen && waiting.wait_for(std::chrono::seconds(0)) != std::future_status::ready;) {
    PGresult* r = PQexec(holder, waiters.c_str());
    ASSERT_EQ(PQresultStatus(r), PGRES_TUPLES_OK) << PQerrorMessage(holder);
    seen = std::string(PQgetvalue(r, 0, 0)) != "0";
    PQclear(r);
  }
  // The same device in the other schema goes ahead at once, within its second.
  const Answer there = elsewhere.post("/api/RegisterStep1", registration(otherToken, "phone-1"));
  EXPECT_EQ(there.status, 200) << there.raw;
  PQclear(PQexec(holder, "ROLLBACK"));
  PQfinish(holder);
  // With the lock released the patient registration completes, which shows it was waiting and had
  // not failed.
  EXPECT_EQ(waiting.get().status, 200);
}

TEST_F(StoreFaultTest, ADatabaseThatRefusesWritesStillServesReadings) {
  // A role of this test's own, so that making it read-only touches no other test.
  const std::string schema = std::regex_replace(store_.address(), std::regex(".*search_path%3D"), "");
  // Roles belong to the whole PostgreSQL server, not to a schema, so the unique schema name goes
  // into the role's name.
  const std::string role = "ro_" + schema;
  store_.sql("DROP ROLE IF EXISTS " + role + "; CREATE ROLE " + role + " LOGIN; GRANT ALL ON SCHEMA " +
             schema + " TO " + role);
  // Relies on the address logging in as postgres without a password; the schema part is kept, so
  // the role works in the same tables.
  const std::string asRole = std::regex_replace(store_.address(), std::regex("postgres@"), role + "@");
  {
    ServerConfig config;
    config.threads = 2;
    StoreOptions options;  // no time-out wanted here
    options.connections = 2;
    RunningServer srv(asRole, clock_, config, options);
    const std::string token = srv.newToken("phone-1");
    ASSERT_EQ(srv.post("/api/RegisterStep1", registration(token, "phone-1")).status, 200);

    const auto setReadOnly = [&](bool on) {
      // A role's setting applies only to sessions started afterwards, so the role's open
      // connections are terminated and the service has to reconnect under the new one.
      store_.sql("ALTER ROLE " + role +
                 (on ? " SET default_transaction_read_only = on" : " RESET default_transaction_read_only") +
                 "; SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE usename = '" + role + "'");
    };
    setReadOnly(true);
    expectStoreError(srv.post("/api/RegisterStep2", {{"token", token}, {"POB", "ตรัง"}}), "read only",
                     "step 2");
    expectStoreError(srv.post("/api/VerifyAccount", {{"MemberId", "0"}, {"UDID", "x"}}), "read only",
                     "token");
    // The token is already known to the service and the reading writes nothing, so it is answered
    // while writes are refused.
    EXPECT_EQ(srv.post("/api/CheckNumberGrade", {{"token", token}, {"number", "0812345678"}}).status, 200);

    setReadOnly(false);
    EXPECT_EQ(srv.post("/api/RegisterStep2", {{"token", token}, {"POB", "ตรัง"}}).status, 200);
  }
  // PostgreSQL refuses to drop a role that still owns objects or holds privileges. DROP OWNED
  // removes both here: the tables the service created as this role, and the grant on the schema.
  store_.sql("DROP OWNED BY " + role + " CASCADE; DROP ROLE " + role);
}

}  // namespace
}  // namespace service::test
