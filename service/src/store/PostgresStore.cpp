#include "store/PostgresStore.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <future>
#include <initializer_list>
#include <optional>
#include <utility>

#include "common/Log.h"
#include "common/Sha256.h"
#include "store/Schema.h"

namespace service {
namespace {

using SteadyClock = std::chrono::steady_clock;

// Key of the advisory lock that serialises schema steps of instances starting at once.
constexpr const char* kMigrationLock = "71100001";
// Batches in flight on one connection: while they run, what comes queues up and goes as the next.
// Each statement is answered at its batch's Sync, so a batch's size is also its first statement's
// wait: many smaller batches in flight answer sooner than a few large ones (one key's writes on one
// connection: 256 at once had p99 14-17 ms as 16 x 32, 22 ms as 4 x 128), while a slow commit
// (an fsync) still lets the queue grow into batches of the full size.
constexpr int kMaxSegments = 16;
// Statements in one batch: one implicit transaction, committed at its Sync.
constexpr std::size_t kMaxBatch = 32;
// A connection that answers nothing for this long past the statement time-out is given up.
constexpr std::chrono::milliseconds kStallGrace{1000};

struct Prepared {
  const char* name;
  const char* sql;
};

enum Statement {
  kFindToken,
  kInsertToken,
  kSaveMember,
  kSetBirthplace,
  kPurgeTokens,
  kMember,
  kMemberCount,
  kSchemaVersionQuery,
  kStatementCount
};

// Each an implicit transaction of its own. Data-modifying parts of one statement share one snapshot
// and see each other only through RETURNING.
constexpr Prepared kStatements[kStatementCount] = {
    {"find_token", "SELECT member_id, expires_at, udid FROM tokens WHERE hash = $1::bytea"},
    // $1 hash, $2 claimed member, $3 udid, $4 secret, $5 now, $6 expiry, $7 others kept.
    {"insert_token",
     "WITH claim AS (SELECT id FROM members WHERE id = $2::bigint AND udid = $3::text AND secret = "
     "$4::bytea), "
     "old AS (DELETE FROM tokens WHERE hash IN (SELECT hash FROM tokens WHERE secret = $4::bytea "
     "ORDER BY issued_at DESC, hash DESC OFFSET $7::bigint) RETURNING hash), "
     "ins AS (INSERT INTO tokens (hash, member_id, udid, secret, issued_at, expires_at) "
     "VALUES ($1::bytea, (SELECT id FROM claim), $3::text, $4::bytea, $5::bigint, $6::bigint) RETURNING "
     "member_id) "
     "SELECT member_id, NULL::bytea FROM ins UNION ALL SELECT NULL::bigint, hash FROM old"},
    // $1 token, $2 name, $3 birth, $4 udid, $5 brand, $6 now. The device's unfinished member (one per
    // secret, by the unique index) is taken up again rather than a second one made.
    {"save_member",
     "WITH t AS (SELECT member_id, secret FROM tokens WHERE hash = $1::bytea), "
     "upd AS (UPDATE members SET name = $2::text, birth = $3::text, udid = $4::text, brand = $5::text, "
     "updated_at = $6::bigint WHERE id = (SELECT member_id FROM t) RETURNING id), "
     "ins AS (INSERT INTO members (name, birth, udid, brand, secret, created_at, updated_at) "
     "SELECT $2::text, $3::text, $4::text, $5::text, t.secret, $6::bigint, $6::bigint FROM t "
     "WHERE t.member_id IS NULL "
     "ON CONFLICT (secret) WHERE birthplace IS NULL DO UPDATE SET name = EXCLUDED.name, "
     "birth = EXCLUDED.birth, udid = EXCLUDED.udid, brand = EXCLUDED.brand, updated_at = EXCLUDED.updated_at "
     "RETURNING id), "
     "bind AS (UPDATE tokens SET member_id = (SELECT id FROM ins) WHERE hash = $1::bytea "
     "AND EXISTS (SELECT 1 FROM ins)) "
     "SELECT id FROM upd UNION ALL SELECT id FROM ins"},
    {"set_birthplace",
     "UPDATE members SET birthplace = $2::text, updated_at = $3::bigint "
     "WHERE id = (SELECT member_id FROM tokens WHERE hash = $1::bytea) RETURNING birth"},
    {"purge_tokens",
     "DELETE FROM tokens WHERE hash IN (SELECT hash FROM tokens WHERE expires_at <= $1::bigint LIMIT "
     "$2::bigint)"},
    {"member", "SELECT name, birth, udid, brand, birthplace FROM members WHERE id = $1::bigint"},
    {"member_count", "SELECT COUNT(*) FROM members"},
    {"schema_version", "SELECT version FROM schema_version"},
};

StoreError::Kind kindOfState(const char* sqlstate) {
  const std::string_view s = sqlstate ? sqlstate : "";
  if (s == "25006" || s == "53100") return StoreError::Kind::ReadOnly;  // read-only transaction, disk full
  if (s == "57014" || s == "55P03" || s == "40001" || s == "40P01" || s.rfind("53", 0) == 0)
    return StoreError::Kind::Busy;  // time-out, lock wait, serialization, out of resources
  if (s.rfind("08", 0) == 0 || s == "57P01" || s == "57P02" || s == "57P03")
    return StoreError::Kind::Unavailable;  // connection faults, the server shutting down
  return StoreError::Kind::Failed;
}

std::string hexParam(const TokenDigest& d) {
  return "\\x" + toHex(d);
}

std::optional<std::string> text(std::string_view v) {
  return std::string(v);
}

// Text parameters end at a NUL (the server refuses such text before it comes here).
bool holdsNul(std::initializer_list<std::string_view> texts) {
  for (std::string_view t : texts)
    if (t.find('\0') != std::string_view::npos) return true;
  return false;
}

const StoreError kNulText(StoreError::Kind::Failed, "text with a NUL character");

std::optional<std::string> number(std::int64_t v) {
  return std::to_string(v);
}

// A digest as a connection key (never 0, which means any connection).
std::size_t keyOf(const TokenDigest& d) {
  std::size_t k = 0;
  std::memcpy(&k, d.data(), sizeof k);
  return k | 1;
}

std::int64_t toInt(const char* value) {
  std::int64_t v = 0;
  std::from_chars(value, value + std::strlen(value), v);
  return v;
}

// A bytea in text form ("\x0a1b...") as a digest.
bool toDigest(const char* value, TokenDigest& out) {
  const std::string_view s(value);
  if (s.size() != 2 + 2 * out.size() || s.substr(0, 2) != "\\x") return false;
  for (std::size_t i = 0; i < out.size(); ++i) {
    unsigned byte = 0;
    const auto [end, ec] = std::from_chars(s.data() + 2 + 2 * i, s.data() + 4 + 2 * i, byte, 16);
    if (ec != std::errc() || end != s.data() + 4 + 2 * i) return false;
    out[i] = static_cast<std::uint8_t>(byte);
  }
  return true;
}

// Notices and errors the server sends outside any statement (a FATAL before it closes the session):
// prefixed and limited like the service's other lines. `doomed`, when given, hears of a FATAL.
void receiveNotice(void* doomed, const PGresult* r) {
  const char* severity = PQresultErrorField(r, PG_DIAG_SEVERITY_NONLOCALIZED);
  const std::string_view level = severity ? severity : "";
  if (doomed && (level == "FATAL" || level == "PANIC")) *static_cast<bool*>(doomed) = true;
  serviceLog().write(std::string("postgresql ") + std::string(level),
                     "postgresql: " + oneLine(PQresultErrorMessage(r)));
}

// Our connection settings first; those in the address override them.
PGconn* startConnection(const std::string& address, const StoreOptions& options, bool blocking,
                        bool* doomed = nullptr) {
  const std::string connectTimeout =
      std::to_string(std::max<long>(1, static_cast<long>(options.connectTimeout.count() / 1000)));
  const std::string userTimeout = std::to_string(options.timeout.count());
  const char* keys[] = {"connect_timeout",     "keepalives",       "keepalives_idle",
                        "keepalives_interval", "keepalives_count", "tcp_user_timeout",
                        "application_name",    "dbname",           nullptr};
  const char* values[] = {
      connectTimeout.c_str(), "1",    "10", "3", "3", userTimeout.c_str(), "soravahoro-service",
      address.c_str(),        nullptr};
  PGconn* pg = blocking ? PQconnectdbParams(keys, values, 1) : PQconnectStartParams(keys, values, 1);
  if (pg) PQsetNoticeReceiver(pg, receiveNotice, doomed);
  return pg;
}

std::string connectionError(PGconn* pg) {
  return pg ? oneLine(PQerrorMessage(pg)) : "out of memory";
}

StoreError resultError(const PGresult* r, PGconn* pg, const char* what) {
  const bool lost = PQstatus(pg) != CONNECTION_OK;
  const auto kind =
      lost ? StoreError::Kind::Unavailable : kindOfState(PQresultErrorField(r, PG_DIAG_SQLSTATE));
  return StoreError(kind, std::string(what) + ": " + oneLine(PQresultErrorMessage(r)));
}

bool succeeded(const PGresult* r) {
  const auto status = PQresultStatus(r);
  return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

}  // namespace

struct PostgresStore::Query {
  int statement = 0;
  std::vector<std::optional<std::string>> params;
  bool read = false;   // changes nothing: may run again on a fresh connection
  bool alone = false;  // runs in a batch of its own (its batch failed: each gets its own outcome)
  // Writes of one key (a token, a device's secret) go through one connection, in order: they never
  // wait for each other's row locks across connections, and they batch together. 0: any connection.
  std::size_t key = 0;
  bool unprepared = false;  // its statement's preparation failed before it: it did not run
  int attempts = 0;
  std::shared_ptr<PendingCall> call;
  // Turns the rows into the call's answer; throws StoreError for rows it cannot read.
  std::function<void(const PGresult*)> answer;
};

// One libpq connection, driven by the driver thread only.
class PostgresStore::Connection {
 public:
  enum class State { Down, Connecting, SettingUp, Ready };
  struct Expected {
    enum class Kind { Setup, Prepare, Execute, Sync } kind;
    int statement = 0;
    std::unique_ptr<Query> query;
    PGresult* result = nullptr;
  };

