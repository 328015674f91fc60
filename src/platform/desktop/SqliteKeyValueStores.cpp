/*
 * Keeps named key-value stores as rows of one SQLite table, kv, keyed by store name and key.
 * Constructing SqliteKeyValueStores opens the connection at once, and the stores handed out by
 * open() share it through a shared_ptr, so it lasts until its last holder is gone. If opening
 * fails the handle stays null: reads then come back empty, and writes return the error saved at
 * opening. A damaged file opened for writing is renamed aside and a fresh one is tried once.
 */
#include "platform/desktop/SqliteKeyValueStores.h"

#include "core/Log.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string_view>
#include <system_error>
#include <utility>

namespace platform::desktop {

namespace {

// These numbers are stored in the type column, so changing one would make existing rows read back
// as another type.
constexpr int kTypeNone = 0;
constexpr int kTypeText = 1;
constexpr int kTypeBool = 2;

// Decides whether the constructor may replace the file: a busy, full or unopenable database does
// not count as damage and stays where it is.
bool isDamage(int rc) {
  return rc == SQLITE_NOTADB || rc == SQLITE_CORRUPT;
}

// A prepared statement that finalises itself.
class Statement {
 public:
  Statement(sqlite3* db, std::string_view sql) {
    rc_ = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr);
  }
  // After a failed prepare stmt_ is null, which sqlite3_finalize accepts and ignores.
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool ok() const { return rc_ == SQLITE_OK && stmt_ != nullptr; }
  sqlite3_stmt* get() const { return stmt_; }
  // SQLITE_TRANSIENT makes SQLite take its own copy, so the text need not outlive this call.
  bool bindText(int index, std::string_view text) {
    return sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT) ==
           SQLITE_OK;
  }
  bool bindInt(int index, int value) { return sqlite3_bind_int(stmt_, index, value) == SQLITE_OK; }
  bool bindNull(int index) { return sqlite3_bind_null(stmt_, index) == SQLITE_OK; }
  int step() { return sqlite3_step(stmt_); }
  // Needed between two uses of one statement, as in setAll(): SQLite refuses new bindings on a
  // statement that has been stepped and not reset.
  void reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
  // The text is fetched before its size because fetching may convert the value and change its
  // length. Using the size keeps embedded zero bytes; NULL becomes an empty string.
  std::string columnText(int column) const {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)))
                : std::string();
  }

 private:
  sqlite3_stmt* stmt_ = nullptr;
  int rc_ = SQLITE_ERROR;
};

StoreError errorOf(sqlite3* db) {
  return StoreError{sqlite3_errmsg(db), sqlite3_errcode(db)};
}

// The profile is the user's alone: the data folder 0700, the database 0600. SQLite gives its journal
// the database's mode, so the file is made (or, from an older installation, tightened) before SQLite
// opens it; a leftover journal is tightened too.
void makeOwnerOnly(const std::filesystem::path& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (path.has_parent_path()) {
    fs::permissions(path.parent_path(), fs::perms::owner_all, fs::perm_options::replace, ec);
    if (ec)
      core::debugLog("store: cannot make " + path.parent_path().string() + " owner-only: " + ec.message());
  }
  // The mode passed to open() counts only for a file created here; fchmod brings an existing one
  // to 0600 as well.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
  if (fd >= 0) {
    if (::fchmod(fd, S_IRUSR | S_IWUSR) != 0)
      core::debugLog("store: cannot make " + path.string() + " owner-only");
    ::close(fd);
  }
  for (const char* suffix : {"-journal", "-wal", "-shm"}) {
    fs::path side = path;
    side += suffix;
    if (fs::is_regular_file(fs::symlink_status(side, ec)))
      fs::permissions(side, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, ec);
  }
}

}  // namespace

