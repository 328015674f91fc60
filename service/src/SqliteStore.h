/*
 * Implements the Store interface on top of a single Database member, so callers holding a Store
 * pointer reach SQLite through virtual calls. The Database is built from the path in the
 * constructor and lives exactly as long as the store.
 */
#pragma once
// The embedded back end: one SQLite file (Database.h) shared by the io threads under its mutex.

#include "Database.h"
#include "Store.h"

namespace service {

class SqliteStore : public Store {
 public:
  explicit SqliteStore(const std::string& path) : db_(path) {}

  std::string_view backend() const override { return "sqlite"; }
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

  // Hands out a reference to the member itself, so it must not be used after the store is
  // destroyed.
  Database& database() { return db_; }

 private:
  Database db_;
};

}  // namespace service
