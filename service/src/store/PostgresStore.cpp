#include "store/PostgresStore.h"

#include <poll.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <optional>
#include <utility>

#include "common/Sha256.h"
#include "store/Schema.h"

namespace service {
namespace {

// Key of the advisory lock that serialises schema steps of instances starting at once.
constexpr const char* kMigrationLock = "71100001";

struct Prepared {
  const char* name;
  const char* sql;
};

constexpr Prepared kStatements[] = {
    {"member_udid", "SELECT udid FROM members WHERE id = $1"},
    {"drop_expired", "DELETE FROM tokens WHERE expires_at <= $1"},
    {"insert_token",
     "INSERT INTO tokens (hash, member_id, udid, issued_at, expires_at) VALUES ($1, $2, $3, $4, $5)"},
    {"find_token", "SELECT member_id, expires_at, udid FROM tokens WHERE hash = $1"},
    // Two registrations from one device at once must not both miss its unfinished member. Advisory locks
    // are the database's, not the schema's: the schema is part of the key, so deployments sharing a
    // database never wait for each other's devices.
    {"lock_device", "SELECT pg_advisory_xact_lock(hashtextextended(current_schema() || '/' || $1, 0))"},
    {"unfinished_member",
     "SELECT id FROM members WHERE udid = $1 AND birthplace IS NULL ORDER BY id DESC LIMIT 1 FOR UPDATE"},
    {"update_member",
     "UPDATE members SET name = $1, birth = $2, udid = $3, brand = $4, updated_at = $5 WHERE id = $6"},
    {"insert_member",
     "INSERT INTO members (name, birth, udid, brand, created_at, updated_at) VALUES ($1, $2, $3, $4, $5, $5) "
     "RETURNING id"},
    {"bind_token", "UPDATE tokens SET member_id = $1 WHERE hash = $2"},
    {"set_birthplace", "UPDATE members SET birthplace = $1, updated_at = $2 WHERE id = $3 RETURNING id"},
    {"member", "SELECT name, birth, udid, brand, birthplace FROM members WHERE id = $1"},
    {"member_count", "SELECT COUNT(*) FROM members"},
    {"schema_version", "SELECT version FROM schema_version"},
};

using Result = std::unique_ptr<PGresult, decltype(&PQclear)>;

StoreError::Kind kindOfState(const char* sqlstate) {
  const std::string_view s = sqlstate ? sqlstate : "";
  if (s == "25006" || s == "53100") return StoreError::Kind::ReadOnly;  // read-only transaction, disk full
  if (s == "57014" || s == "55P03" || s == "40001" || s == "40P01" || s.rfind("53", 0) == 0)
    return StoreError::Kind::Busy;  // time-out, lock wait, serialization, out of resources
  if (s.rfind("08", 0) == 0 || s == "57P01" || s == "57P02" || s == "57P03")
    return StoreError::Kind::Unavailable;  // connection faults, the server shutting down
  return StoreError::Kind::Failed;
}

std::string oneLine(const char* message) {
  std::string out = message ? message : "";
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  for (char& c : out)
    if (c == '\n') c = ' ';
  return out;
}

// Bound parameters, all in text form.
class Params {
 public:
  Params& add(std::int64_t v) {
    values_.push_back(std::to_string(v));
    null_.push_back(false);
    return *this;
  }
  Params& add(std::string_view v) {
    // Text parameters end at a NUL; the server refuses such text before it comes here.
    if (v.find('\0') != std::string_view::npos)
      throw StoreError(StoreError::Kind::Failed, "text with a NUL character");
    values_.emplace_back(v);
    null_.push_back(false);
    return *this;
  }
  Params& add(std::optional<std::int64_t> v) {
    if (v) return add(*v);
    values_.emplace_back();
    null_.push_back(true);
    return *this;
  }
  Params& add(const TokenDigest& hash) { return add("\\x" + toHex(hash)); }

  int size() const { return static_cast<int>(values_.size()); }
  std::vector<const char*> pointers() const {
    std::vector<const char*> out;
    for (std::size_t i = 0; i < values_.size(); ++i) out.push_back(null_[i] ? nullptr : values_[i].c_str());
    return out;
  }

 private:
  std::vector<std::string> values_;
  std::vector<bool> null_;
};

std::int64_t toInt(const char* text) {
  std::int64_t v = 0;
  std::from_chars(text, text + std::strlen(text), v);
  return v;
}

}  // namespace

// One libpq connection; made (again) on first use after it broke.
class PostgresStore::Connection {
 public:
  Connection(const std::string& address, const StoreOptions& options)
      : address_(address), options_(options) {}
  ~Connection() { drop(); }

