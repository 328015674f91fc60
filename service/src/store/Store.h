#pragma once
// What the service keeps: members and access tokens (as digests), behind one interface with two
// back ends: SQLite, embedded (a file path), and PostgreSQL (a postgresql:// address), which
// several instances can share. Each operation is one transaction; every value is bound, never
// spliced into SQL. Both back ends run the same numbered schema steps (Schema.h) at start-up and
// refuse a database whose schema is newer than this program.
//
// Every operation is asynchronous and never blocks its caller: it runs on the store's own threads
// and answers its callback exactly once, by its deadline at the latest (with `busy`). The blocking
// forms at the end are for tests and tools, never for a thread that serves connections.

#include <array>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "store/Pending.h"

namespace service {

using TokenDigest = std::array<std::uint8_t, 32>;

// A store failure the client should hear about as such (a status, not a crash).
class StoreError : public std::runtime_error {
 public:
  enum class Kind {
    Busy,         // locked, overloaded or past its time-out: try again shortly
    Unavailable,  // the database cannot be reached (the service reconnects by itself)
    ReadOnly,     // the database refuses writes
    Failed,       // anything else
  };
  StoreError(Kind kind, const std::string& what) : std::runtime_error(what), kind_(kind) {}
  Kind kind() const { return kind_; }
  bool busy() const { return kind_ == Kind::Busy; }

 private:
  Kind kind_;
};

struct MemberRecord {
  std::string name;
  std::string birth;  // "1990-01-01T00:00:00"
  std::string udid;
  std::string brand;
  std::optional<std::string> birthplace;
};

struct TokenRecord {
  std::optional<std::int64_t> memberId;
  std::string udid;
  std::int64_t expiresAt = 0;
};

// A token to keep. The device is known by the digest of the secret the service gave it; a token
// speaks for `claimedMember` only when that member was registered with the same secret and device id.
struct NewToken {
  TokenDigest hash{};
  std::optional<std::int64_t> claimedMember;
  std::string udid;
  TokenDigest secret{};
  std::int64_t now = 0;
  std::int64_t expiresAt = 0;
  // Tokens of the same secret kept besides the new one; the oldest beyond go.
  int keepOthers = 7;
};

struct IssuedToken {
  std::optional<std::int64_t> memberId;  // the member it speaks for
  std::vector<TokenDigest> revoked;      // tokens of the device dropped to make room
};

struct StoreOptions {
  int connections = 4;                      // PostgreSQL connections
  std::chrono::milliseconds timeout{5000};  // per statement (and the blocking forms' wait)
  std::chrono::milliseconds connectTimeout{3000};
};

class Store {
 public:
  explicit Store(std::chrono::milliseconds timeout) : timeout_(timeout) {}
  virtual ~Store() = default;
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  virtual std::string_view backend() const = 0;  // "sqlite" or "postgresql"
  // At start-up and in tests: blocks.
  virtual int schemaVersion() = 0;

  virtual void findToken(const TokenDigest& hash, Deadline deadline,
                         Done<std::optional<TokenRecord>> done) = 0;
  // Stores a token (see NewToken) and drops the device's oldest beyond its share.
  virtual void insertToken(NewToken token, Deadline deadline, Done<IssuedToken> done) = 0;
  // Updates the token's member if it has one; else the unfinished member (its birthplace never
  // stored) registered with the token's secret, if any; else creates a member with that secret.
  // Binds the token to it. Answers its id (never 0, never reused), or 0 if the token is not stored.
  virtual void saveMember(const TokenDigest& token, MemberRecord record, std::int64_t now, Deadline deadline,
                          Done<std::int64_t> done) = 0;
  // Stores the birthplace of the token's member; answers the member's birth, nullopt without one.
  virtual void setBirthplace(const TokenDigest& token, std::string birthplace, std::int64_t now,
                             Deadline deadline, Done<std::optional<std::string>> done) = 0;
  // Drops at most `limit` tokens expired at `now`; answers how many.
  virtual void purgeTokens(std::int64_t now, int limit, Deadline deadline, Done<std::int64_t> done) = 0;
  virtual void member(std::int64_t memberId, Deadline deadline, Done<std::optional<MemberRecord>> done) = 0;
  virtual void memberCount(Deadline deadline, Done<std::int64_t> done) = 0;

  // Answers every pending call with `unavailable` at once and wakes whatever waits on the database;
  // calls from now on fail the same way. Never waits for the database. The destructor does it too.
  virtual void shutdown() = 0;

  std::chrono::milliseconds timeout() const { return timeout_; }
  Deadline deadlineFromNow() const { return std::chrono::steady_clock::now() + timeout_; }

  // Blocking forms (tests, tools): wait for the answer and rethrow its error.
  std::optional<TokenRecord> findToken(const TokenDigest& hash);
  IssuedToken insertToken(NewToken token);
  std::int64_t saveMember(const TokenDigest& token, MemberRecord record, std::int64_t now);
  std::optional<std::string> setBirthplace(const TokenDigest& token, std::string birthplace,
                                           std::int64_t now);
  std::int64_t purgeTokens(std::int64_t now, int limit);
  std::optional<MemberRecord> member(std::int64_t memberId);
  std::int64_t memberCount();

 protected:
  // A call answered by `done`, failed by the watch at `deadline` unless answered before.
  template <class T>
  std::shared_ptr<Pending<T>> track(Deadline deadline, Done<T> done) {
    // Not make_shared: the watch's weak hold must not keep the call's memory.
    std::shared_ptr<Pending<T>> call(new Pending<T>(std::move(done)));
    watch_.watch(deadline, call);
    return call;
  }
  // Fails every tracked call; from now on each fails at once.
  void stopCalls();

 private:
  std::chrono::milliseconds timeout_;
  DeadlineWatch watch_;
};

bool isPostgresAddress(std::string_view address);

// A postgresql:// (or postgres://) address opens PostgreSQL, anything else is a SQLite path
// (":memory:" a private in-memory one). Creates or migrates the schema. Throws StoreError.
std::unique_ptr<Store> openStore(const std::string& address, const StoreOptions& options = {});

}  // namespace service
