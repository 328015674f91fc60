#pragma once
// What the service keeps: members and access tokens (as digests), behind one interface with two
// back ends: SQLite, embedded (a file path), and PostgreSQL (a postgresql:// address), which
// several instances can share. Each operation is one transaction; every value is bound, never
// spliced into SQL. Both back ends run the same numbered schema steps (Schema.h) at start-up and
// refuse a database whose schema is newer than this program.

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

struct StoreOptions {
  int connections = 4;                      // PostgreSQL pool size
  std::chrono::milliseconds timeout{5000};  // per statement, and for a free connection
  std::chrono::milliseconds connectTimeout{3000};
};

class Store {
 public:
  virtual ~Store() = default;

  virtual std::string_view backend() const = 0;  // "sqlite" or "postgresql"
  virtual int schemaVersion() = 0;

  // Drops expired tokens and stores a new one, bound to `claimedMember` when that member exists
  // and was registered from the same non-empty `udid`. Returns the member it is bound to.
  virtual std::optional<std::int64_t> insertToken(const TokenDigest& hash,
                                                  std::optional<std::int64_t> claimedMember,
                                                  std::string_view udid, std::int64_t now,
                                                  std::int64_t expiresAt) = 0;
  virtual std::optional<TokenRecord> findToken(const TokenDigest& hash) = 0;

  // Updates the token's member if it has one; else, when the token's device (`tokenUdid`, equal to
  // the record's) has a member whose birthplace was never stored, updates that one; else creates a
  // member. Binds the token to it; returns its id (never 0, never reused).
  virtual std::int64_t saveMember(const TokenDigest& tokenHash, std::optional<std::int64_t> tokenMember,
                                  std::string_view tokenUdid, const MemberRecord& record,
                                  std::int64_t now) = 0;
  // saveMember for a caller that must not wait: `done` gets the id, or the error (a StoreError
  // for a store failure), exactly once, maybe on another thread. SQLite commits every write
  // pending at that moment together (one fsync); this default runs saveMember at once.
  using SaveMemberDone = std::function<void(std::int64_t memberId, std::exception_ptr error)>;
  virtual void saveMemberLater(const TokenDigest& tokenHash, std::optional<std::int64_t> tokenMember,
                               std::string tokenUdid, MemberRecord record, std::int64_t now,
                               SaveMemberDone done);
  // False if the member does not exist.
  virtual bool setBirthplace(std::int64_t memberId, std::string_view birthplace, std::int64_t now) = 0;
  virtual std::optional<MemberRecord> member(std::int64_t memberId) = 0;
  virtual std::int64_t memberCount() = 0;
};

bool isPostgresAddress(std::string_view address);

// A postgresql:// (or postgres://) address opens PostgreSQL, anything else is a SQLite path
// (":memory:" a private in-memory one). Creates or migrates the schema. Throws StoreError.
std::unique_ptr<Store> openStore(const std::string& address, const StoreOptions& options = {});

}  // namespace service