  bool broken() const { return !pg_ || PQstatus(pg_) != CONNECTION_OK; }
  // Set while a COMMIT is under way: if the connection dies then, the outcome is unknown.
  bool committing = false;
  bool inTransaction() const { return pg_ && PQtransactionStatus(pg_) != PQTRANS_IDLE; }

  void drop() {
    if (pg_) PQfinish(pg_);
    pg_ = nullptr;
  }

  void ensure() {
    if (!broken()) return;
    drop();
    const std::string connectTimeout =
        std::to_string(std::max<long>(1, static_cast<long>(options_.connectTimeout.count() / 1000)));
    const std::string userTimeout = std::to_string(options_.timeout.count());
    // Ours first: settings in the address override them.
    const char* keys[] = {"connect_timeout",     "keepalives",       "keepalives_idle",
                          "keepalives_interval", "keepalives_count", "tcp_user_timeout",
                          "application_name",    "dbname",           nullptr};
    const char* values[] = {
        connectTimeout.c_str(), "1",    "10", "3", "3", userTimeout.c_str(), "soravahoro-service",
        address_.c_str(),       nullptr};
    pg_ = PQconnectdbParams(keys, values, 1);
    if (!pg_ || PQstatus(pg_) != CONNECTION_OK) {
      const std::string why = pg_ ? oneLine(PQerrorMessage(pg_)) : "out of memory";
      drop();
      throw StoreError(StoreError::Kind::Unavailable, "cannot connect to PostgreSQL: " + why);
    }
    const std::string settings = "SET statement_timeout = " + std::to_string(options_.timeout.count()) +
                                 "; SET lock_timeout = " + std::to_string(options_.timeout.count()) +
                                 "; SET idle_in_transaction_session_timeout = 60000";
    prepared_ = {};
    run(settings.c_str());
  }

  // Each statement is prepared on its first use on this connection (preparing them all at once
  // would wait on every table any of them names).
  void prepare(const char* name) {
    for (std::size_t i = 0; i < std::size(kStatements); ++i) {
      if (std::strcmp(kStatements[i].name, name) != 0) continue;
      if (prepared_[i]) return;
      if (!PQsendPrepare(pg_, name, kStatements[i].sql, 0, nullptr)) fail("prepare");
      finish(name);
      prepared_[i] = true;
      return;
    }
    throw StoreError(StoreError::Kind::Failed, std::string("no statement ") + name);
  }

  void commit() {
    committing = true;
    run("COMMIT");
    committing = false;
  }

  // A statement of our own (several allowed, no parameters).
  Result run(const char* sql) {
    if (!PQsendQuery(pg_, sql)) fail("send");
    return finish("statement");
  }

  Result exec(const char* name, const Params& params = {}) {
    prepare(name);
    const auto values = params.pointers();
    if (!PQsendQueryPrepared(pg_, name, params.size(), values.data(), nullptr, nullptr, 0)) fail(name);
    return finish(name);
  }

 private:
  // Waits for the answer within the time-out; past it the connection is given up (the server's
  // own statement_timeout ends the statement there too).
  Result finish(const char* what) {
    const auto deadline =
        std::chrono::steady_clock::now() + options_.timeout + std::chrono::milliseconds(500);
    while (PQisBusy(pg_)) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        if (PGcancel* cancel = PQgetCancel(pg_)) {
          char ignored[256];
          PQcancel(cancel, ignored, sizeof ignored);
          PQfreeCancel(cancel);
        }
        drop();
        throw StoreError(StoreError::Kind::Busy, std::string(what) + ": no answer from PostgreSQL in time");
      }
      pollfd p{PQsocket(pg_), POLLIN, 0};
      const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
      if (ready < 0 && errno != EINTR) fail(what);
      if (ready > 0 && !PQconsumeInput(pg_)) fail(what);
    }
    Result last(nullptr, &PQclear);
    std::optional<StoreError> error;
    while (PGresult* r = PQgetResult(pg_)) {
      Result current(r, &PQclear);
      const auto status = PQresultStatus(r);
      if (!error && status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        const bool lost = PQstatus(pg_) != CONNECTION_OK;
        const auto kind =
            lost ? StoreError::Kind::Unavailable : kindOfState(PQresultErrorField(r, PG_DIAG_SQLSTATE));
        error.emplace(kind, std::string(what) + ": " + oneLine(PQresultErrorMessage(r)));
      }
      last = std::move(current);
    }
    if (error) {
      if (error->kind() == StoreError::Kind::Unavailable) drop();
      throw *error;
    }
    if (!last) fail(what);
    return last;
  }

  [[noreturn]] void fail(const char* what) {
    const std::string why = oneLine(PQerrorMessage(pg_));
    drop();
    throw StoreError(StoreError::Kind::Unavailable, std::string(what) + ": " + why);
  }

  const std::string& address_;
  const StoreOptions& options_;
  PGconn* pg_ = nullptr;
  std::array<bool, std::size(kStatements)> prepared_{};
};

