/*
 * Runs the service's SQL over one SQLite connection: opens and upgrades the file, reuses prepared
 * statements and turns SQLite error codes into DatabaseError. A caller takes the lock, calls
 * prepare(), binds values, steps through the rows and lets the handle go, which readies the
 * statement for its next use. Transaction brackets several such statements and undoes them unless
 * commit() succeeded. Waits for another connection's lock pass through onBusy(), which reads
 * atomics that giveUpAt() and stop() set.
 */
#include "store/Database.h"

#include <algorithm>
#include <thread>

#include "store/Schema.h"

namespace service {
namespace {

constexpr std::chrono::milliseconds kBusyTimeout{5000};
constexpr std::chrono::milliseconds kBusyStep{2};

}  // namespace

// The sqlite3_stmt outlives this handle in the cache, so it is reset here: an unreset one can keep
// a read transaction open, and old bindings would carry over into the next use.
Statement::~Statement() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

Statement& Statement::bind(int index, std::int64_t value) {
  const int rc = sqlite3_bind_int64(stmt_, index, value);
  if (rc != SQLITE_OK) db_.fail(rc, "bind");
  return *this;
}

Statement& Statement::bind(int index, std::string_view value) {
  const int rc = sqlite3_bind_text64(stmt_, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  if (rc != SQLITE_OK) db_.fail(rc, "bind");
  return *this;
}

Statement& Statement::bindBlob(int index, const void* data, std::size_t size) {
  const int rc = sqlite3_bind_blob64(stmt_, index, data, size, SQLITE_TRANSIENT);
  if (rc != SQLITE_OK) db_.fail(rc, "bind");
  return *this;
}

Statement& Statement::bindNull(int index) {
  const int rc = sqlite3_bind_null(stmt_, index);
  if (rc != SQLITE_OK) db_.fail(rc, "bind");
  return *this;
}

bool Statement::step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  db_.fail(rc, "step");
}

void Statement::run() {
  while (step()) {
  }
}

std::int64_t Statement::columnInt(int index) const {
  return sqlite3_column_int64(stmt_, index);
}

bool Statement::columnIsNull(int index) const {
  return sqlite3_column_type(stmt_, index) == SQLITE_NULL;
}

std::string Statement::columnText(int index) const {
  // The text call comes first because it may convert the column to UTF-8; only then does the byte
  // count match the returned pointer. NULL yields an empty string.
  const auto* text = sqlite3_column_text(stmt_, index);
  const int size = sqlite3_column_bytes(stmt_, index);
  return text ? std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size))
              : std::string();
}

bool Statement::columnDigest(int index, std::array<std::uint8_t, 32>& out) const {
  if (sqlite3_column_type(stmt_, index) != SQLITE_BLOB) return false;
  const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_, index));
  if (!data || sqlite3_column_bytes(stmt_, index) != static_cast<int>(out.size())) return false;
  std::copy(data, data + out.size(), out.begin());
  return true;
}

Database::Database(const std::string& path) {
  const int rc = sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc != SQLITE_OK) {
    const std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    sqlite3_close(db_);
    db_ = nullptr;
    throw DatabaseError(rc, "cannot open " + path + ": " + message);
  }
  sqlite3_extended_result_codes(db_, 1);
  giveUpAt(std::chrono::steady_clock::time_point::max());
  sqlite3_busy_handler(db_, &Database::onBusy, this);
  try {
    {
      sqlite3_stmt* stmt = nullptr;
      if (sqlite3_prepare_v2(db_, "PRAGMA journal_mode=WAL", -1, &stmt, nullptr) != SQLITE_OK) {
        fail(sqlite3_errcode(db_), "journal mode");
      }
      if (sqlite3_step(stmt) == SQLITE_ROW) {
        journalMode_ = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
      }
      sqlite3_finalize(stmt);
    }
    exec("PRAGMA synchronous=FULL");
    exec("PRAGMA foreign_keys=ON");
    migrate();
  } catch (...) {
    sqlite3_close(db_);
    db_ = nullptr;
    throw;
  }
}

Database::~Database() {
  for (auto& [sql, stmt] : cache_) sqlite3_finalize(stmt);
  sqlite3_close(db_);
}

