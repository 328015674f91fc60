/*
 * Runs the store's operations on SQLite through two queues, one for reads and one for writes. A
 * public call wraps its SQL in a Job, and a worker thread runs it on a Database and then hands the
 * answer to the caller's callback. The single writer thread takes everything waiting as one
 * transaction with a savepoint per job, so many writes share one commit and a bad one fails alone.
 * mutex_ guards the queues and stopping_, and each connection has its own lock. Where both are
 * needed, the connection is locked first.
 */
#include "store/SqliteStore.h"

#include <algorithm>

namespace service {
namespace {

// Read connections for a database on disk, each with its own thread; with the writer that makes
// three threads.
constexpr int kReaders = 2;

// Expiry is not checked here: a token past expires_at is still returned until a purge deletes it.
// memberId stays empty for a token not yet bound to a member.
std::optional<TokenRecord> findTokenIn(Database& db, const TokenDigest& hash) {
  auto find = db.prepare("SELECT member_id, expires_at, udid FROM tokens WHERE hash = ?1");
  find.bindBlob(1, hash.data(), hash.size());
  if (!find.step()) return std::nullopt;
  TokenRecord r;
  if (!find.columnIsNull(0)) r.memberId = find.columnInt(0);
  r.expiresAt = find.columnInt(1);
  r.udid = find.columnText(2);
  return r;
}

IssuedToken insertTokenIn(Database& db, const NewToken& t) {
  IssuedToken out;
  if (t.claimedMember) {
    // A claim counts only if id, udid and secret all match one member. Otherwise the token is
    // still issued, but bound to no member, and no error is raised.
    auto find = db.prepare("SELECT id FROM members WHERE id = ?1 AND udid = ?2 AND secret = ?3");
    find.bind(1, *t.claimedMember).bind(2, t.udid).bindBlob(3, t.secret.data(), t.secret.size());
    if (find.step()) out.memberId = t.claimedMember;
  }
  {
    // Skips the newest keepOthers tokens of this secret and collects the rest. With five tokens
    // and keepOthers 2, the three oldest are revoked, and three remain once the new one is in.
    // LIMIT -1 means no limit, hash settles ties in issued_at, and a negative keepOthers keeps
    // none.
    auto old = db.prepare(
        "SELECT hash FROM tokens WHERE secret = ?1 ORDER BY issued_at DESC, hash DESC LIMIT -1 OFFSET ?2");
    old.bindBlob(1, t.secret.data(), t.secret.size()).bind(2, std::max(0, t.keepOthers));
    TokenDigest hash{};
    while (old.step()) {
      if (old.columnDigest(0, hash)) out.revoked.push_back(hash);
    }
  }
  // Runs before the insert, so the new token can neither be counted among the old ones nor revoked
  // by its own issue.
  for (const auto& hash : out.revoked)
    db.prepare("DELETE FROM tokens WHERE hash = ?1").bindBlob(1, hash.data(), hash.size()).run();
  auto insert = db.prepare(
      "INSERT INTO tokens (hash, member_id, udid, secret, issued_at, expires_at) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
  insert.bindBlob(1, t.hash.data(), t.hash.size());
  if (out.memberId) {
    insert.bind(2, *out.memberId);
  } else {
    insert.bindNull(2);
  }
  insert.bind(3, t.udid).bindBlob(4, t.secret.data(), t.secret.size()).bind(5, t.now).bind(6, t.expiresAt);
  insert.run();
  return out;
}

// Returns the member's id, or 0 when the token is unknown, in which case nothing is written.
std::int64_t saveMemberIn(Database& db, const TokenDigest& token, const MemberRecord& record,
                          std::int64_t now) {
  std::optional<std::int64_t> tokenMember;
  TokenDigest secret{};
  bool hasSecret = false;
  {
    auto find = db.prepare("SELECT member_id, secret FROM tokens WHERE hash = ?1");
    find.bindBlob(1, token.data(), token.size());
    if (!find.step()) return 0;
    if (!find.columnIsNull(0)) tokenMember = find.columnInt(0);
    hasSecret = find.columnDigest(1, secret);
  }
  // A token already bound keeps its member: the row is updated in place, with its secret,
  // birthplace and created_at untouched.
  if (tokenMember) {
    auto update = db.prepare(
        "UPDATE members SET name = ?1, birth = ?2, udid = ?3, brand = ?4, updated_at = ?5 WHERE id = ?6");
    update.bind(1, record.name).bind(2, record.birth).bind(3, record.udid).bind(4, record.brand);
    update.bind(5, now).bind(6, *tokenMember);
    update.run();
    return *tokenMember;
  }
  // The device's unfinished member (the unique index allows one per secret) is taken up again.
  auto upsert = db.prepare(
      "INSERT INTO members (name, birth, udid, brand, secret, created_at, updated_at) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?6) "
      "ON CONFLICT (secret) WHERE birthplace IS NULL DO UPDATE SET name = excluded.name, "
      "birth = excluded.birth, udid = excluded.udid, brand = excluded.brand, updated_at = "
      "excluded.updated_at "
      "RETURNING id");
  upsert.bind(1, record.name).bind(2, record.birth).bind(3, record.udid).bind(4, record.brand);
  // NULLs are distinct in a unique index, so a token without a secret never meets the conflict
  // clause and gets a new member row.
  if (hasSecret) {
    upsert.bindBlob(5, secret.data(), secret.size());
  } else {
    upsert.bindNull(5);
  }
  // One value fills both created_at and updated_at of a new row; on a conflict only updated_at
  // changes.
  upsert.bind(6, now);
  if (!upsert.step()) db.fail(SQLITE_ERROR, "insert member");
  // Read while the returned row is still current, before the statement is run on.
  const std::int64_t id = upsert.columnInt(0);
  upsert.run();
  // Binding the token makes its next save take the update branch above instead of the upsert.
  auto bindToken = db.prepare("UPDATE tokens SET member_id = ?1 WHERE hash = ?2");
  bindToken.bind(1, id).bindBlob(2, token.data(), token.size());
  bindToken.run();
  return id;
}

// Returns the member's birth, or nothing if the token is unknown or unbound: the subquery then
// gives NULL, which equals no id. Setting a birthplace also takes the row out of the partial
// unique index, so the same secret can start another member.
std::optional<std::string> setBirthplaceIn(Database& db, const TokenDigest& token,
                                           const std::string& birthplace, std::int64_t now) {
  auto update = db.prepare(
      "UPDATE members SET birthplace = ?1, updated_at = ?2 "
      "WHERE id = (SELECT member_id FROM tokens WHERE hash = ?3) RETURNING birth");
  update.bind(1, birthplace).bind(2, now).bindBlob(3, token.data(), token.size());
  if (!update.step()) return std::nullopt;
  std::string birth = update.columnText(0);
  update.run();
  return birth;
}

// A token expires at expires_at itself: with now 1000, one expiring at 1000 goes and one at 1001
// stays. At most limit rows go per call, so a result equal to limit may mean more are left.
std::int64_t purgeTokensIn(Database& db, std::int64_t now, int limit) {
  auto purge = db.prepare(
      "DELETE FROM tokens WHERE hash IN (SELECT hash FROM tokens WHERE expires_at <= ?1 LIMIT ?2)");
  purge.bind(1, now).bind(2, static_cast<std::int64_t>(limit));
  purge.run();
  return db.changes();
}

std::optional<MemberRecord> memberIn(Database& db, std::int64_t memberId) {
  auto find = db.prepare("SELECT name, birth, udid, brand, birthplace FROM members WHERE id = ?1");
  find.bind(1, memberId);
  if (!find.step()) return std::nullopt;
  // The column order of the SELECT must match the field order of MemberRecord, since four text
  // values are placed by position.
  MemberRecord r{find.columnText(0), find.columnText(1), find.columnText(2), find.columnText(3),
                 std::nullopt};
  if (!find.columnIsNull(4)) r.birthplace = find.columnText(4);
  return r;
}

// Counts unfinished members too, those with no birthplace yet.
std::int64_t memberCountIn(Database& db) {
  auto count = db.prepare("SELECT COUNT(*) FROM members");
  count.step();
  return count.columnInt(0);
}

// SQLite gives each connection to such a path a database of its own, so a second connection would
// not see the writer's tables.
bool isPrivateMemory(const std::string& path) {
  return path.empty() || path == ":memory:";
}

}  // namespace

SqliteStore::SqliteStore(const std::string& path, const StoreOptions& options)
    : Store(options.timeout), writer_(std::make_unique<Database>(path)) {
  if (!isPrivateMemory(path)) {
    for (int i = 0; i < kReaders; ++i) readers_.push_back(std::make_unique<Database>(path));
  }
  // Threads start only once readers_ is complete, because submit() and the loops use it without a
  // lock.
  threads_.emplace_back([this] { writerLoop(); });
  for (auto& reader : readers_) threads_.emplace_back([this, db = reader.get()] { readerLoop(*db); });
}

SqliteStore::~SqliteStore() {
  shutdown();
  // The loops use this object's queues and connections, so they must end before its members are
  // destroyed.
  for (auto& t : threads_) t.join();
}

void SqliteStore::shutdown() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) return;
    // Set under mutex_ so that a loop cannot miss it between testing its wait condition and going
    // to sleep. Later calls return early, which lets the destructor call shutdown() again.
    stopping_ = true;
  }
  stopCalls();
  writer_->stop();
  for (auto& reader : readers_) reader->stop();
  readQueued_.notify_all();
  writeQueued_.notify_all();
}