  ~Connection() { close(); }
  void close() {
    for (auto& e : expected)
      if (e.result) PQclear(e.result);
    expected.clear();
    for (auto& [query, result] : batch)
      if (result) PQclear(result);
    batch.clear();
    batchError.reset();
    batches = 0;
    if (pg) PQfinish(pg);  // non-blocking: never waits for the server
    pg = nullptr;
    state = State::Down;
    doomed = false;
    prepared = {};
    inFlight = 0;
    flushPending = false;
  }

  State state = State::Down;
  PGconn* pg = nullptr;
  PostgresPollingStatusType polling = PGRES_POLLING_WRITING;
  SteadyClock::time_point connectBy;
  std::array<bool, kStatementCount> prepared{};
  std::deque<Expected> expected;
  int inFlight = 0;  // queries among `expected`
  int batches = 0;   // batches sent whose Sync has not come back
  // The oldest batch's statements that have answered, with their rows: answered to their callers
  // only at its Sync, when the implicit transaction has committed.
  std::vector<std::pair<std::unique_ptr<Query>, PGresult*>> batch;
  std::optional<StoreError> batchError;    // the first failure in the oldest batch
  std::deque<std::unique_ptr<Query>> own;  // keyed writes waiting for this connection
  SteadyClock::time_point waitingSince;    // the last answer, or when it last went from idle to busy
  bool flushPending = false;
  bool doomed = false;                   // the server said it closes the session
  std::optional<StoreError> abortCause;  // why the rest of the pipeline up to its sync was skipped
  // Why a statement's last preparation failed: statements sent after it without their own get this.
  std::array<std::optional<StoreError>, kStatementCount> prepareError;
  SteadyClock::time_point retryAfter;  // no second connection made before this after a failure
};

PostgresStore::PostgresStore(std::string address, StoreOptions options)
    : Store(options.timeout), address_(std::move(address)), options_(options) {
  if (options_.connections < 1) options_.connections = 1;
  migrate();
  wake_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wake_ < 0) throw StoreError(StoreError::Kind::Failed, "eventfd failed");
  for (int i = 0; i < options_.connections; ++i) connections_.push_back(std::make_unique<Connection>());
  driver_ = std::thread([this] { driverLoop(); });
}

PostgresStore::~PostgresStore() {
  shutdown();
  driver_.join();
  ::close(wake_);
}

void PostgresStore::shutdown() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) return;
    stopping_ = true;
  }
  stopCalls();
  const std::uint64_t one = 1;
  (void)!::write(wake_, &one, sizeof one);
}