// SQLite passes 0 on the first call of each wait, which restarts busySince_. With no deadline, a
// wait begun at 0 ms ends at 5000 ms; at 4999 ms the sleep shrinks to 1 ms. Returning 0 makes the
// blocked call fail with SQLITE_BUSY.
int Database::onBusy(void* self, int attempts) {
  auto* db = static_cast<Database*>(self);
  const auto now = std::chrono::steady_clock::now();
  if (attempts == 0) db->busySince_ = now;
  const std::chrono::steady_clock::time_point giveUp{
      std::chrono::steady_clock::duration(db->giveUpAt_.load())};
  // The caller's deadline; without one (start-up), the default time-out.
  const auto until =
      giveUp == std::chrono::steady_clock::time_point::max() ? db->busySince_ + kBusyTimeout : giveUp;
  if (db->stopped_.load() || now >= until) return 0;
  // Short sleeps, so that stop() and the give-up time are noticed soon.
  std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(kBusyStep, until - now));
  return 1;
}

void Database::stop() {
  // The flag goes first: the interrupt ends what runs now, and a lock wait that starts later is
  // refused by onBusy().
  stopped_.store(true);
  sqlite3_interrupt(db_);
}

void Database::fail(int code, std::string_view what) {
  throw DatabaseError(code, std::string(what) + ": " + sqlite3_errmsg(db_));
}

Statement Database::prepare(const char* sql) {
  // The key is the pointer, so the text must stay alive and unchanged at that address. Two live
  // handles for one literal would share a single sqlite3_stmt, cursor and bindings included.
  auto it = cache_.find(sql);
  if (it == cache_.end()) {
    sqlite3_stmt* stmt = nullptr;
    const int rc = sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    if (rc != SQLITE_OK) fail(rc, "prepare");
    it = cache_.emplace(sql, stmt).first;
  }
  return Statement(*this, it->second);
}

void Database::exec(const char* sql) {
  char* error = nullptr;
  const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &error);
  if (rc != SQLITE_OK) {
    const std::string message = error ? error : sqlite3_errstr(rc);
    sqlite3_free(error);
    throw DatabaseError(rc, message);
  }
}

int Database::schemaVersion() {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db_, "PRAGMA user_version", -1, &stmt, nullptr) != SQLITE_OK) {
    fail(sqlite3_errcode(db_), "user_version");
  }
  int version = 0;
  if (sqlite3_step(stmt) == SQLITE_ROW) version = sqlite3_column_int(stmt, 0);
  sqlite3_finalize(stmt);
  return version;
}

void Database::migrate() {
  constexpr int kLatest = kSchemaVersion;
  // The immediate transaction serialises two servers that open a new file at once.
  exec("BEGIN IMMEDIATE");
  try {
    const int from = schemaVersion();
    if (from > kLatest) {
      throw DatabaseError(SQLITE_MISMATCH, "database schema " + std::to_string(from) +
                                               " is newer than this service (" + std::to_string(kLatest) +
                                               ")");
    }
    // Step v takes the schema from v to v + 1: going from 1 to a latest of 3 runs steps 1 and 2.
    // The version is written in the same transaction, so a failure leaves both as they were.
    for (int v = from; v < kLatest; ++v) exec(kSchemaSteps[v].sqlite);
    if (from != kLatest) {
      // PRAGMA takes no bound parameters; the value is our own constant.
      exec(("PRAGMA user_version=" + std::to_string(kLatest)).c_str());
    }
    exec("COMMIT");
  } catch (...) {
    // Called directly, with its result ignored, so that a failed rollback cannot replace the error
    // being rethrown.
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

Transaction::Transaction(Database& db) : db_(db) {
  db_.exec("BEGIN IMMEDIATE");
}

Transaction::~Transaction() {
  if (!done_) {
    try {
      db_.exec("ROLLBACK");
    } catch (...) {
      // Already rolled back by SQLite after the failure that brought us here.
    }
  }
}

void Transaction::commit() {
  db_.exec("COMMIT");
  // Reached only if COMMIT succeeded; after a throw the destructor still tries to roll back.
  done_ = true;
}

}  // namespace service