// A connection taken from the pool for one operation; back to the pool when it goes. One left in
// a transaction (a failure half-way) is closed, which rolls the transaction back.
class PostgresStore::Lease {
 public:
  Lease(PostgresStore& store, Connection* c) : store_(store), c_(c) {}
  Lease(Lease&& other) noexcept : store_(other.store_), c_(std::exchange(other.c_, nullptr)) {}
  Lease(const Lease&) = delete;
  ~Lease() {
    if (!c_) return;
    if (c_->inTransaction()) c_->drop();
    store_.release(c_);
  }
  Connection* operator->() { return c_; }

 private:
  PostgresStore& store_;
  Connection* c_;
};

PostgresStore::PostgresStore(std::string address, StoreOptions options)
    : address_(std::move(address)), options_(options) {
  if (options_.connections < 1) options_.connections = 1;
  migrate();
}

PostgresStore::~PostgresStore() = default;

PostgresStore::Lease PostgresStore::acquire() {
  Connection* c = nullptr;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    const bool got = freed_.wait_for(lock, options_.timeout, [&] {
      return !idle_.empty() || static_cast<int>(all_.size()) < options_.connections;
    });
    if (!got) throw StoreError(StoreError::Kind::Busy, "no free PostgreSQL connection in time");
    if (!idle_.empty()) {
      c = idle_.back();
      idle_.pop_back();
    } else {
      all_.push_back(std::make_unique<Connection>(address_, options_));
      c = all_.back().get();
    }
  }
  Lease lease(*this, c);
  lease->ensure();
  return lease;
}

void PostgresStore::release(Connection* connection) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    idle_.push_back(connection);
  }
  freed_.notify_one();
}

template <class Operation>
auto PostgresStore::withConnection(Operation operation) {
  for (int attempt = 0;; ++attempt) {
    auto c = acquire();
    try {
      return operation(c);
    } catch (const StoreError& e) {
      // A pooled connection may have died while idle (the database restarted): the operation's
      // transaction died with it, so it is safe to run once more on a fresh connection. Not after
      // a COMMIT was sent, whose outcome is unknown.
      if (e.kind() != StoreError::Kind::Unavailable || attempt > 0 || c->committing) throw;
    }
  }
}

void PostgresStore::migrate() {
  withConnection([&](Lease& c) { migrateOn(c); });
}

