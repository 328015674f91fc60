#include "store/SqliteStore.h"

#include <future>

namespace service {
namespace {

std::optional<std::int64_t> insertTokenIn(Database& db, const TokenDigest& hash,
                                          std::optional<std::int64_t> claimedMember, std::string_view udid,
                                          std::int64_t now, std::int64_t expiresAt) {
  std::optional<std::int64_t> member;
  if (claimedMember && !udid.empty()) {
    auto find = db.prepare("SELECT udid FROM members WHERE id = ?1");
    find.bind(1, *claimedMember);
    if (find.step() && find.columnText(0) == udid) member = claimedMember;
  }
  db.prepare("DELETE FROM tokens WHERE expires_at <= ?1").bind(1, now).run();
  auto insert = db.prepare(
      "INSERT INTO tokens (hash, member_id, udid, issued_at, expires_at) VALUES (?1, ?2, ?3, ?4, ?5)");
  insert.bindBlob(1, hash.data(), hash.size());
  if (member) {
    insert.bind(2, *member);
  } else {
    insert.bindNull(2);
  }
  insert.bind(3, udid).bind(4, now).bind(5, expiresAt);
  insert.run();
  return member;
}

std::int64_t saveMemberIn(Database& db, const TokenDigest& tokenHash, std::optional<std::int64_t> tokenMember,
                          std::string_view tokenUdid, const MemberRecord& record, std::int64_t now) {
  std::optional<std::int64_t> existing = tokenMember;
  if (!existing && !tokenUdid.empty() && tokenUdid == record.udid) {
    auto half =
        db.prepare("SELECT id FROM members WHERE udid = ?1 AND birthplace IS NULL ORDER BY id DESC LIMIT 1");
    half.bind(1, record.udid);
    if (half.step()) existing = half.columnInt(0);
  }
  std::int64_t id = 0;
  if (existing) {
    auto update = db.prepare(
        "UPDATE members SET name = ?1, birth = ?2, udid = ?3, brand = ?4, updated_at = ?5 WHERE id = ?6");
    update.bind(1, record.name).bind(2, record.birth).bind(3, record.udid).bind(4, record.brand);
    update.bind(5, now).bind(6, *existing);
    update.run();
    id = *existing;
  } else {
    auto insert = db.prepare(
        "INSERT INTO members (name, birth, udid, brand, created_at, updated_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?5) RETURNING id");
    insert.bind(1, record.name).bind(2, record.birth).bind(3, record.udid).bind(4, record.brand).bind(5, now);
    if (!insert.step()) db.fail(SQLITE_ERROR, "insert member");
    id = insert.columnInt(0);
    insert.run();
  }
  if (id != tokenMember) {
    auto bindToken = db.prepare("UPDATE tokens SET member_id = ?1 WHERE hash = ?2");
    bindToken.bind(1, id).bindBlob(2, tokenHash.data(), tokenHash.size());
    bindToken.run();
  }
  return id;
}

bool setBirthplaceIn(Database& db, std::int64_t memberId, std::string_view birthplace, std::int64_t now) {
  auto update = db.prepare("UPDATE members SET birthplace = ?1, updated_at = ?2 WHERE id = ?3 RETURNING id");
  update.bind(1, birthplace).bind(2, now).bind(3, memberId);
  const bool found = update.step();
  update.run();
  return found;
}

bool isPrivateMemory(const std::string& path) {
  return path.empty() || path == ":memory:";
}

}  // namespace

SqliteStore::SqliteStore(const std::string& path) : reads_(path) {
  if (!isPrivateMemory(path)) writer_ = std::make_unique<Database>(path);
  thread_ = std::thread([this] { writerLoop(); });
}

SqliteStore::~SqliteStore() {
  {
    std::lock_guard<std::mutex> q(queueMutex_);
    stopping_ = true;
  }
  queued_.notify_one();
  thread_.join();  // after the writes already queued
}

void SqliteStore::submit(Write write) {
  {
    std::lock_guard<std::mutex> q(queueMutex_);
    queue_.push_back(std::move(write));
  }
  queued_.notify_one();
}

std::int64_t SqliteStore::writeAndWait(std::function<std::int64_t(Database&)> run) {
  std::promise<std::int64_t> promise;
  auto result = promise.get_future();
  submit({std::move(run), [&promise](std::int64_t value, std::exception_ptr error) {
            if (error) {
              promise.set_exception(error);
            } else {
              promise.set_value(value);
            }
          }});
  return result.get();
}

void SqliteStore::writerLoop() {
  for (;;) {
    {
      std::unique_lock<std::mutex> q(queueMutex_);
      queued_.wait(q, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;
    }
    Database& db = writes();
    auto lock = db.lock();
    // Taken after the connection: whatever queued while the last batch committed joins this one.
    std::vector<Write> batch;
    {
      std::lock_guard<std::mutex> q(queueMutex_);
      batch.swap(queue_);
    }
    std::vector<std::int64_t> results(batch.size(), 0);
    std::vector<std::exception_ptr> errors(batch.size());
    runBatch(db, batch, results, errors);
    lock.unlock();
    for (std::size_t i = 0; i < batch.size(); ++i) {
      try {
        batch[i].done(results[i], errors[i]);
      } catch (...) {
        // A caller's own fault; the other writes are still answered.
      }
    }
  }
}

void SqliteStore::runBatch(Database& db, std::vector<Write>& batch, std::vector<std::int64_t>& results,
                           std::vector<std::exception_ptr>& errors) {
  // Set when the transaction as a whole fails: then no write of the batch is kept.
  std::exception_ptr whole;
  try {
    db.exec("BEGIN IMMEDIATE");
  } catch (...) {
    whole = std::current_exception();
  }
  for (std::size_t i = 0; i < batch.size() && !whole; ++i) {
    try {
      db.exec("SAVEPOINT one_write");
    } catch (...) {
      whole = std::current_exception();
      break;
    }
    try {
      results[i] = batch[i].run(db);
      db.exec("RELEASE one_write");
    } catch (...) {
      errors[i] = std::current_exception();
      // Some errors (a full disk, an I/O error) make SQLite roll the whole transaction back.
      if (!db.inTransaction()) {
        whole = errors[i];
        break;
      }
      try {
        db.exec("ROLLBACK TO one_write");
        db.exec("RELEASE one_write");
      } catch (...) {
        whole = std::current_exception();
      }
    }
  }
  if (!whole) {
    try {
      db.exec("COMMIT");
      ++commits_;
    } catch (...) {
      whole = std::current_exception();
    }
  }
  if (!whole) return;
  if (db.inTransaction()) {
    try {
      db.exec("ROLLBACK");
    } catch (...) {
      // Nothing more to undo.
    }
  }
  for (std::size_t i = 0; i < batch.size(); ++i) {
    if (!errors[i]) errors[i] = whole;
    results[i] = 0;
  }
}

int SqliteStore::schemaVersion() {
  auto lock = reads_.lock();
  return reads_.schemaVersion();
}

std::optional<std::int64_t> SqliteStore::insertToken(const TokenDigest& hash,
                                                     std::optional<std::int64_t> claimedMember,
                                                     std::string_view udid, std::int64_t now,
                                                     std::int64_t expiresAt) {
  // Member ids start at 1, so 0 stands for none.
  const std::int64_t member = writeAndWait(
      [&](Database& db) { return insertTokenIn(db, hash, claimedMember, udid, now, expiresAt).value_or(0); });
  return member ? std::optional<std::int64_t>(member) : std::nullopt;
}

std::optional<TokenRecord> SqliteStore::findToken(const TokenDigest& hash) {
  auto lock = reads_.lock();
  auto find = reads_.prepare("SELECT member_id, expires_at, udid FROM tokens WHERE hash = ?1");
  find.bindBlob(1, hash.data(), hash.size());
  if (!find.step()) return std::nullopt;
  TokenRecord r;
  if (!find.columnIsNull(0)) r.memberId = find.columnInt(0);
  r.expiresAt = find.columnInt(1);
  r.udid = find.columnText(2);
  return r;
}

std::int64_t SqliteStore::saveMember(const TokenDigest& tokenHash, std::optional<std::int64_t> tokenMember,
                                     std::string_view tokenUdid, const MemberRecord& record,
                                     std::int64_t now) {
  return writeAndWait(
      [&](Database& db) { return saveMemberIn(db, tokenHash, tokenMember, tokenUdid, record, now); });
}

void SqliteStore::saveMemberLater(const TokenDigest& tokenHash, std::optional<std::int64_t> tokenMember,
                                  std::string tokenUdid, MemberRecord record, std::int64_t now,
                                  SaveMemberDone done) {
  submit({[tokenHash, tokenMember, tokenUdid = std::move(tokenUdid), record = std::move(record),
           now](Database& db) { return saveMemberIn(db, tokenHash, tokenMember, tokenUdid, record, now); },
          std::move(done)});
}

bool SqliteStore::setBirthplace(std::int64_t memberId, std::string_view birthplace, std::int64_t now) {
  return writeAndWait([&](Database& db) -> std::int64_t {
           return setBirthplaceIn(db, memberId, birthplace, now) ? 1 : 0;
         }) != 0;
}

std::optional<MemberRecord> SqliteStore::member(std::int64_t memberId) {
  auto lock = reads_.lock();
  auto find = reads_.prepare("SELECT name, birth, udid, brand, birthplace FROM members WHERE id = ?1");
  find.bind(1, memberId);
  if (!find.step()) return std::nullopt;
  MemberRecord r{find.columnText(0), find.columnText(1), find.columnText(2), find.columnText(3),
                 std::nullopt};
  if (!find.columnIsNull(4)) r.birthplace = find.columnText(4);
  return r;
}

std::int64_t SqliteStore::memberCount() {
  auto lock = reads_.lock();
  auto count = reads_.prepare("SELECT COUNT(*) FROM members");
  count.step();
  return count.columnInt(0);
}

}  // namespace service