void PostgresStore::migrate() {
  PGconn* pg = startConnection(address_, options_, true);
  if (!pg || PQstatus(pg) != CONNECTION_OK) {
    const std::string why = connectionError(pg);
    PQfinish(pg);
    throw StoreError(StoreError::Kind::Unavailable, "cannot connect to PostgreSQL: " + why);
  }
  const auto run = [&](const std::string& sql) {
    PGresult* r = PQexec(pg, sql.c_str());
    if (!r || !succeeded(r)) {
      const StoreError error =
          r ? resultError(r, pg, "schema")
            : StoreError(StoreError::Kind::Unavailable, "schema: " + connectionError(pg));
      PQclear(r);
      throw error;
    }
    return std::unique_ptr<PGresult, decltype(&PQclear)>(r, &PQclear);
  };
  try {
    run("SET statement_timeout = " + std::to_string(options_.timeout.count()) +
        "; SET lock_timeout = " + std::to_string(options_.timeout.count()));
    // Up to date: nothing to write (the database may be a read-only one).
    const auto exists = run("SELECT to_regclass('schema_version') IS NOT NULL");
    bool current = false;
    if (std::string_view(PQgetvalue(exists.get(), 0, 0)) == "t") {
      const auto version = run("SELECT version FROM schema_version");
      current = PQntuples(version.get()) == 1 && toInt(PQgetvalue(version.get(), 0, 0)) == kSchemaVersion;
    }
    if (!current) {
      run("BEGIN");
      run(std::string("SELECT pg_advisory_xact_lock(") + kMigrationLock + ")");
      run("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
      const auto version = run("SELECT version FROM schema_version");
      int from = 0;
      if (PQntuples(version.get()) == 0) {
        run("INSERT INTO schema_version (version) VALUES (0)");
      } else {
        from = static_cast<int>(toInt(PQgetvalue(version.get(), 0, 0)));
      }
      if (from > kSchemaVersion) {
        throw StoreError(StoreError::Kind::Failed, "database schema " + std::to_string(from) +
                                                       " is newer than this service (" +
                                                       std::to_string(kSchemaVersion) + ")");
      }
      for (int v = from; v < kSchemaVersion; ++v) run(kSchemaSteps[v].postgresql);
      // Our own constant, not input.
      run("UPDATE schema_version SET version = " + std::to_string(kSchemaVersion));
      run("COMMIT");
    }
  } catch (...) {
    PQfinish(pg);  // rolls back what was begun
    throw;
  }
  PQfinish(pg);
}

template <class T, class Read>
void PostgresStore::submit(int statement, std::vector<std::optional<std::string>> params, bool read,
                           Deadline deadline, Done<T> done, Read readAnswer, std::size_t key) {
  auto call = track(deadline, std::move(done));
  auto query = std::make_unique<Query>();
  query->statement = statement;
  query->key = key;
  query->params = std::move(params);
  query->read = read;
  query->call = call;
  query->answer = [call, readAnswer = std::move(readAnswer)](const PGresult* r) {
    call->succeed(readAnswer(r));
  };
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) return;  // already failed by shutdown()
    incoming_.push_back(std::move(query));
  }
  const std::uint64_t one = 1;
  (void)!::write(wake_, &one, sizeof one);
}

