/*
 * Keeps members and access tokens in SQLite, with tokens found by digest. Each method holds the
 * database lock until it returns, and those that write also open a transaction, so their reads and
 * writes take effect together. A token may exist without a member; saveMember links the two, and
 * setBirthplace completes the registration.
 */
#include "SqliteStore.h"

namespace service {

int SqliteStore::schemaVersion() {
  auto lock = db_.lock();
  return db_.schemaVersion();
}

// Returns the member actually linked, which is empty when the claim was not accepted. The token is
// stored either way.
std::optional<std::int64_t> SqliteStore::insertToken(const TokenDigest& hash,
                                                     std::optional<std::int64_t> claimedMember,
                                                     std::string_view udid, std::int64_t now,
                                                     std::int64_t expiresAt) {
  auto lock = db_.lock();
  Transaction tx(db_);
  std::optional<std::int64_t> member;
  if (claimedMember && !udid.empty()) {
    auto find = db_.prepare("SELECT udid FROM members WHERE id = ?1");
    find.bind(1, *claimedMember);
    // A claimed id counts only if the device text stored for that member matches.
    if (find.step() && find.columnText(0) == udid) member = claimedMember;
  }
  // Expired rows are cleared whenever a token is issued. A token whose expiry equals now is
  // already expired.
  db_.prepare("DELETE FROM tokens WHERE expires_at <= ?1").bind(1, now).run();
  auto insert = db_.prepare(
      "INSERT INTO tokens (hash, member_id, udid, issued_at, expires_at) VALUES (?1, ?2, ?3, ?4, ?5)");
  insert.bindBlob(1, hash.data(), hash.size());
  if (member) {
    insert.bind(2, *member);
  } else {
    insert.bindNull(2);
  }
  insert.bind(3, udid).bind(4, now).bind(5, expiresAt);
  insert.run();
  tx.commit();
  return member;
}

// Does not filter by expiry: an expired token is still returned with its time, so the caller can
// tell expired from unknown.
std::optional<TokenRecord> SqliteStore::findToken(const TokenDigest& hash) {
  auto lock = db_.lock();
  auto find = db_.prepare("SELECT member_id, expires_at, udid FROM tokens WHERE hash = ?1");
  find.bindBlob(1, hash.data(), hash.size());
  if (!find.step()) return std::nullopt;
  TokenRecord r;
  if (!find.columnIsNull(0)) r.memberId = find.columnInt(0);
  r.expiresAt = find.columnInt(1);
  r.udid = find.columnText(2);
  return r;
}

// Updates the token's member if it has one, else an unfinished registration from the same device,
// else inserts a new row.
std::int64_t SqliteStore::saveMember(const TokenDigest& tokenHash, std::optional<std::int64_t> tokenMember,
                                     std::string_view tokenUdid, const MemberRecord& record,
                                     std::int64_t now) {
  auto lock = db_.lock();
  Transaction tx(db_);
  std::optional<std::int64_t> existing = tokenMember;
  if (!existing && !tokenUdid.empty() && tokenUdid == record.udid) {
    // A missing birthplace marks a registration that stopped after step one. Reusing the newest
    // such row keeps a repeated first step from adding duplicates.
    auto half =
        db_.prepare("SELECT id FROM members WHERE udid = ?1 AND birthplace IS NULL ORDER BY id DESC LIMIT 1");
    half.bind(1, record.udid);
    if (half.step()) existing = half.columnInt(0);
  }
  std::int64_t id = 0;
  if (existing) {
    auto update = db_.prepare(
        "UPDATE members SET name = ?1, birth = ?2, udid = ?3, brand = ?4, updated_at = ?5 WHERE id = ?6");
    update.bind(1, record.name).bind(2, record.birth).bind(3, record.udid).bind(4, record.brand);
    update.bind(5, now).bind(6, *existing);
    update.run();
    id = *existing;
  } else {
    auto insert = db_.prepare(
        "INSERT INTO members (name, birth, udid, brand, created_at, updated_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?5) RETURNING id");
    insert.bind(1, record.name).bind(2, record.birth).bind(3, record.udid).bind(4, record.brand).bind(5, now);
    if (!insert.step()) db_.fail(SQLITE_ERROR, "insert member");
    id = insert.columnInt(0);
    // RETURNING leaves the statement open after its row is read, and SQLite refuses to commit
    // while a write is pending.
    insert.run();
  }
  // An empty tokenMember compares unequal to any id, so a token without a member is linked here.
  if (id != tokenMember) {
    auto bindToken = db_.prepare("UPDATE tokens SET member_id = ?1 WHERE hash = ?2");
    bindToken.bind(1, id).bindBlob(2, tokenHash.data(), tokenHash.size());
    bindToken.run();
  }
  tx.commit();
  return id;
}

bool SqliteStore::setBirthplace(std::int64_t memberId, std::string_view birthplace, std::int64_t now) {
  auto lock = db_.lock();
  Transaction tx(db_);
  auto update = db_.prepare("UPDATE members SET birthplace = ?1, updated_at = ?2 WHERE id = ?3 RETURNING id");
  update.bind(1, birthplace).bind(2, now).bind(3, memberId);
  // RETURNING yields a row only if the id exists, which tells an update from a miss.
  const bool found = update.step();
  update.run();
  tx.commit();
  return found;
}

std::optional<MemberRecord> SqliteStore::member(std::int64_t memberId) {
  auto lock = db_.lock();
  auto find = db_.prepare("SELECT name, birth, udid, brand, birthplace FROM members WHERE id = ?1");
  find.bind(1, memberId);
  if (!find.step()) return std::nullopt;
  MemberRecord r{find.columnText(0), find.columnText(1), find.columnText(2), find.columnText(3),
                 std::nullopt};
  // NULL stays an empty optional, distinct from an empty text.
  if (!find.columnIsNull(4)) r.birthplace = find.columnText(4);
  return r;
}

std::int64_t SqliteStore::memberCount() {
  auto lock = db_.lock();
  auto count = db_.prepare("SELECT COUNT(*) FROM members");
  // COUNT gives one row even for an empty table.
  count.step();
  return count.columnInt(0);
}

}  // namespace service