// Splits a call in two: the first function runs the SQL and stores the result, the second passes
// it to the caller. The writer needs them apart, because a write's result may go out only after
// the batch has committed.
template <class T, class Work>
void SqliteStore::submit(bool write, Deadline deadline, Done<T> done, Work work) {
  auto call = track(deadline, std::move(done));
  auto result = std::make_shared<T>();
  Job job{call, deadline, [result, work = std::move(work)](Database& db) { *result = work(db); },
          [call, result] { call->succeed(std::move(*result)); }};
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) return;  // already failed by shutdown()
    // ":memory:" has one connection: its reads go with the writes.
    push(write || readers_.empty() ? writes_ : reads_, std::move(job));
  }
  (write || readers_.empty() ? writeQueued_ : readQueued_).notify_one();
}

// The caller must hold mutex_.
void SqliteStore::push(Queue& queue, Job job) {
  // A stuck database leaves calls in the queue past their deadline: drop those now and then.
  if (queue.jobs.size() >= queue.pruneAt) {
    std::erase_if(queue.jobs, [](const Job& j) { return j.call->answered(); });
    // Doubling the threshold keeps the scans rare as the queue grows: pruned to 700 jobs it is
    // next scanned at 1400, pruned to 100 at 1024.
    queue.pruneAt = std::max<std::size_t>(1024, 2 * queue.jobs.size());
  }
  queue.jobs.push_back(std::move(job));
}