// One connection to the application's database, shared by every store opened from it.
class SqliteDatabase {
 public:
  SqliteDatabase(const std::filesystem::path& path, const SqliteKeyValueStores::Options& options) {
    std::error_code ec;
    // A read-only open creates nothing, so ec stays clear and a missing folder surfaces as
    // SQLite's own error from tryOpen().
    if (!options.readOnly && path.has_parent_path())
      std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) {
      fail(SQLITE_CANTOPEN,
           "cannot create the data folder " + path.parent_path().string() + ": " + ec.message(), path);
      return;
    }
    Attempt first = tryOpen(path, options);
    if (first.db) {
      db_ = first.db;
      return;
    }
    if (!first.damaged || options.readOnly) {
      fail(first.error.code, first.error.message, path);
      return;
    }
    // tryOpen() has closed its connection by now, so the file can be renamed and the second
    // attempt creates a new one under the old name.
    std::optional<std::filesystem::path> aside = setAside(path);
    if (!aside) {
      fail(first.error.code, first.error.message + " (and it could not be set aside)", path);
      return;
    }
    core::debugLog("store: " + path.string() + " is damaged (" + first.error.message + "); set aside as " +
                   aside->string() + ", starting a fresh one");
    Attempt second = tryOpen(path, options);
    if (second.db) {
      db_ = second.db;
      return;
    }
    fail(second.error.code, second.error.message, path);
  }

  ~SqliteDatabase() { sqlite3_close_v2(db_); }
  SqliteDatabase(const SqliteDatabase&) = delete;
  SqliteDatabase& operator=(const SqliteDatabase&) = delete;

  sqlite3* handle() const { return db_; }
  const StoreError& openError() const { return openError_; }

 private:
  struct Attempt {
    sqlite3* db = nullptr;
    bool damaged = false;
    StoreError error;
  };

  // Returns a non-null db only after every required step has passed; otherwise db stays null, the
  // connection is closed and error says why. The constructor relies on damaged to choose between
  // giving up and setting the file aside.
  static Attempt tryOpen(const std::filesystem::path& path, const SqliteKeyValueStores::Options& options) {
    Attempt a;
    sqlite3* db = nullptr;
    if (!options.readOnly) makeOwnerOnly(path);
    const int flags = options.readOnly ? SQLITE_OPEN_READONLY : (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    // The message is taken as a std::string so that SQLite's own text is copied before the close
    // frees it.
    auto failWith = [&](int code, std::string message) {
      a.damaged = isDamage(code);
      a.error = StoreError{std::move(message), code};
      // When quick_check fails, its statement is still alive here. sqlite3_close_v2 allows that
      // and frees the connection once the statement is finalised.
      sqlite3_close_v2(db);
      return a;
    };
    // db is null when SQLite could not even allocate the connection, hence the text derived from
    // the code alone.
    if (rc != SQLITE_OK) return failWith(rc, db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    // A statement that meets another connection's lock retries for up to 2000 ms before it reports
    // busy.
    sqlite3_busy_timeout(db, 2000);

    // The first statements read the file's header, so a file that is not a database fails here.
    // Rollback journal with a full sync at each commit: a write that returned is on the disk.
    for (const char* pragma : {"PRAGMA journal_mode=DELETE", "PRAGMA synchronous=FULL"}) {
      rc = sqlite3_exec(db, pragma, nullptr, nullptr, nullptr);
      // A read-only connection may be unable to change the journal mode and carries on without it;
      // damage ends the attempt in both modes.
      if (rc != SQLITE_OK && (isDamage(rc) || !options.readOnly)) return failWith(rc, sqlite3_errmsg(db));
    }
    if (!options.readOnly) {
      rc = sqlite3_exec(db,
                        "CREATE TABLE IF NOT EXISTS kv (store TEXT NOT NULL, key TEXT NOT NULL, "
                        "type INTEGER NOT NULL, value, PRIMARY KEY (store, key)) WITHOUT ROWID",
                        nullptr, nullptr, nullptr);
      if (rc != SQLITE_OK) return failWith(rc, sqlite3_errmsg(db));
    }
    {
      Statement check(db, "PRAGMA quick_check");
      if (!check.ok()) return failWith(sqlite3_errcode(db), sqlite3_errmsg(db));
      rc = check.step();
      // SQLITE_DONE without a row is no error code by itself, so it is turned into SQLITE_ERROR.
      if (rc != SQLITE_ROW) return failWith(rc == SQLITE_DONE ? SQLITE_ERROR : rc, sqlite3_errmsg(db));
      std::string verdict = check.columnText(0);
      // quick_check reports damage as an ordinary result row, so the code is set by hand; without
      // it isDamage() would not see the damage and the file would not be set aside.
      if (verdict != "ok") return failWith(SQLITE_CORRUPT, "database disk image is malformed: " + verdict);
    }
    if (options.maxPageCount) {
      // An integer of our own options, not outside input; PRAGMA arguments cannot be bound.
      std::string pragma = "PRAGMA max_page_count=" + std::to_string(*options.maxPageCount);
      // SQLite does not store this limit in the file, so it is set again for each connection.
      sqlite3_exec(db, pragma.c_str(), nullptr, nullptr, nullptr);
    }
    a.db = db;
    return a;
  }

  // Renames the damaged file (and its journal) to the first free "<file>.damaged-N".
  static std::optional<std::filesystem::path> setAside(const std::filesystem::path& path) {
    std::error_code ec;
    // For kv.db with kv.db.damaged-1 already present, n = 1 is skipped and n = 2 gives
    // kv.db.damaged-2. With all 9999 names taken the result is nullopt and the open fails.
    for (int n = 1; n < 10000; ++n) {
      std::filesystem::path aside = path;
      aside += ".damaged-" + std::to_string(n);
      if (std::filesystem::exists(aside, ec)) continue;
      std::filesystem::rename(path, aside, ec);
      if (ec) return std::nullopt;
      // A journal left under the old name could be taken for the fresh database's own and rolled
      // back into it.
      for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        std::filesystem::path side = path;
        side += suffix;
        if (!std::filesystem::exists(side, ec)) continue;
        std::filesystem::path sideAside = aside;
        sideAside += suffix;
        std::filesystem::rename(side, sideAside, ec);
      }
      return aside;
    }
    return std::nullopt;
  }

  void fail(int code, std::string message, const std::filesystem::path& path) {
    openError_ = StoreError{"cannot open the store " + path.string() + ": " + message, code};
    core::debugLog("store: " + openError_.message);
  }

  sqlite3* db_ = nullptr;
  StoreError openError_;
};