void PostgresStore::driverLoop() {
  std::vector<pollfd> fds;
  std::vector<Connection*> polled;
  for (;;) {
    { std::lock_guard<std::mutex> hold(holdMutex_); }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stopping_) break;
      for (auto& q : incoming_) {
        if (q->key) {
          connections_[q->key % connections_.size()]->own.push_back(std::move(q));
        } else {
          queued_.push_back(std::move(q));
        }
      }
      incoming_.clear();
    }
    // Calls past their deadline have heard `busy` from the watch: they are not sent.
    const auto answered = [](const std::unique_ptr<Query>& q) { return q->call->answered(); };
    std::erase_if(queued_, answered);
    for (auto& c : connections_) std::erase_if(c->own, answered);
    dispatch();
    for (auto& c : connections_)
      if (c->flushPending) flush(*c);

    const auto now = SteadyClock::now();
    auto wakeAt = now + std::chrono::seconds(1);
    fds.assign(1, pollfd{wake_, POLLIN, 0});
    polled.assign(1, nullptr);
    const auto stallLimit = options_.timeout + kStallGrace;
    for (auto& c : connections_) {
      if (c->state == Connection::State::Down) continue;
      short events = POLLIN;
      if (c->state == Connection::State::Connecting) {
        events = c->polling == PGRES_POLLING_WRITING ? POLLOUT : POLLIN;
        wakeAt = std::min(wakeAt, c->connectBy);
      } else {
        if (c->flushPending) events |= POLLOUT;
        if (!c->expected.empty()) wakeAt = std::min(wakeAt, c->waitingSince + stallLimit);
      }
      fds.push_back(pollfd{PQsocket(c->pg), events, 0});
      polled.push_back(c.get());
    }
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(wakeAt - now).count() + 1;
    const int ready = ::poll(fds.data(), fds.size(), static_cast<int>(std::max<long long>(0, wait)));
    if (ready < 0 && errno != EINTR) {
      serviceLog().write("postgresql poll", std::string("postgresql: poll failed: ") + std::strerror(errno));
    }
    if (fds[0].revents) {
      std::uint64_t count = 0;
      (void)!::read(wake_, &count, sizeof count);
    }
    for (std::size_t i = 1; i < fds.size(); ++i) {
      Connection& c = *polled[i];
      if (!fds[i].revents || !c.pg) continue;
      if (c.state == Connection::State::Connecting) {
        advanceConnect(c);
        continue;
      }
      if (fds[i].revents & POLLOUT) flush(c);
      if (c.pg && (fds[i].revents & (POLLIN | POLLHUP | POLLERR))) readInput(c);
    }
    const auto after = SteadyClock::now();
    for (auto& c : connections_) {
      if (c->state == Connection::State::Connecting && after >= c->connectBy) {
        connectFailed(*c, "no answer from the server in time");
      } else if (c->state != Connection::State::Down && !c->expected.empty() &&
                 after >= c->waitingSince + stallLimit) {
        serviceLog().write("postgresql stalled", "postgresql: a connection stopped answering; dropped");
        lose(*c, StoreError(StoreError::Kind::Busy, "no answer from PostgreSQL in time"), Retry::None);
      }
    }
  }
  for (auto& c : connections_) c->close();
}

