#pragma once
// The embedded back end: one SQLite file (Database.h). Reads go to two reader threads, each with a
// connection of its own (WAL lets them read while a write commits). Writes go to a single writer
// thread with a connection of its own, which runs every write pending at that moment in one
// transaction (a savepoint each, so one failing write undoes only itself) and one commit, hence one
// fsync for the lot: a group commit. A write is answered only after its commit, so an acknowledged
// write survives a power cut (synchronous=FULL). A call whose deadline passed before its turn is
// not run at all; a lock held by another process is waited for until the batch's last deadline.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "store/Database.h"
#include "store/Store.h"

namespace service {

class SqliteStore : public Store {
 public:
  explicit SqliteStore(const std::string& path, const StoreOptions& options = {});
  ~SqliteStore() override;

  std::string_view backend() const override { return "sqlite"; }
  int schemaVersion() override;
  void findToken(const TokenDigest& hash, Deadline deadline, Done<std::optional<TokenRecord>> done) override;
  void insertToken(NewToken token, Deadline deadline, Done<IssuedToken> done) override;
  void saveMember(const TokenDigest& token, MemberRecord record, std::int64_t now, Deadline deadline,
                  Done<std::int64_t> done) override;
  void setBirthplace(const TokenDigest& token, std::string birthplace, std::int64_t now, Deadline deadline,
                     Done<std::optional<std::string>> done) override;
  void purgeTokens(std::int64_t now, int limit, Deadline deadline, Done<std::int64_t> done) override;
  void member(std::int64_t memberId, Deadline deadline, Done<std::optional<MemberRecord>> done) override;
  void memberCount(Deadline deadline, Done<std::int64_t> done) override;
  void shutdown() override;
  using Store::findToken;
  using Store::insertToken;
  using Store::member;
  using Store::memberCount;
  using Store::purgeTokens;
  using Store::saveMember;
  using Store::setBirthplace;

  // A connection for tests that change the schema; hold its lock() while using it.
  Database& database() { return readers_.empty() ? *writer_ : *readers_.front(); }
  // While the returned lock is held, writes queue up; released, they commit as one batch.
  std::unique_lock<std::mutex> holdWrites() { return writer_->lock(); }
  // Transactions committed by the writer.
  std::uint64_t commits() const { return commits_.load(); }

 private:
  // One call: `run` does the work on a connection (for a write, inside the batch's transaction) and
  // keeps the result; `deliver` hands it over once it holds (for a write, after the commit).
  struct Job {
    std::shared_ptr<PendingCall> call;
    Deadline deadline;
    std::function<void(Database&)> run;
    std::function<void()> deliver;
  };
  struct Queue {
    std::deque<Job> jobs;
    std::size_t pruneAt = 1024;
  };

  template <class T, class Work>
  void submit(bool write, Deadline deadline, Done<T> done, Work work);
  void push(Queue& queue, Job job);
  void readerLoop(Database& db);
  void writerLoop();
  void runBatch(Database& db, std::vector<Job>& batch, std::vector<bool>& ran,
                std::vector<std::exception_ptr>& errors);

  std::unique_ptr<Database> writer_;                // the only connection for ":memory:"
  std::vector<std::unique_ptr<Database>> readers_;  // none for ":memory:", whose data one connection sees
  std::mutex mutex_;
  std::condition_variable readQueued_;
  std::condition_variable writeQueued_;
  Queue reads_;
  Queue writes_;
  bool stopping_ = false;
  std::atomic<std::uint64_t> commits_{0};
  std::vector<std::thread> threads_;
};

}  // namespace service
