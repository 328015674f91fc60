#pragma once
// Access tokens and members. A token is 128 random bits shown to the client once; the store keeps
// only its SHA-256, the device id it was issued for, the member it speaks for (if any) and its
// expiry.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/Clock.h"
#include "common/Sha256.h"
#include "store/Store.h"

namespace service {

enum class TokenState { Valid, Missing, Unknown, Expired };

struct TokenCheck {
  TokenState state = TokenState::Missing;
  Sha256::Digest hash{};
  std::optional<std::int64_t> memberId;  // set for a valid token bound to a member
  std::string udid;                      // the device the token was issued for
};

class Accounts {
 public:
  Accounts(Store& store, const Clock& clock, std::int64_t tokenLifetimeSeconds);

  // Issues a token for a device. The token speaks for `memberIdText` only when that member
  // exists and was registered from the same non-empty device id; otherwise it speaks for no
  // member yet (a new or unknown device), and RegisterStep1 will bind it.
  std::string issueToken(std::string_view memberIdText, std::string_view udid);

  TokenCheck checkToken(std::string_view token);

  // Stores a member for the token: updates the token's member if it has one; else, when the
  // token's device already registered a member whose second step never completed (a failed
  // registration the app retries from the start), updates that one; else creates a member. The
  // token is bound to the member. One transaction. Returns the member id (never 0).
  std::int64_t registerMember(const TokenCheck& token, const MemberRecord& record);
  // The same without waiting: `done` hears the id or the error, maybe on another thread.
  void registerMemberLater(const TokenCheck& token, MemberRecord record, Store::SaveMemberDone done);

  // False if the member does not exist.
  bool setBirthplace(std::int64_t memberId, std::string_view birthplace);

  std::optional<MemberRecord> member(std::int64_t memberId);
  std::int64_t memberCount();

 private:
  Store& store_;
  const Clock& clock_;
  std::int64_t lifetime_;
};

}  // namespace service