namespace {

class SqliteKeyValueStore final : public KeyValueStore {
 public:
  SqliteKeyValueStore(std::shared_ptr<SqliteDatabase> db, std::string name)
      : db_(std::move(db)), name_(std::move(name)) {}

  // nullopt stands for a missing key, a failed read or a closed database; a key stored without a
  // value gives monostate instead, as does an unknown type number.
  std::optional<StoreValue> get(const std::string& key) const override {
    sqlite3* db = db_->handle();
    if (!db) return std::nullopt;
    Statement s(db, "SELECT type, value FROM kv WHERE store = ?1 AND key = ?2");
    if (!s.ok() || !s.bindText(1, name_) || !s.bindText(2, key)) return readFailed("read " + key);
    int rc = s.step();
    if (rc == SQLITE_DONE) return std::nullopt;
    if (rc != SQLITE_ROW) return readFailed("read " + key);
    switch (sqlite3_column_int(s.get(), 0)) {
      case kTypeText:
        return StoreValue(s.columnText(1));
      case kTypeBool:
        return StoreValue(sqlite3_column_int(s.get(), 1) != 0);
      default:
        return StoreValue(std::monostate{});
    }
  }

  std::optional<StoreError> setAll(const std::vector<std::pair<std::string, StoreValue>>& values) override {
    sqlite3* db = db_->handle();
    if (!db) return db_->openError();
    if (values.empty()) return std::nullopt;

    // IMMEDIATE takes the write lock now, so waiting for another writer happens before the first
    // row and not halfway through.
    if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) return writeFailed(db);
    Statement s(db, "INSERT OR REPLACE INTO kv (store, key, type, value) VALUES (?1, ?2, ?3, ?4)");
    if (!s.ok()) return rollBack(db);
    // The pairs are written in order and REPLACE overwrites, so for a=1 followed by a=2 the store
    // ends with a=2.
    for (const auto& [key, value] : values) {
      bool bound = s.bindText(1, name_) && s.bindText(2, key);
      if (const auto* text = std::get_if<std::string>(&value)) {
        bound = bound && s.bindInt(3, kTypeText) && s.bindText(4, *text);
      } else if (const auto* flag = std::get_if<bool>(&value)) {
        bound = bound && s.bindInt(3, kTypeBool) && s.bindInt(4, *flag ? 1 : 0);
      } else {
        bound = bound && s.bindInt(3, kTypeNone) && s.bindNull(4);
      }
      if (!bound || s.step() != SQLITE_DONE) return rollBack(db);
      s.reset();
    }
    // A COMMIT refused as busy leaves the transaction open; rollBack() ends it, or the next BEGIN
    // on this shared connection would fail.
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) return rollBack(db);
    return std::nullopt;
  }

  // Runs as its own transaction. Deleting a key that does not exist changes no row and counts as
  // success.
  std::optional<StoreError> remove(const std::string& key) override {
    sqlite3* db = db_->handle();
    if (!db) return db_->openError();
    Statement s(db, "DELETE FROM kv WHERE store = ?1 AND key = ?2");
    if (!s.ok() || !s.bindText(1, name_) || !s.bindText(2, key) || s.step() != SQLITE_DONE)
      return writeFailed(db);
    return std::nullopt;
  }

  std::vector<std::string> keys() const override {
    std::vector<std::string> out;
    sqlite3* db = db_->handle();
    if (!db) return out;
    Statement s(db, "SELECT key FROM kv WHERE store = ?1 ORDER BY key");
    if (!s.ok() || !s.bindText(1, name_)) {
      readFailed("list keys");
      return out;
    }
    int rc;
    while ((rc = s.step()) == SQLITE_ROW) out.push_back(s.columnText(0));
    // An error partway is logged, and the keys read up to then are still returned.
    if (rc != SQLITE_DONE) readFailed("list keys");
    return out;
  }

 private:
  std::optional<StoreValue> readFailed(const std::string& what) const {
    core::debugLog("store " + name_ + ": cannot " + what + ": " + sqlite3_errmsg(db_->handle()));
    return std::nullopt;
  }

  StoreError writeFailed(sqlite3* db) const {
    StoreError e = errorOf(db);
    core::debugLog("store " + name_ + ": write refused: " + e.message);
    return e;
  }

  // Keeps the first error: the rollback would overwrite it.
  StoreError rollBack(sqlite3* db) const {
    StoreError e = writeFailed(db);
    // Some errors, such as a full disk, can make SQLite roll back by itself. Autocommit is then on
    // again and a second ROLLBACK would only fail.
    if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    return e;
  }

  std::shared_ptr<SqliteDatabase> db_;
  std::string name_;
};

}  // namespace

SqliteKeyValueStores::SqliteKeyValueStores(std::filesystem::path dataDir)
    : SqliteKeyValueStores(std::move(dataDir), Options{}) {}

// db_ is built from path_, so path_ must be declared before it in the class.
SqliteKeyValueStores::SqliteKeyValueStores(std::filesystem::path dataDir, Options options)
    : path_(std::move(dataDir) / options.fileName), db_(std::make_shared<SqliteDatabase>(path_, options)) {}

SqliteKeyValueStores::~SqliteKeyValueStores() = default;

// Touches no data, so it also succeeds when the database is not open; two stores opened with the
// same name work on the same rows.
std::unique_ptr<KeyValueStore> SqliteKeyValueStores::open(const std::string& name) {
  return std::make_unique<SqliteKeyValueStore>(db_, name);
}

bool SqliteKeyValueStores::isOpen() const {
  return db_->handle() != nullptr;
}

}  // namespace platform::desktop