void SqliteStore::readerLoop(Database& db) {
  for (;;) {
    Job job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      readQueued_.wait(lock, [this] { return stopping_ || !reads_.jobs.empty(); });
      if (stopping_) return;
      job = std::move(reads_.jobs.front());
      reads_.jobs.pop_front();
    }
    if (job.call->answered()) continue;  // past its deadline already
    // Any exception goes to the caller as the call's failure; let out of the loop, it would end
    // the process.
    try {
      auto lock = db.lock();
      db.giveUpAt(job.deadline);
      job.run(db);
    } catch (...) {
      job.call->fail(std::current_exception());
      continue;
    }
    // The connection's lock ended with the try block, so the callback does not run under it.
    job.deliver();
  }
}

void SqliteStore::writerLoop() {
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      writeQueued_.wait(lock, [this] { return stopping_ || !writes_.jobs.empty(); });
      if (stopping_) return;  // what is left was failed by shutdown()
    }
    Database& db = *writer_;
    auto connection = db.lock();
    // Taken after the connection: whatever queued while the last batch committed joins this one.
    std::vector<Job> batch;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      for (auto& job : writes_.jobs) {
        if (!job.call->answered()) batch.push_back(std::move(job));
      }
      writes_.jobs.clear();
    }
    // Possible when every waiting call had been answered already.
    if (batch.empty()) continue;
    // The batch shares one time limit, the latest of its deadlines. With jobs due in 2 and 5
    // seconds it is 5, so the early one cannot cut the other short.
    Deadline last = batch.front().deadline;
    for (const auto& job : batch) last = std::max(last, job.deadline);
    db.giveUpAt(last);
    std::vector<bool> ran(batch.size(), false);
    std::vector<std::exception_ptr> errors(batch.size());
    runBatch(db, batch, ran, errors);
    // Released before the callbacks, so schemaVersion() need not wait for them.
    connection.unlock();
    // A job with neither an error nor a ran mark was answered before its turn and was skipped, so
    // there is nothing to send.
    for (std::size_t i = 0; i < batch.size(); ++i) {
      if (errors[i]) {
        batch[i].call->fail(errors[i]);
      } else if (ran[i]) {
        batch[i].deliver();
      }
    }
  }
}

