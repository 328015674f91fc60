/*
 * Gives the asynchronous store its blocking forms and picks the back end that fits an address. A
 * blocking form goes through await, which starts the overload taking a deadline and a callback,
 * then sleeps on a future until that callback settles it. The deadline is the store's own timeout
 * counted from the moment of the call.
 */
#include "store/Store.h"

#include <future>

#include "store/PostgresStore.h"
#include "store/SqliteStore.h"

namespace service {
namespace {

// Runs an asynchronous call and waits for its answer.
template <class T, class Start>
T await(Start start) {
  // Shared, so that the callback owns the promise too: another thread may still be inside
  // set_value when get() wakes and this frame is gone.
  auto promise = std::make_shared<std::promise<T>>();
  auto result = promise->get_future();
  start([promise](T value, std::exception_ptr error) {
    if (error) {
      promise->set_exception(error);
    } else {
      promise->set_value(std::move(value));
    }
  });
  // Rethrows an error stored above in the calling thread. The wait has no limit of its own; it
  // relies on the call being answered by its deadline.
  return result.get();
}

}  // namespace

void Store::stopCalls() {
  watch_.stop(
      std::make_exception_ptr(StoreError(StoreError::Kind::Unavailable, "the store is shutting down")));
}

std::optional<TokenRecord> Store::findToken(const TokenDigest& hash) {
  // Capturing by reference works because await runs the lambda before it returns.
  return await<std::optional<TokenRecord>>(
      [&](auto done) { findToken(hash, deadlineFromNow(), std::move(done)); });
}

IssuedToken Store::insertToken(NewToken token) {
  return await<IssuedToken>(
      [&](auto done) { insertToken(std::move(token), deadlineFromNow(), std::move(done)); });
}

std::int64_t Store::saveMember(const TokenDigest& token, MemberRecord record, std::int64_t now) {
  return await<std::int64_t>(
      [&](auto done) { saveMember(token, std::move(record), now, deadlineFromNow(), std::move(done)); });
}

std::optional<std::string> Store::setBirthplace(const TokenDigest& token, std::string birthplace,
                                                std::int64_t now) {
  return await<std::optional<std::string>>([&](auto done) {
    setBirthplace(token, std::move(birthplace), now, deadlineFromNow(), std::move(done));
  });
}

std::int64_t Store::purgeTokens(std::int64_t now, int limit) {
  return await<std::int64_t>([&](auto done) { purgeTokens(now, limit, deadlineFromNow(), std::move(done)); });
}

std::optional<MemberRecord> Store::member(std::int64_t memberId) {
  return await<std::optional<MemberRecord>>(
      [&](auto done) { member(memberId, deadlineFromNow(), std::move(done)); });
}

std::int64_t Store::memberCount() {
  return await<std::int64_t>([&](auto done) { memberCount(deadlineFromNow(), std::move(done)); });
}

bool isPostgresAddress(std::string_view address) {
  return address.rfind("postgresql://", 0) == 0 || address.rfind("postgres://", 0) == 0;
}

std::unique_ptr<Store> openStore(const std::string& address, const StoreOptions& options) {
  if (isPostgresAddress(address)) return std::make_unique<PostgresStore>(address, options);
  return std::make_unique<SqliteStore>(address, options);
}

}  // namespace service
