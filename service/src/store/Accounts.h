#pragma once
// Access tokens, device secrets and members, on top of a Store. A token is 128 random bits shown to
// the client once; the store keeps only its SHA-256, the device id it was issued for, the member it
// speaks for (if any), the digest of the device's secret and its expiry. Valid tokens are also held
// in memory (TokenCache), so that a reading checks its token without the store.
//
// A device is known by a secret the service gives it (128 random bits, kept by the app, stored
// here only as its digest): a token speaks for a member only if the member was registered with the
// same secret, and a registration that failed half-way is taken up again only by its own device.
// The device id alone, which is no secret, never suffices.
//
// Every call that needs the store is asynchronous and answers by its deadline at the latest.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "common/Clock.h"
#include "common/Sha256.h"
#include "store/Store.h"
#include "store/TokenCache.h"

namespace service {

enum class TokenState { Valid, Missing, Unknown, Expired };

struct AccountsConfig {
  std::int64_t tokenLifetimeSeconds = 30 * 86400;
  // Live tokens per device secret; issuing one more drops the oldest.
  int tokensPerDevice = 8;
  std::size_t tokenCacheSize = 100000;
  // A cached token is confirmed with the store again (in the background) once this old, so a
  // revocation by another instance holds here within about this time.
  std::int64_t tokenRecheckSeconds = 60;
  // How often expired tokens are dropped from the store (0: never by itself).
  std::chrono::milliseconds purgeInterval{10 * 60 * 1000};
};

struct IssuedAccess {
  std::string token;
  std::optional<std::string> newSecret;  // set when the device had none: it must keep it
  std::optional<std::int64_t> memberId;
};

class Accounts {
 public:
  Accounts(Store& store, const Clock& clock, AccountsConfig config = {});
  ~Accounts();
  Accounts(const Accounts&) = delete;
  Accounts& operator=(const Accounts&) = delete;

  // A token for a device. `secretText` is what the device keeps (32 hex digits); without a valid
  // one it gets a new secret. The token speaks for `memberIdText` only when that member exists and
  // was registered with the same secret and device id.
  void issueToken(std::string_view memberIdText, std::string udid, std::string_view secretText,
                  Deadline deadline, Done<IssuedAccess> done);

  // From memory: Valid or Expired for a cached token, Missing for "", Unknown when only the store
  // can tell (lookupToken). Never waits.
  TokenState cachedTokenState(const Sha256::Digest& hash);
  void lookupToken(const Sha256::Digest& hash, Deadline deadline, Done<TokenState> done);

  // Stores a member for the token (Store::saveMember): its id, or 0 if the token is not stored.
  void registerMember(const Sha256::Digest& token, MemberRecord record, Deadline deadline,
                      Done<std::int64_t> done);
  // The birth of the token's member, whose birthplace is now stored; nullopt without a member.
  void setBirthplace(const Sha256::Digest& token, std::string birthplace, Deadline deadline,
                     Done<std::optional<std::string>> done);

  // Drops expired tokens now, in batches, and answers how many (tests; also runs every purgeInterval).
  std::int64_t purgeExpiredNow();

  // Blocking (tests, tools).
  std::optional<MemberRecord> member(std::int64_t memberId);
  std::int64_t memberCount();
  std::size_t cachedTokens() { return cache_.size(); }
  // Waits until no callback of a store call is pending (tests: a check made in the background).
  void waitIdle();
  Store& store() { return store_; }

  // Ends the store's pending calls (Store::shutdown), stops the purging and waits for the callbacks
  // already running, none of which waits for the database. The destructor does it too.
  void shutdown();

 private:
  class Ticket;
  // Wraps a callback so that shutdown() can wait until it has run and let go of what it holds.
  template <class T>
  Done<T> counted(Done<T> done);
  void purgeLoop();

  Store& store_;
  const Clock& clock_;
  AccountsConfig config_;
  TokenCache cache_;
  std::mutex mutex_;
  std::condition_variable changed_;
  int running_ = 0;  // callbacks not yet done
  bool stopping_ = false;
  std::thread purger_;
};

}  // namespace service
