#pragma once
// The shared back end: PostgreSQL through libpq, for one or several service instances on one
// database. One driver thread of its own runs every statement through libpq's non-blocking
// interface in pipeline mode: a few connections, each with as many statements in flight as the
// load needs, so neither the io threads nor any thread per statement ever waits on the database.
// Each operation is one statement (an implicit transaction of its own), prepared once per
// connection, values as bound parameters. Connections are made on demand without blocking, and
// dropped when they break or stop answering; a read whose connection broke runs once more on a
// fresh one, a write never (its outcome is unknown). Member ids come from an identity column: two
// instances never hand out the same one.

#include <libpq-fe.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "store/Store.h"

namespace service {

class PostgresStore : public Store {
 public:
  // Connects once to create or migrate the schema (blocking, at start-up); throws StoreError.
  PostgresStore(std::string address, StoreOptions options);
  ~PostgresStore() override;

  std::string_view backend() const override { return "postgresql"; }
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

  // While the returned lock is held, calls queue up; released, they go as one batch (tests).
  std::unique_lock<std::mutex> holdCalls() { return std::unique_lock<std::mutex>(holdMutex_); }
  // Batches committed.
  std::uint64_t commits() const { return commits_.load(); }

  struct Query;
  class Connection;

 private:
  // `key`: writes of one key go through one connection (0: any).
  template <class T, class Read>
  void submit(int statement, std::vector<std::optional<std::string>> params, bool read, Deadline deadline,
              Done<T> done, Read readAnswer, std::size_t key = 0);
  void migrate();
  void driverLoop();
  void dispatch();
  bool alive(Connection& c);
  void startConnect(Connection& c);
  void advanceConnect(Connection& c);
  void readInput(Connection& c);
  void takeResults(Connection& c, bool broken);
  // Sends a batch: its statements, then one Sync, which commits them together.
  void send(Connection& c, std::vector<std::unique_ptr<Query>> batch);
  // At a batch's Sync: answers its statements, or sends them again one by one if it failed.
  void endBatch(Connection& c);
  void flush(Connection& c);
  // What a lost connection's statements without an answer do: fail, or go once more on another
  // (reads, which change nothing; all, when the server said it ran none of them).
  enum class Retry { None, Reads, All };
  // The connection broke or stopped answering.
  void lose(Connection& c, const StoreError& why, Retry retry);
  void connectFailed(Connection& c, const std::string& why);
  void failQueued(const StoreError& why);

  std::string address_;
  StoreOptions options_;
  std::mutex mutex_;
  std::mutex holdMutex_;
  std::atomic<std::uint64_t> commits_{0};
  std::vector<std::unique_ptr<Query>> incoming_;
  bool stopping_ = false;
  int wake_ = -1;
  // The driver thread's own.
  std::deque<std::unique_ptr<Query>> queued_;
  std::vector<std::unique_ptr<Connection>> connections_;
  std::thread driver_;
};

}  // namespace service
