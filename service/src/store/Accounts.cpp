#include "store/Accounts.h"

#include <charconv>

#include "common/SecureRandom.h"

namespace service {
namespace {

std::optional<std::int64_t> parseMemberId(std::string_view text) {
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value <= 0) return std::nullopt;
  return value;
}

}  // namespace

Accounts::Accounts(Store& store, const Clock& clock, std::int64_t tokenLifetimeSeconds)
    : store_(store), clock_(clock), lifetime_(tokenLifetimeSeconds) {}

std::string Accounts::issueToken(std::string_view memberIdText, std::string_view udid) {
  const std::string token = newTokenText();
  const std::int64_t now = clock_.nowSeconds();
  store_.insertToken(Sha256::of(token), parseMemberId(memberIdText), udid, now, now + lifetime_);
  return token;
}

TokenCheck Accounts::checkToken(std::string_view token) {
  TokenCheck check;
  if (token.empty()) return check;
  check.hash = Sha256::of(token);
  const auto found = store_.findToken(check.hash);
  if (!found) {
    check.state = TokenState::Unknown;
    return check;
  }
  if (found->expiresAt <= clock_.nowSeconds()) {
    check.state = TokenState::Expired;
    return check;
  }
  check.state = TokenState::Valid;
  check.memberId = found->memberId;
  check.udid = found->udid;
  return check;
}

std::int64_t Accounts::registerMember(const TokenCheck& token, const MemberRecord& record) {
  return store_.saveMember(token.hash, token.memberId, token.udid, record, clock_.nowSeconds());
}

void Accounts::registerMemberLater(const TokenCheck& token, MemberRecord record, Store::SaveMemberDone done) {
  store_.saveMemberLater(token.hash, token.memberId, token.udid, std::move(record), clock_.nowSeconds(),
                         std::move(done));
}

bool Accounts::setBirthplace(std::int64_t memberId, std::string_view birthplace) {
  return store_.setBirthplace(memberId, birthplace, clock_.nowSeconds());
}

std::optional<MemberRecord> Accounts::member(std::int64_t memberId) {
  return store_.member(memberId);
}

std::int64_t Accounts::memberCount() {
  return store_.memberCount();
}

}  // namespace service