void SqliteStore::runBatch(Database& db, std::vector<Job>& batch, std::vector<bool>& ran,
                           std::vector<std::exception_ptr>& errors) {
  // Set when the transaction as a whole fails: then no write of the batch is kept.
  std::exception_ptr whole;
  try {
    // IMMEDIATE takes the write lock at once, so a job that reads before it writes cannot fail
    // halfway on upgrading its lock.
    db.exec("BEGIN IMMEDIATE");
  } catch (...) {
    whole = std::current_exception();
  }
  for (std::size_t i = 0; i < batch.size() && !whole; ++i) {
    // Its deadline passed while the batch waited for the lock: its caller has heard `busy`.
    if (batch[i].call->answered()) continue;
    try {
      // Lets one job be undone alone: if the second of three breaks a constraint, the first and
      // third still commit.
      db.exec("SAVEPOINT one_write");
    } catch (...) {
      whole = std::current_exception();
      break;
    }
    try {
      batch[i].run(db);
      db.exec("RELEASE one_write");
      // Provisional until COMMIT; a failure of the whole batch clears it again below.
      ran[i] = true;
    } catch (...) {
      errors[i] = std::current_exception();
      // Some errors (a full disk, an I/O error) make SQLite roll the whole transaction back.
      if (!db.inTransaction()) {
        whole = errors[i];
        break;
      }
      try {
        // ROLLBACK TO undoes the job but leaves the savepoint open, so it has to be released as
        // well.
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
  // A failed COMMIT can leave the transaction open, and the next batch's BEGIN would then fail.
  // After a failed BEGIN there is none to roll back.
  if (db.inTransaction()) {
    try {
      db.exec("ROLLBACK");
    } catch (...) {
      // Nothing more to undo.
    }
  }
  // Jobs that had succeeded lost their writes too, so they get the common error; a job with an
  // error of its own keeps it.
  for (std::size_t i = 0; i < batch.size(); ++i) {
    if (!errors[i]) errors[i] = whole;
    ran[i] = false;
  }
}

// Runs in the caller's thread and blocks while the writer holds the connection, which can last a
// whole batch.
int SqliteStore::schemaVersion() {
  auto lock = writer_->lock();
  return writer_->schemaVersion();
}

// The job outlives this call, so the lambda holds its own copy of the hash; the other operations
// capture their arguments by value for the same reason.
void SqliteStore::findToken(const TokenDigest& hash, Deadline deadline,
                            Done<std::optional<TokenRecord>> done) {
  submit<std::optional<TokenRecord>>(false, deadline, std::move(done),
                                     [hash](Database& db) { return findTokenIn(db, hash); });
}

void SqliteStore::insertToken(NewToken token, Deadline deadline, Done<IssuedToken> done) {
  submit<IssuedToken>(true, deadline, std::move(done),
                      [token = std::move(token)](Database& db) { return insertTokenIn(db, token); });
}

void SqliteStore::saveMember(const TokenDigest& token, MemberRecord record, std::int64_t now,
                             Deadline deadline, Done<std::int64_t> done) {
  submit<std::int64_t>(true, deadline, std::move(done),
                       [token, record = std::move(record), now](Database& db) {
                         return saveMemberIn(db, token, record, now);
                       });
}

void SqliteStore::setBirthplace(const TokenDigest& token, std::string birthplace, std::int64_t now,
                                Deadline deadline, Done<std::optional<std::string>> done) {
  submit<std::optional<std::string>>(true, deadline, std::move(done),
                                     [token, birthplace = std::move(birthplace), now](Database& db) {
                                       return setBirthplaceIn(db, token, birthplace, now);
                                     });
}

void SqliteStore::purgeTokens(std::int64_t now, int limit, Deadline deadline, Done<std::int64_t> done) {
  submit<std::int64_t>(true, deadline, std::move(done),
                       [now, limit](Database& db) { return purgeTokensIn(db, now, limit); });
}

void SqliteStore::member(std::int64_t memberId, Deadline deadline, Done<std::optional<MemberRecord>> done) {
  submit<std::optional<MemberRecord>>(false, deadline, std::move(done),
                                      [memberId](Database& db) { return memberIn(db, memberId); });
}

void SqliteStore::memberCount(Deadline deadline, Done<std::int64_t> done) {
  submit<std::int64_t>(false, deadline, std::move(done), [](Database& db) { return memberCountIn(db); });
}

}  // namespace service
