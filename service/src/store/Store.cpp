#include "store/Store.h"

#include "store/PostgresStore.h"
#include "store/SqliteStore.h"

namespace service {

void Store::saveMemberLater(const TokenDigest& tokenHash, std::optional<std::int64_t> tokenMember,
                            std::string tokenUdid, MemberRecord record, std::int64_t now,
                            SaveMemberDone done) {
  std::int64_t id = 0;
  try {
    id = saveMember(tokenHash, tokenMember, tokenUdid, record, now);
  } catch (...) {
    done(0, std::current_exception());
    return;
  }
  done(id, nullptr);
}

bool isPostgresAddress(std::string_view address) {
  return address.rfind("postgresql://", 0) == 0 || address.rfind("postgres://", 0) == 0;
}

std::unique_ptr<Store> openStore(const std::string& address, const StoreOptions& options) {
  if (isPostgresAddress(address)) return std::make_unique<PostgresStore>(address, options);
  return std::make_unique<SqliteStore>(address);
}

}  // namespace service
