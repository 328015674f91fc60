#pragma once
// The shared back end: PostgreSQL through libpq, for one or several service instances on one
// database. A small pool of connections, each with its statements prepared once; values go as
// bound parameters. Every statement has a deadline (the server's statement_timeout and our own
// wait on the socket), so a slow database gives 503s rather than a pile of stuck io threads. A
// connection that breaks is dropped and made again on its next use, so the service rides out the
// database going away and coming back. Member ids come from an identity column: two instances
// never hand out the same one.

#include <libpq-fe.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "store/Store.h"

namespace service {

class PostgresStore : public Store {
 public:
  // Connects once to create or migrate the schema; throws StoreError.
  PostgresStore(std::string address, StoreOptions options);
  ~PostgresStore() override;

  std::string_view backend() const override { return "postgresql"; }
  int schemaVersion() override;
  std::optional<std::int64_t> insertToken(const TokenDigest& hash, std::optional<std::int64_t> claimedMember,
                                          std::string_view udid, std::int64_t now,
                                          std::int64_t expiresAt) override;
  std::optional<TokenRecord> findToken(const TokenDigest& hash) override;
  std::int64_t saveMember(const TokenDigest& tokenHash, std::optional<std::int64_t> tokenMember,
                          std::string_view tokenUdid, const MemberRecord& record, std::int64_t now) override;
  bool setBirthplace(std::int64_t memberId, std::string_view birthplace, std::int64_t now) override;
  std::optional<MemberRecord> member(std::int64_t memberId) override;
  std::int64_t memberCount() override;

  class Connection;
  class Lease;

 private:
  Lease acquire();
  void release(Connection* connection);
  template <class Operation>
  auto withConnection(Operation operation);
  void migrate();
  void migrateOn(Lease& c);

  std::string address_;
  StoreOptions options_;
  std::mutex mutex_;
  std::condition_variable freed_;
  std::vector<std::unique_ptr<Connection>> all_;
  std::vector<Connection*> idle_;
};

}  // namespace service