void PostgresStore::dispatch() {
  const auto now = SteadyClock::now();
  bool anyUp = false, making = false;
  for (auto& c : connections_) {
    anyUp = anyUp || c->state == Connection::State::Ready;
    making = making || c->state == Connection::State::Connecting || c->state == Connection::State::SettingUp;
  }
  // Made on demand: a connection with writes of its own waiting, or one more for the shared queue when
  // none is up or every one is busy (one at a time). One that just failed waits a second, unless none is up.
  bool busy = !queued_.empty();
  for (auto& c : connections_)
    if (c->state == Connection::State::Ready && c->batches == 0) busy = false;
  bool started = making;
  for (auto& c : connections_) {
    if (c->state != Connection::State::Down || (now < c->retryAfter && anyUp)) continue;
    if (!c->own.empty() || (busy && !started)) {
      started = true;
      startConnect(*c);
    }
  }
  // Each connection with room takes a batch: its own writes first, then the shared queue.
  for (bool progress = true; progress;) {
    progress = false;
    for (auto& c : connections_) {
      if (c->state != Connection::State::Ready || c->batches >= kMaxSegments) continue;
      if (c->own.empty() && queued_.empty()) continue;
      if (c->expected.empty() && !alive(*c)) continue;
      std::vector<std::unique_ptr<Query>> batch;
      const auto take = [&](std::deque<std::unique_ptr<Query>>& from) {
        while (!from.empty() && batch.size() < kMaxBatch) {
          const bool alone = from.front()->alone;
          if (alone && !batch.empty()) return;
          batch.push_back(std::move(from.front()));
          from.pop_front();
          if (alone) return;
        }
      };
      // What has queued up goes together: one transaction, one commit (a group commit).
      take(c->own);
      if (batch.empty() || !batch.front()->alone) take(queued_);
      if (batch.empty()) continue;
      send(*c, std::move(batch));
      progress = true;
    }
  }
}

bool PostgresStore::alive(Connection& c) {
  // An idle connection the server has closed (a restart, a terminated session) is found out before a
  // statement goes on it, not after, when a write could no longer be run again safely.
  if (PQconsumeInput(c.pg) && PQstatus(c.pg) == CONNECTION_OK && !c.doomed) return true;
  lose(c, StoreError(StoreError::Kind::Unavailable, "PostgreSQL: " + connectionError(c.pg)), Retry::Reads);
  return false;
}

void PostgresStore::startConnect(Connection& c) {
  c.close();
  c.pg = startConnection(address_, options_, false, &c.doomed);
  if (!c.pg || PQstatus(c.pg) == CONNECTION_BAD) {
    connectFailed(c, connectionError(c.pg));
    return;
  }
  c.state = Connection::State::Connecting;
  c.polling = PGRES_POLLING_WRITING;
  c.connectBy = SteadyClock::now() + options_.connectTimeout;
}

void PostgresStore::advanceConnect(Connection& c) {
  c.polling = PQconnectPoll(c.pg);
  if (c.polling == PGRES_POLLING_FAILED) return connectFailed(c, connectionError(c.pg));
  if (c.polling != PGRES_POLLING_OK) return;
  if (PQsetnonblocking(c.pg, 1) != 0 || PQenterPipelineMode(c.pg) != 1) {
    return connectFailed(c, connectionError(c.pg));
  }
  // The session's own time-outs: a statement or a lock wait past them ends in an error.
  const std::string timeout = std::to_string(options_.timeout.count());
  const char* values[] = {timeout.c_str()};
  if (!PQsendQueryParams(
          c.pg,
          "SELECT set_config('statement_timeout', $1, false), set_config('lock_timeout', $1, false), "
          "set_config('idle_in_transaction_session_timeout', '60000', false)",
          1, nullptr, values, nullptr, nullptr, 0) ||
      !PQpipelineSync(c.pg)) {
    return connectFailed(c, connectionError(c.pg));
  }
  c.expected.push_back({Connection::Expected::Kind::Setup, 0, nullptr, nullptr});
  c.expected.push_back({Connection::Expected::Kind::Sync, 0, nullptr, nullptr});
  c.state = Connection::State::SettingUp;
  c.waitingSince = SteadyClock::now();
  c.flushPending = true;
}

