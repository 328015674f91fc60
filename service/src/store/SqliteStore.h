#pragma once
// The embedded back end: one SQLite file (Database.h). Reads share one connection under its mutex;
// writes go to a single writer thread with a connection of its own, which runs every write pending
// at that moment in one transaction (a savepoint each, so one failing write undoes only itself)
// and one commit, hence one fsync for the lot: a group commit. A write is answered only after its
// commit, so an acknowledged write survives a power cut (synchronous=FULL).

#include <atomic>
#include <condition_variable>
#include <cstdint>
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
  explicit SqliteStore(const std::string& path);
  ~SqliteStore() override;

  std::string_view backend() const override { return "sqlite"; }
  int schemaVersion() override;
  std::optional<std::int64_t> insertToken(const TokenDigest& hash, std::optional<std::int64_t> claimedMember,
                                          std::string_view udid, std::int64_t now,
                                          std::int64_t expiresAt) override;
  std::optional<TokenRecord> findToken(const TokenDigest& hash) override;
  std::int64_t saveMember(const TokenDigest& tokenHash, std::optional<std::int64_t> tokenMember,
                          std::string_view tokenUdid, const MemberRecord& record, std::int64_t now) override;
  void saveMemberLater(const TokenDigest& tokenHash, std::optional<std::int64_t> tokenMember,
                       std::string tokenUdid, MemberRecord record, std::int64_t now,
                       SaveMemberDone done) override;
  bool setBirthplace(std::int64_t memberId, std::string_view birthplace, std::int64_t now) override;
  std::optional<MemberRecord> member(std::int64_t memberId) override;
  std::int64_t memberCount() override;

  // The connection that reads.
  Database& database() { return reads_; }
  // While the returned lock is held, writes queue up; released, they commit as one batch.
  std::unique_lock<std::mutex> holdWrites() { return writes().lock(); }
  // Transactions committed by the writer.
  std::uint64_t commits() const { return commits_.load(); }

 private:
  // A write: `run` does it inside the batch's transaction and returns its result; `done` hears
  // the result or the error once the batch is committed or has failed.
  struct Write {
    std::function<std::int64_t(Database&)> run;
    std::function<void(std::int64_t, std::exception_ptr)> done;
  };

  Database& writes() { return writer_ ? *writer_ : reads_; }
  void submit(Write write);
  // Submits and waits for the commit; rethrows the write's error.
  std::int64_t writeAndWait(std::function<std::int64_t(Database&)> run);
  void writerLoop();
  void runBatch(Database& db, std::vector<Write>& batch, std::vector<std::int64_t>& results,
                std::vector<std::exception_ptr>& errors);

  Database reads_;
  std::unique_ptr<Database> writer_;  // none for ":memory:", whose data only one connection sees
  std::mutex queueMutex_;
  std::condition_variable queued_;
  std::vector<Write> queue_;
  bool stopping_ = false;
  std::atomic<std::uint64_t> commits_{0};
  std::thread thread_;
};

}  // namespace service