void PostgresStore::migrateOn(Lease& c) {
  {
    // Up to date: nothing to write (the database may be a read-only one).
    const Result exists = c->run("SELECT to_regclass('schema_version') IS NOT NULL");
    if (std::string_view(PQgetvalue(exists.get(), 0, 0)) == "t") {
      const Result current = c->run("SELECT version FROM schema_version");
      if (PQntuples(current.get()) == 1 && toInt(PQgetvalue(current.get(), 0, 0)) == kSchemaVersion) return;
    }
  }
  c->run("BEGIN");
  c->run((std::string("SELECT pg_advisory_xact_lock(") + kMigrationLock + ")").c_str());
  c->run("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
  const Result current = c->run("SELECT version FROM schema_version");
  int from = 0;
  if (PQntuples(current.get()) == 0) {
    c->run("INSERT INTO schema_version (version) VALUES (0)");
  } else {
    from = static_cast<int>(toInt(PQgetvalue(current.get(), 0, 0)));
  }
  if (from > kSchemaVersion) {
    throw StoreError(StoreError::Kind::Failed, "database schema " + std::to_string(from) +
                                                   " is newer than this service (" +
                                                   std::to_string(kSchemaVersion) + ")");
  }
  for (int v = from; v < kSchemaVersion; ++v) c->run(kSchemaSteps[v].postgresql);
  // Our own constant, not input.
  c->run(("UPDATE schema_version SET version = " + std::to_string(kSchemaVersion)).c_str());
  c->commit();
}

int PostgresStore::schemaVersion() {
  return withConnection([&](Lease& c) {
    const Result r = c->exec("schema_version");
    return PQntuples(r.get()) ? static_cast<int>(toInt(PQgetvalue(r.get(), 0, 0))) : 0;
  });
}

std::optional<std::int64_t> PostgresStore::insertToken(const TokenDigest& hash,
                                                       std::optional<std::int64_t> claimedMember,
                                                       std::string_view udid, std::int64_t now,
                                                       std::int64_t expiresAt) {
  return withConnection([&](Lease& c) {
    c->run("BEGIN");
    std::optional<std::int64_t> member;
    if (claimedMember && !udid.empty()) {
      const Result r = c->exec("member_udid", Params().add(*claimedMember));
      if (PQntuples(r.get()) == 1 && udid == PQgetvalue(r.get(), 0, 0)) member = claimedMember;
    }
    c->exec("drop_expired", Params().add(now));
    c->exec("insert_token", Params().add(hash).add(member).add(udid).add(now).add(expiresAt));
    c->commit();
    return member;
  });
}

std::optional<TokenRecord> PostgresStore::findToken(const TokenDigest& hash) {
  return withConnection([&](Lease& c) -> std::optional<TokenRecord> {
    const Result r = c->exec("find_token", Params().add(hash));
    if (PQntuples(r.get()) != 1) return std::nullopt;
    TokenRecord t;
    if (!PQgetisnull(r.get(), 0, 0)) t.memberId = toInt(PQgetvalue(r.get(), 0, 0));
    t.expiresAt = toInt(PQgetvalue(r.get(), 0, 1));
    t.udid = PQgetvalue(r.get(), 0, 2);
    return t;
  });
}

std::int64_t PostgresStore::saveMember(const TokenDigest& tokenHash, std::optional<std::int64_t> tokenMember,
                                       std::string_view tokenUdid, const MemberRecord& record,
                                       std::int64_t now) {
  return withConnection([&](Lease& c) {
    c->run("BEGIN");
    std::optional<std::int64_t> existing = tokenMember;
    if (!existing && !tokenUdid.empty() && tokenUdid == record.udid) {
      c->exec("lock_device", Params().add(record.udid));
      const Result r = c->exec("unfinished_member", Params().add(record.udid));
      if (PQntuples(r.get()) == 1) existing = toInt(PQgetvalue(r.get(), 0, 0));
    }
    std::int64_t id = 0;
    if (existing) {
      c->exec("update_member", Params()
                                   .add(record.name)
                                   .add(record.birth)
                                   .add(record.udid)
                                   .add(record.brand)
                                   .add(now)
                                   .add(*existing));
      id = *existing;
    } else {
      const Result r =
          c->exec("insert_member",
                  Params().add(record.name).add(record.birth).add(record.udid).add(record.brand).add(now));
      if (PQntuples(r.get()) != 1) throw StoreError(StoreError::Kind::Failed, "insert member: no id");
      id = toInt(PQgetvalue(r.get(), 0, 0));
    }
    if (id != tokenMember) c->exec("bind_token", Params().add(id).add(tokenHash));
    c->commit();
    return id;
  });
}

bool PostgresStore::setBirthplace(std::int64_t memberId, std::string_view birthplace, std::int64_t now) {
  return withConnection([&](Lease& c) {
    const Result r = c->exec("set_birthplace", Params().add(birthplace).add(now).add(memberId));
    return PQntuples(r.get()) == 1;
  });
}

std::optional<MemberRecord> PostgresStore::member(std::int64_t memberId) {
  return withConnection([&](Lease& c) -> std::optional<MemberRecord> {
    const Result r = c->exec("member", Params().add(memberId));
    if (PQntuples(r.get()) != 1) return std::nullopt;
    const auto text = [&](int col) { return std::string(PQgetvalue(r.get(), 0, col)); };
    MemberRecord m{text(0), text(1), text(2), text(3), std::nullopt};
    if (!PQgetisnull(r.get(), 0, 4)) m.birthplace = text(4);
    return m;
  });
}

std::int64_t PostgresStore::memberCount() {
  return withConnection([&](Lease& c) {
    const Result r = c->exec("member_count");
    return toInt(PQgetvalue(r.get(), 0, 0));
  });
}

}  // namespace service
