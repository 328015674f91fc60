/*
 * Issues, checks and binds login tokens and keeps the member rows they point to, all through one
 * shared database that each public method locks before its first statement. A client gets a token
 * first, possibly with no member behind it. checkToken turns the token text into a TokenCheck, and
 * registerMember takes that result to create or update the member and tie the token to it.
 * setBirthplace then fills the column whose NULL marks a registration as half done.
 */
#include "Accounts.h"

#include <charconv>

#include "SecureRandom.h"

namespace service {
namespace {

// The whole text must be one positive decimal number: "12x", " 12", "0", an empty text and an
// overflowing value all give nullopt.
std::optional<std::int64_t> parseMemberId(std::string_view text) {
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value <= 0) return std::nullopt;
  return value;
}

}  // namespace

Accounts::Accounts(Database& db, const Clock& clock, std::int64_t tokenLifetimeSeconds)
    : db_(db), clock_(clock), lifetime_(tokenLifetimeSeconds) {}

// Only the hash is stored, so the returned text is the one copy of the token. An unknown member
// id, or one whose udid differs, is no error: the token is issued with a NULL member_id.
std::string Accounts::issueToken(std::string_view memberIdText, std::string_view udid) {
  const std::string token = newTokenText();
  const Sha256::Digest hash = Sha256::of(token);
  const std::int64_t now = clock_.nowSeconds();

  auto lock = db_.lock();
  Transaction tx(db_);
  std::optional<std::int64_t> member;
  if (const auto id = parseMemberId(memberIdText); id && !udid.empty()) {
    auto find = db_.prepare("SELECT udid FROM members WHERE id = ?1");
    find.bind(1, *id);
    if (find.step() && find.columnText(0) == udid) member = id;
  }
  // Uses the same limit as checkToken: a token issued at 1000 for 3600 seconds is expired at 4600.
  // Once its row is deleted here, checkToken reports Unknown instead of Expired.
  db_.prepare("DELETE FROM tokens WHERE expires_at <= ?1").bind(1, now).run();
  auto insert = db_.prepare(
      "INSERT INTO tokens (hash, member_id, udid, issued_at, expires_at) VALUES (?1, ?2, ?3, ?4, ?5)");
  insert.bindBlob(1, hash.data(), hash.size());
  if (member) {
    insert.bind(2, *member);
  } else {
    insert.bindNull(2);
  }
  insert.bind(3, udid).bind(4, now).bind(5, now + lifetime_);
  insert.run();
  tx.commit();
  return token;
}

TokenCheck Accounts::checkToken(std::string_view token) {
  TokenCheck check;
  if (token.empty()) return check;
  check.hash = Sha256::of(token);
  auto lock = db_.lock();
  auto find = db_.prepare("SELECT member_id, expires_at, udid FROM tokens WHERE hash = ?1");
  find.bindBlob(1, check.hash.data(), check.hash.size());
  if (!find.step()) {
    check.state = TokenState::Unknown;
    return check;
  }
  if (find.columnInt(1) <= clock_.nowSeconds()) {
    check.state = TokenState::Expired;
    return check;
  }
  check.state = TokenState::Valid;
  if (!find.columnIsNull(0)) check.memberId = find.columnInt(0);
  check.udid = find.columnText(2);
  return check;
}

// The member comes from the token, else from this device's newest row without a birthplace, else
// from a new insert. Repeating an interrupted registration therefore reuses its row.
std::int64_t Accounts::registerMember(const TokenCheck& token, const MemberRecord& record) {
  const std::int64_t now = clock_.nowSeconds();
  auto lock = db_.lock();
  Transaction tx(db_);
  std::optional<std::int64_t> existing = token.memberId;
  // The token must have been issued for the same udid as the record, or one device could take up
  // another's half-done row.
  if (!existing && !token.udid.empty() && token.udid == record.udid) {
    auto half = db_.prepare(
        "SELECT id FROM members WHERE udid = ?1 AND birthplace IS NULL ORDER BY id DESC LIMIT 1");
    half.bind(1, record.udid);
    if (half.step()) existing = half.columnInt(0);
  }
  std::int64_t id = 0;
  if (existing) {
    // birthplace and created_at are left as they were.
    auto update = db_.prepare(
        "UPDATE members SET name = ?1, birth = ?2, udid = ?3, brand = ?4, updated_at = ?5 WHERE id = ?6");
    update.bind(1, record.name).bind(2, record.birth).bind(3, record.udid).bind(4, record.brand);
    update.bind(5, now).bind(6, *existing);
    update.run();
    id = *existing;
    if (!token.memberId) {
      auto bindToken = db_.prepare("UPDATE tokens SET member_id = ?1 WHERE hash = ?2");
      bindToken.bind(1, id).bindBlob(2, token.hash.data(), token.hash.size());
      bindToken.run();
    }
  } else {
    auto insert = db_.prepare(
        "INSERT INTO members (name, birth, udid, brand, created_at, updated_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?5) RETURNING id");
    insert.bind(1, record.name).bind(2, record.birth).bind(3, record.udid).bind(4, record.brand).bind(5, now);
    if (!insert.step()) db_.fail(SQLITE_ERROR, "insert member");
    id = insert.columnInt(0);
    insert.run();
    auto bindToken = db_.prepare("UPDATE tokens SET member_id = ?1 WHERE hash = ?2");
    bindToken.bind(1, id).bindBlob(2, token.hash.data(), token.hash.size());
    bindToken.run();
  }
  tx.commit();
  return id;
}

bool Accounts::setBirthplace(std::int64_t memberId, std::string_view birthplace) {
  const std::int64_t now = clock_.nowSeconds();
  auto lock = db_.lock();
  Transaction tx(db_);
  // RETURNING yields a row only if the id matched, so step() tells whether the member exists.
  auto update = db_.prepare("UPDATE members SET birthplace = ?1, updated_at = ?2 WHERE id = ?3 RETURNING id");
  update.bind(1, birthplace).bind(2, now).bind(3, memberId);
  const bool found = update.step();
  update.run();
  tx.commit();
  return found;
}

std::optional<MemberRecord> Accounts::member(std::int64_t memberId) {
  auto lock = db_.lock();
  auto find = db_.prepare("SELECT name, birth, udid, brand, birthplace FROM members WHERE id = ?1");
  find.bind(1, memberId);
  if (!find.step()) return std::nullopt;
  MemberRecord r{find.columnText(0), find.columnText(1), find.columnText(2), find.columnText(3),
                 std::nullopt};
  // A NULL birthplace stays nullopt, distinct from an empty text.
  if (!find.columnIsNull(4)) r.birthplace = find.columnText(4);
  return r;
}

std::int64_t Accounts::memberCount() {
  auto lock = db_.lock();
  auto count = db_.prepare("SELECT COUNT(*) FROM members");
  count.step();
  return count.columnInt(0);
}

}  // namespace service