void PostgresStore::send(Connection& c, std::vector<std::unique_ptr<Query>> batch) {
  using Kind = Connection::Expected::Kind;
  const std::size_t before = c.expected.size();
  bool sent = true;
  for (auto& query : batch) {
    const int s = query->statement;
    const Prepared& statement = kStatements[s];
    if (!c.prepared[s]) {
      sent = PQsendPrepare(c.pg, statement.name, statement.sql, 0, nullptr) == 1;
      if (!sent) break;
      c.prepared[s] = true;
      c.prepareError[s].reset();
      c.expected.push_back({Kind::Prepare, s, nullptr, nullptr});
    }
    std::vector<const char*> values;
    for (const auto& p : query->params) values.push_back(p ? p->c_str() : nullptr);
    sent = PQsendQueryPrepared(c.pg, statement.name, static_cast<int>(values.size()), values.data(), nullptr,
                               nullptr, 0) == 1;
    if (!sent) break;
    c.expected.push_back({Kind::Execute, s, std::move(query), nullptr});
  }
  sent = sent && PQpipelineSync(c.pg) == 1;
  if (!sent) {
    // Without its Sync nothing of the batch committed: all of it may go again, on another connection.
    std::vector<std::unique_ptr<Query>> again;
    for (std::size_t i = before; i < c.expected.size(); ++i)
      if (c.expected[i].query) again.push_back(std::move(c.expected[i].query));
    c.expected.resize(before);
    for (auto& query : batch)
      if (query) again.push_back(std::move(query));
    for (auto it = again.rbegin(); it != again.rend(); ++it) queued_.push_front(std::move(*it));
    return lose(c, StoreError(StoreError::Kind::Unavailable, "send: " + connectionError(c.pg)), Retry::Reads);
  }
  if (c.expected.empty() || before == 0) c.waitingSince = SteadyClock::now();
  c.expected.push_back({Kind::Sync, 0, nullptr, nullptr});
  c.inFlight += static_cast<int>(batch.size());
  ++c.batches;
  c.flushPending = true;
}

void PostgresStore::endBatch(Connection& c) {
  auto batch = std::move(c.batch);
  c.batch.clear();
  const auto error = std::exchange(c.batchError, std::nullopt);
  --c.batches;
  if (!error) {
    ++commits_;
    for (auto& [query, result] : batch) {
      try {
        query->answer(result);
      } catch (...) {
        query->call->fail(std::current_exception());
      }
      PQclear(result);
    }
    return;
  }
  for (auto& entry : batch)
    if (entry.second) PQclear(entry.second);
  if (batch.size() == 1) {
    Query& q = *batch.front().first;
    if (!q.unprepared || q.attempts >= 2) {
      q.call->fail(std::make_exception_ptr(*error));
      return;
    }
    // Goes again, prepared this time.
    ++q.attempts;
    q.unprepared = false;
    queued_.push_front(std::move(batch.front().first));
    return;
  }
  // The whole batch was rolled back for one statement's failure: each goes again on its own, so that
  // only the failing one hears of it.
  for (auto it = batch.rbegin(); it != batch.rend(); ++it) {
    it->first->alone = true;
    queued_.push_front(std::move(it->first));
  }
}

void PostgresStore::flush(Connection& c) {
  const int left = PQflush(c.pg);
  if (left < 0)
    return lose(c, StoreError(StoreError::Kind::Unavailable, "send: " + connectionError(c.pg)), Retry::Reads);
  c.flushPending = left > 0;
}

void PostgresStore::readInput(Connection& c) {
  const bool read = PQconsumeInput(c.pg) == 1;
  // What arrived before the connection broke (the server's reason, say) is taken first.
  const bool broken = !read || PQstatus(c.pg) == CONNECTION_BAD;
  takeResults(c, broken);
  if (c.pg && broken) {
    lose(c, StoreError(StoreError::Kind::Unavailable, "PostgreSQL: " + connectionError(c.pg)), Retry::Reads);
  }
}

