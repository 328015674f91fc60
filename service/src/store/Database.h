#pragma once
// One connection to the service's SQLite database, guarded by a mutex: WAL journal,
// synchronous=FULL, migrations by PRAGMA user_version. Every statement binds its values; no SQL text
// is ever built from input. A lock held by another connection is waited for in short sleeps until the
// give-up time the caller set (5 s if none) or until stop(), never longer.

#include <sqlite3.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "store/Store.h"

namespace service {

class DatabaseError : public StoreError {
 public:
  DatabaseError(int code, const std::string& what) : StoreError(kindOf(code), what), code_(code) {}
  int code() const { return code_; }

 private:
  static Kind kindOf(int code) {
    switch (code & 0xff) {
      case SQLITE_BUSY:
      case SQLITE_LOCKED:
        return Kind::Busy;  // locked by another process past the busy timeout
      case SQLITE_READONLY:
      case SQLITE_FULL:
        return Kind::ReadOnly;
      case SQLITE_CANTOPEN:
      case SQLITE_IOERR:
        return Kind::Unavailable;
      default:
        return Kind::Failed;
    }
  }
  int code_;
};

class Database;

// A cached prepared statement; reset and unbound when this handle goes.
class Statement {
 public:
  Statement(Database& db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  Statement& bind(int index, std::int64_t value);
  Statement& bind(int index, std::string_view value);
  Statement& bindBlob(int index, const void* data, std::size_t size);
  Statement& bindNull(int index);

  // True while a row is available.
  bool step();
  // Runs a statement that returns no rows.
  void run();

  std::int64_t columnInt(int index) const;
  bool columnIsNull(int index) const;
  std::string columnText(int index) const;
  // A BLOB column as a digest; false when it is NULL or of another size.
  bool columnDigest(int index, std::array<std::uint8_t, 32>& out) const;

 private:
  Database& db_;
  sqlite3_stmt* stmt_;
};

class Database {
 public:
  // Opens (creating if needed) and migrates. ":memory:" gives a private in-memory store.
  explicit Database(const std::string& path);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Hold this while using statements and transactions.
  std::unique_lock<std::mutex> lock() { return std::unique_lock<std::mutex>(mutex_); }

  // Caller holds lock().
  Statement prepare(const char* sql);
  void exec(const char* sql);

  int schemaVersion();
  // True inside a transaction (SQLite ends one by itself after some errors).
  bool inTransaction() const { return sqlite3_get_autocommit(db_) == 0; }
  // Rows changed by the last statement.
  std::int64_t changes() const { return sqlite3_changes64(db_); }
  const std::string& journalMode() const { return journalMode_; }

  // Waiting for a lock ends at `when` (SQLITE_BUSY, so `busy`).
  void giveUpAt(std::chrono::steady_clock::time_point when) {
    giveUpAt_.store(when.time_since_epoch().count());
  }
  // From any thread: ends lock waits and running statements at once, for good.
  void stop();

  [[noreturn]] void fail(int code, std::string_view what);

 private:
  void migrate();
  static int onBusy(void* self, int attempts);

  sqlite3* db_ = nullptr;
  std::atomic<bool> stopped_{false};
  std::atomic<std::chrono::steady_clock::rep> giveUpAt_{0};
  std::chrono::steady_clock::time_point busySince_;
  std::mutex mutex_;
  std::map<const char*, sqlite3_stmt*> cache_;  // keyed by the literal's address
  std::string journalMode_;
};

// BEGIN IMMEDIATE ... COMMIT; rolls back unless commit() ran. Caller holds the lock.
class Transaction {
 public:
  explicit Transaction(Database& db);
  ~Transaction();
  void commit();

 private:
  Database& db_;
  bool done_ = false;
};

}  // namespace service
