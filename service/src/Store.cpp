/*
 * Picks the back end from the address: a PostgreSQL URL prefix selects PostgresStore, anything
 * else goes to SqliteStore as a path.
 */
#include "Store.h"

#include "PostgresStore.h"
#include "SqliteStore.h"

namespace service {

bool isPostgresAddress(std::string_view address) {
  // Searching backwards from position 0 can match only at the start, which makes this a
  // case-sensitive prefix test.
  return address.rfind("postgresql://", 0) == 0 || address.rfind("postgres://", 0) == 0;
}

std::unique_ptr<Store> openStore(const std::string& address, const StoreOptions& options) {
  if (isPostgresAddress(address)) return std::make_unique<PostgresStore>(address, options);
  return std::make_unique<SqliteStore>(address);
}

}  // namespace service