void PostgresStore::takeResults(Connection& c, bool broken) {
  using Kind = Connection::Expected::Kind;
  int nulls = 0;
  // On a broken connection PQgetResult cannot wait: it hands over what arrived, then the error.
  while (c.pg && !c.expected.empty() && (broken || !PQisBusy(c.pg))) {
    PGresult* r = PQgetResult(c.pg);
    auto& e = c.expected.front();
    if (!r) {
      // The end of one command's results.
      if (e.kind == Kind::Sync || !e.result) {
        if (++nulls > 1) break;
        continue;
      }
      nulls = 0;
      Connection::Expected item = std::move(e);
      c.expected.pop_front();
      PGresult* result = std::exchange(item.result, nullptr);
      if (const char* ended = PQresultErrorField(result, PG_DIAG_SQLSTATE);
          ended && std::string_view(ended).rfind("57P", 0) == 0) {
        // The server ended the session (shut down, restarted, terminated it) instead of running this
        // statement or any after it: they go again on a fresh connection, writes too.
        const StoreError why = resultError(result, c.pg, "PostgreSQL");
        PQclear(result);
        if (item.query) c.expected.push_front(std::move(item));
        return lose(c, why, Retry::All);
      }
      switch (item.kind) {
        case Kind::Setup:
          if (!succeeded(result)) {
            const std::string why = oneLine(PQresultErrorMessage(result));
            PQclear(result);
            return connectFailed(c, why);
          }
          c.state = Connection::State::Ready;
          PQclear(result);
          break;
        case Kind::Prepare:
          if (!succeeded(result)) {
            c.prepared[item.statement] = false;
            c.abortCause.emplace(resultError(result, c.pg, kStatements[item.statement].name));
            c.prepareError[item.statement] = c.abortCause;
          }
          PQclear(result);
          break;
        case Kind::Execute: {
          --c.inFlight;
          if (succeeded(result)) {
            c.batch.emplace_back(std::move(item.query), result);
            break;
          }
          if (!c.batchError) {
            const int s = item.query->statement;
            const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
            if (PQresultStatus(result) == PGRES_PIPELINE_ABORTED && c.abortCause) {
              c.batchError = c.abortCause;
            } else if (state && std::string_view(state) == "26000" && c.prepareError[s]) {
              // Sent while its preparation was under way, which then failed: it did not run.
              c.batchError = c.prepareError[s];
              item.query->unprepared = true;
            } else {
              c.batchError = resultError(result, c.pg, kStatements[s].name);
            }
          }
          PQclear(result);
          c.batch.emplace_back(std::move(item.query), nullptr);
          break;
        }
        case Kind::Sync:
          PQclear(result);
          break;
      }
      if (c.inFlight == 0) c.waitingSince = SteadyClock::now();
      continue;
    }
    nulls = 0;
    c.waitingSince = SteadyClock::now();
    if (e.kind == Kind::Sync) {
      const auto status = PQresultStatus(r);
      if (status == PGRES_PIPELINE_SYNC) {
        PQclear(r);
        c.expected.pop_front();
        c.abortCause.reset();
        // Setup's Sync ends no batch of queries.
        if (c.batches > 0 && (c.batch.size() > 0 || c.batchError)) endBatch(c);
        continue;
      }
      // The commit at the Sync failed: the batch did not hold.
      if (!c.batchError) c.batchError = resultError(r, c.pg, "commit");
      PQclear(r);
      continue;
    }
    if (!e.result) {
      e.result = r;
    } else {
      PQclear(r);  // one result per command is all we ask for
    }
  }
}

void PostgresStore::lose(Connection& c, const StoreError& why, Retry retry) {
  const bool wasUp = c.state == Connection::State::Ready;
  // In the order they were sent: those that answered (their batch not yet committed), then the rest.
  std::vector<std::unique_ptr<Query>> lost;
  for (auto& entry : c.batch) lost.push_back(std::move(entry.first));
  for (auto& e : c.expected)
    if (e.query) lost.push_back(std::move(e.query));
  const auto error = std::make_exception_ptr(why);
  // Statements the server did not run may meet another connection it closed at the same time.
  const int tries = retry == Retry::All ? static_cast<int>(connections_.size()) : 1;
  for (auto it = lost.rbegin(); it != lost.rend(); ++it) {
    Query& q = **it;
    if (q.call->answered()) continue;
    const bool again = retry == Retry::All || (retry == Retry::Reads && q.read);
    if (again && q.attempts < tries) {
      ++q.attempts;
      queued_.push_front(std::move(*it));
    } else {
      q.call->fail(error);
    }
  }
  if (wasUp) serviceLog().write("postgresql lost", std::string("postgresql: connection lost: ") + why.what());
  if (!wasUp && c.state != Connection::State::Down) {
    c.close();
    return connectFailed(c, why.what());
  }
  c.close();
}

void PostgresStore::connectFailed(Connection& c, const std::string& why) {
  c.close();
  c.retryAfter = SteadyClock::now() + std::chrono::seconds(1);
  serviceLog().write("postgresql connect", "postgresql: cannot connect: " + why);
  // Its own writes go to whichever connection is up.
  for (auto& q : c.own) queued_.push_back(std::move(q));
  c.own.clear();
  for (auto& other : connections_) {
    if (other->state != Connection::State::Down) return;  // the others take the queue
  }
  failQueued(StoreError(StoreError::Kind::Unavailable, "cannot connect to PostgreSQL: " + why));
}

void PostgresStore::failQueued(const StoreError& why) {
  const auto error = std::make_exception_ptr(why);
  for (auto& q : queued_) q->call->fail(error);
  queued_.clear();
  for (auto& c : connections_) {
    for (auto& q : c->own) q->call->fail(error);
    c->own.clear();
  }
}

int PostgresStore::schemaVersion() {
  auto promise = std::make_shared<std::promise<std::int64_t>>();
  auto result = promise->get_future();
  submit<std::int64_t>(
      kSchemaVersionQuery, {}, true, deadlineFromNow(),
      [promise](std::int64_t v, std::exception_ptr e) {
        if (e) {
          promise->set_exception(e);
        } else {
          promise->set_value(v);
        }
      },
      [](const PGresult* r) -> std::int64_t { return PQntuples(r) ? toInt(PQgetvalue(r, 0, 0)) : 0; });
  return static_cast<int>(result.get());
}

void PostgresStore::findToken(const TokenDigest& hash, Deadline deadline,
                              Done<std::optional<TokenRecord>> done) {
  submit<std::optional<TokenRecord>>(kFindToken, {hexParam(hash)}, true, deadline, std::move(done),
                                     [](const PGresult* r) -> std::optional<TokenRecord> {
                                       if (PQntuples(r) != 1) return std::nullopt;
                                       TokenRecord t;
                                       if (!PQgetisnull(r, 0, 0)) t.memberId = toInt(PQgetvalue(r, 0, 0));
                                       t.expiresAt = toInt(PQgetvalue(r, 0, 1));
                                       t.udid = PQgetvalue(r, 0, 2);
                                       return t;
                                     });
}

void PostgresStore::insertToken(NewToken token, Deadline deadline, Done<IssuedToken> done) {
  if (holdsNul({token.udid})) {
    track(deadline, std::move(done))->fail(std::make_exception_ptr(kNulText));
    return;
  }
  // By the device: its tokens beyond its share go in order.
  const std::size_t secretKey = keyOf(token.secret);
  std::vector<std::optional<std::string>> params{
      hexParam(token.hash),
      token.claimedMember ? number(*token.claimedMember) : std::nullopt,
      text(token.udid),
      hexParam(token.secret),
      number(token.now),
      number(token.expiresAt),
      number(std::max(0, token.keepOthers))};
  submit<IssuedToken>(
      kInsertToken, std::move(params), false, deadline, std::move(done),
      [](const PGresult* r) {
        IssuedToken out;
        for (int i = 0; i < PQntuples(r); ++i) {
          if (!PQgetisnull(r, i, 0)) out.memberId = toInt(PQgetvalue(r, i, 0));
          TokenDigest hash{};
          if (!PQgetisnull(r, i, 1) && toDigest(PQgetvalue(r, i, 1), hash)) out.revoked.push_back(hash);
        }
        return out;
      },
      secretKey);
}

void PostgresStore::saveMember(const TokenDigest& token, MemberRecord record, std::int64_t now,
                               Deadline deadline, Done<std::int64_t> done) {
  if (holdsNul({record.name, record.birth, record.udid, record.brand})) {
    track(deadline, std::move(done))->fail(std::make_exception_ptr(kNulText));
    return;
  }
  std::vector<std::optional<std::string>> params{hexParam(token),   text(record.name),  text(record.birth),
                                                 text(record.udid), text(record.brand), number(now)};
  submit<std::int64_t>(
      kSaveMember, std::move(params), false, deadline, std::move(done),
      [](const PGresult* r) -> std::int64_t { return PQntuples(r) ? toInt(PQgetvalue(r, 0, 0)) : 0; },
      keyOf(token));
}

void PostgresStore::setBirthplace(const TokenDigest& token, std::string birthplace, std::int64_t now,
                                  Deadline deadline, Done<std::optional<std::string>> done) {
  if (holdsNul({birthplace})) {
    track(deadline, std::move(done))->fail(std::make_exception_ptr(kNulText));
    return;
  }
  std::vector<std::optional<std::string>> params{hexParam(token), text(birthplace), number(now)};
  submit<std::optional<std::string>>(
      kSetBirthplace, std::move(params), false, deadline, std::move(done),
      [](const PGresult* r) -> std::optional<std::string> {
        if (PQntuples(r) != 1) return std::nullopt;
        return std::string(PQgetvalue(r, 0, 0));
      },
      keyOf(token));
}

void PostgresStore::purgeTokens(std::int64_t now, int limit, Deadline deadline, Done<std::int64_t> done) {
  submit<std::int64_t>(
      kPurgeTokens, {number(now), number(limit)}, false, deadline, std::move(done),
      [](const PGresult* r) -> std::int64_t { return toInt(PQcmdTuples(const_cast<PGresult*>(r))); });
}

void PostgresStore::member(std::int64_t memberId, Deadline deadline, Done<std::optional<MemberRecord>> done) {
  submit<std::optional<MemberRecord>>(kMember, {number(memberId)}, true, deadline, std::move(done),
                                      [](const PGresult* r) -> std::optional<MemberRecord> {
                                        if (PQntuples(r) != 1) return std::nullopt;
                                        const auto col = [&](int i) {
                                          return std::string(PQgetvalue(r, 0, i));
                                        };
                                        MemberRecord m{col(0), col(1), col(2), col(3), std::nullopt};
                                        if (!PQgetisnull(r, 0, 4)) m.birthplace = col(4);
                                        return m;
                                      });
}

void PostgresStore::memberCount(Deadline deadline, Done<std::int64_t> done) {
  submit<std::int64_t>(kMemberCount, {}, true, deadline, std::move(done),
                       [](const PGresult* r) -> std::int64_t { return toInt(PQgetvalue(r, 0, 0)); });
}

}  // namespace service
