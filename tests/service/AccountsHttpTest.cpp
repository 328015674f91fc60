// Tokens and members over HTTP.

#include <sqlite3.h>

#include <regex>

#include "ServiceFixture.h"
#include "common/Sha256.h"
#include "store/Schema.h"
#include "store/SqliteStore.h"

namespace service::test {
namespace {

using nlohmann::json;

// Endpoints that must answer 401 without a valid token. A new one is covered by the test of bad
// tokens only once it is listed here.
constexpr const char* kProtected[] = {
    "/api/RegisterStep1",      "/api/RegisterStep2", "/api/notification",     "/api/banner",
    "/api/AvailableClipList2", "/api/ClipText2",     "/api/CheckNumberGrade", "/api/DesignNumber1",
    "/api/DesignNumber2",      "/api/CheckStella",   "/api/MatchStella"};

// Builds a complete body for RegisterStep1. Tests compare the stored member with these defaults,
// and change one field at a time to see what is refused. The udid here is only what the body
// claims; the token has a device of its own from VerifyAccount.
json registration(const std::string& token, const std::string& dob = "1990-01-01T00:00:00",
                  const std::string& udid = "device-1") {
  return {{"token", token}, {"name", "skip register"}, {"DOB", dob}, {"udid", udid}, {"brand", "Chaba C7"}};
}

// The ASSERT keeps the lines below from looking up fields in an answer that is not a JSON object.
// It returns from this helper only, so the caller goes on with its next request.
void expectInvalidToken(const Answer& a, const std::string& what) {
  EXPECT_EQ(a.status, 401) << what;
  ASSERT_TRUE(a.body.is_object()) << what << ": " << a.raw;
  EXPECT_EQ(a.body["error"], "invalid token") << what;
  EXPECT_TRUE(a.body["detail"].is_string()) << what;
}

TEST_F(ServiceTest, VerifyAccountIssuesRandomTokensStoredOnlyAsHashes) {
  // Member id "0" is what a device sends before it has registered.
  const Answer a = srv().post("/api/VerifyAccount", {{"MemberId", "0"}, {"UDID", "356938035643809"}});
  ASSERT_EQ(a.status, 200) << a.raw;
  EXPECT_EQ(a.body["version"], "110");
  EXPECT_EQ(a.body["error"], false);
  const std::string token = a.body["Token"];
  EXPECT_TRUE(std::regex_match(token, std::regex("[0-9a-f]{32}"))) << token;
  // Also issues a second token, which is why the store is expected to hold two rows below.
  EXPECT_NE(srv().newToken(), token);
  EXPECT_NE(a.contentType.find("application/json"), std::string::npos);

  // The store holds the digest, never the token itself.
  if (store_.postgres()) {
    const auto rows = store_.query("SELECT encode(hash, 'hex'), udid FROM tokens");
    ASSERT_EQ(rows.size(), 2u);
    // The rows come in no fixed order, so the first token's digest may be in either.
    EXPECT_TRUE(rows[0][0] == toHex(Sha256::of(token)) || rows[1][0] == toHex(Sha256::of(token)));
    return;
  }
  // The service still has the database open, so the test looks at it through a read-only
  // connection of its own.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(dir_.file("service.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT hash, udid FROM tokens", -1, &stmt, nullptr), SQLITE_OK);
  const Sha256::Digest expected = Sha256::of(token);
  bool found = false;
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    const auto* blob = static_cast<const unsigned char*>(sqlite3_column_blob(stmt, 0));
    const int size = sqlite3_column_bytes(stmt, 0);
    // An ASSERT, because the comparison below reads as many bytes from the blob as a SHA-256
    // digest has, 32.
    ASSERT_EQ(size, 32);
    found = found || std::equal(expected.begin(), expected.end(), blob);
    // Checked for each row, so neither of the two tokens' rows may hold the first token's text.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(blob), 32).find(token), std::string::npos);
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  EXPECT_TRUE(found);
}

TEST_F(ServiceTest, VersionIsASetting) {
  ServerConfig config;
  config.version = "111";
  restart(config);
  EXPECT_EQ(srv().post("/api/VerifyAccount", {{"MemberId", "0"}, {"UDID", "x"}}).body["version"], "111");
}

// Covers a token that is absent, empty, of the wrong type, and of the right form but never issued
// (32 times "a" also matches the hex pattern). Each gets the same answer, so a client needs a
// single path for asking for a new token.
TEST_F(ServiceTest, EveryReadingRefusesMissingUnknownAndMalformedTokens) {
  for (const char* path : kProtected) {
    expectInvalidToken(srv().post(path, json::object()), std::string(path) + " without token");
    expectInvalidToken(srv().post(path, {{"token", ""}}), std::string(path) + " empty token");
    expectInvalidToken(srv().post(path, {{"token", 12345}}), std::string(path) + " numeric token");
    expectInvalidToken(srv().post(path, {{"token", std::string(32, 'a')}}),
                       std::string(path) + " unknown token");
  }
}

TEST_F(ServiceTest, TokensExpireAfterTheirLifetime) {
  const std::string token = srv().newToken();
  const json body = {{"token", token}, {"fid", 1}};
  // The default lifetime is 30 days, 30 * 86400 = 2,592,000 seconds. At 2,591,999 the token still
  // works; one second later it is refused, so the limit itself is already too late. The request in
  // between shows that using a token does not prolong it.
  clock_.advance(30 * 86400 - 1);
  EXPECT_EQ(srv().post("/api/AvailableClipList2", body).status, 200);
  clock_.advance(1);
  expectInvalidToken(srv().post("/api/AvailableClipList2", body), "expired");
  // A new token works again.
  EXPECT_EQ(srv().post("/api/AvailableClipList2", {{"token", srv().newToken()}, {"fid", 1}}).status, 200);
}

TEST_F(ServiceTest, TokenLifetimeIsASetting) {
  ServerConfig config;
  config.tokenLifetimeSeconds = 3600;
  restart(config);
  const std::string token = srv().newToken();
  // Advances by exactly the configured lifetime, the first second at which the token no longer
  // counts.
  clock_.advance(3600);
  expectInvalidToken(srv().post("/api/notification", {{"token", token}}), "one-hour token after an hour");
}

// Follows one token through both steps: the first creates the member and answers with the animal
// of the birth year, the second adds the birthplace and answers with the sun sign. The member is
// then read from the account store directly, past HTTP.
TEST_F(ServiceTest, RegistrationAssignsMemberAndZodiacs) {
  const std::string token = srv().newToken();
  const Answer step1 = srv().post("/api/RegisterStep1", registration(token));
  ASSERT_EQ(step1.status, 200) << step1.raw;
  ASSERT_TRUE(step1.body["memberid"].is_string());
  const std::string member = step1.body["memberid"];
  EXPECT_NE(member, "0");
  // The id travels as text: a decimal number without leading zeros, which the test can turn back
  // into the store's integer.
  EXPECT_TRUE(std::regex_match(member, std::regex("[1-9][0-9]*")));
  EXPECT_EQ(step1.body["zodiac"], "มะเส็ง");  // 1 January 1990 is before the Horse year began

  // The body carries no date, so the sign must come from the birth date stored in the first step,
  // reached through the token.
  const Answer step2 = srv().post("/api/RegisterStep2", {{"token", token}, {"POB", "กรุงเทพมหานคร"}});
  ASSERT_EQ(step2.status, 200) << step2.raw;
  EXPECT_EQ(step2.body["zodiac"], "ราศีมังกร");

  const auto stored = srv().server().accounts().member(std::stoll(member));
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->name, "skip register");
  EXPECT_EQ(stored->birth, "1990-01-01T00:00:00");
  EXPECT_EQ(stored->udid, "device-1");
  EXPECT_EQ(stored->brand, "Chaba C7");
  EXPECT_EQ(stored->birthplace, "กรุงเทพมหานคร");

  // Registering again with the same token updates the same member.
  const Answer again = srv().post("/api/RegisterStep1", registration(token, "1990-3-5T00:00:00"));
  EXPECT_EQ(again.body["memberid"], member);
  EXPECT_EQ(again.body["zodiac"], "มะเมีย");
  EXPECT_EQ(srv().server().accounts().member(std::stoll(member))->birth, "1990-03-05T00:00:00");
  EXPECT_EQ(srv().server().accounts().memberCount(), 1);
}

// A registration that failed after its first step is retried from the start with a new token:
// the device's unfinished member is reused, not left behind, but only by the device that keeps its
// secret.
TEST_F(ServiceTest, RetriedRegistrationReusesTheUnfinishedMember) {
  // The secret comes with the first verification of a device, and the test keeps it as the app
  // would.
  const Answer verified = srv().verify("0", "device-1");
  ASSERT_TRUE(verified.body["Secret"].is_string()) << verified.raw;
  const std::string secret = verified.body["Secret"];
  const std::string first =
      srv().post("/api/RegisterStep1", registration(verified.body["Token"])).body["memberid"];
  // Each attempt has a new token but the same device and secret, and must land on the first
  // member. Only the third goes on to step 2, which finishes the member and ends its reuse.
  for (int attempt = 0; attempt < 3; ++attempt) {
    const std::string token = srv().newToken("device-1", secret);
    const Answer again = srv().post("/api/RegisterStep1", registration(token, "1991-4-4T00:00:00"));
    ASSERT_EQ(again.status, 200) << again.raw;
    EXPECT_EQ(again.body["memberid"], first);
    if (attempt == 2) {
      EXPECT_EQ(srv().post("/api/RegisterStep2", {{"token", token}, {"POB", "น่าน"}}).status, 200);
    }
  }
  EXPECT_EQ(srv().server().accounts().memberCount(), 1);
  // The retries also replaced the birth date given in the first attempt.
  EXPECT_EQ(srv().server().accounts().member(std::stoll(first))->birth, "1991-04-04T00:00:00");

  // A finished member is not taken over by a new registration from the device, and another
  // device never reuses this one's unfinished member.
  const std::string next =
      srv().post("/api/RegisterStep1", registration(srv().newToken("device-1", secret))).body["memberid"];
  EXPECT_NE(next, first);
  // Token and body both name device-2 here, so the only thing that differs from the earlier
  // registrations is the device.
  json otherDevice = registration(srv().newToken("device-2"), "1990-01-01T00:00:00", "device-2");
  const std::string other = srv().post("/api/RegisterStep1", otherDevice).body["memberid"];
  EXPECT_NE(other, next);
  // A body naming another device than the token's does not reach that device's member.
  json claimed = registration(srv().newToken("device-3"));
  claimed["udid"] = "device-2";
  EXPECT_NE(srv().post("/api/RegisterStep1", claimed).body["memberid"], other);
  // The four are the finished first member, the next one from device-1, the one from device-2 and
  // the one from device-3; the three retries added none.
  EXPECT_EQ(srv().server().accounts().memberCount(), 4);
  EXPECT_EQ(srv().server().accounts().member(std::stoll(first))->birthplace, "น่าน");
}

// The device id is no secret (and the member ids count up): knowing both takes over nothing, neither a
// registered member nor one whose registration stopped half-way.
TEST_F(ServiceTest, AMemberIsTheDevicesThatKeepsItsSecret) {
  // Registers only the first step, so the member has no birthplace yet, which the test later uses
  // to see that nobody else filled it in.
  const Answer victim = srv().verify("0", "victim-imei");
  const std::string secret = victim.body["Secret"];
  const std::string member =
      srv()
          .post("/api/RegisterStep1",
                registration(victim.body["Token"], "1990-01-01T00:00:00", "victim-imei"))
          .body["memberid"];
  ASSERT_FALSE(member.empty());

  // The half-finished registration: another machine with the victim's device id, no secret or a
  // made-up one, registers and gets a member of its own.
  for (const std::string& guess : {std::string(), std::string(32, '0')}) {
    const Answer thief = srv().verify("0", "victim-imei", guess);
    ASSERT_EQ(thief.status, 200) << thief.raw;
    // A secret of the right form that the service has not seen is accepted as the device's own, so
    // the answer carries no new one. It still opens no existing member.
    if (!guess.empty()) {
      EXPECT_FALSE(thief.body.contains("Secret")) << "a well-formed secret is kept";
    }
    const json stolen = registration(thief.body["Token"], "2000-2-2T00:00:00", "victim-imei");
    const Answer taken = srv().post("/api/RegisterStep1", stolen);
    ASSERT_EQ(taken.status, 200) << taken.raw;
    EXPECT_NE(taken.body["memberid"], member);
  }
  // Registered: the victim's member id with its device id and a wrong or missing secret gives a token
  // for no member, which can neither read nor overwrite the victim's record.
  for (const std::string& guess : {std::string(), std::string(32, 'a'), std::string("not a secret")}) {
    const Answer thief = srv().verify(member, "victim-imei", guess);
    ASSERT_EQ(thief.status, 200) << thief.raw;
    // Step 2 has to be tried before step 1: step 1 would give this token a member of its own, and
    // step 2 would then succeed with 200 instead of 409.
    EXPECT_EQ(srv().post("/api/RegisterStep2", {{"token", thief.body["Token"]}, {"POB", "x"}}).status, 409);
    EXPECT_NE(
        srv()
            .post("/api/RegisterStep1", registration(thief.body["Token"], "2001-1-1T00:00:00", "victim-imei"))
            .body["memberid"],
        member);
  }
  // After five attempts with the same device id the record still has the date it was registered
  // with, and no birthplace.
  const auto stored = srv().server().accounts().member(std::stoll(member));
  EXPECT_EQ(stored->birth, "1990-01-01T00:00:00");
  EXPECT_FALSE(stored->birthplace);
  // The victim, with its secret, still is the member.
  const Answer back = srv().verify(member, "victim-imei", secret);
  // A device that sends its right secret is not given another, so the one it keeps stays valid.
  EXPECT_FALSE(back.body.contains("Secret"));
  EXPECT_EQ(srv().post("/api/RegisterStep2", {{"token", back.body["Token"]}, {"POB", "ภูเก็ต"}}).status, 200);

  // The secret is stored only as its digest.
  const std::string plain = secret;
  // Looks at the raw column in PostgreSQL: no row may hold the secret as text or as the bytes its
  // hex digits stand for, and exactly one must hold its SHA-256 digest.
  if (store_.postgres()) {
    EXPECT_EQ(store_.query("SELECT COUNT(*) FROM members WHERE position(convert_to('" + plain +
                           "', 'UTF8') in secret) > 0 OR encode(secret, 'hex') = '" + plain + "'")[0][0],
              "0");
    EXPECT_EQ(store_.query("SELECT COUNT(*) FROM members WHERE encode(secret, 'hex') = '" +
                           toHex(Sha256::of(secret)) + "'")[0][0],
              "1");
  }
}

// Members registered before the service gave out secrets have none: no token speaks for them any more
// (the app still gets every reading), so no device id can claim them.
TEST_F(ServiceTest, MembersWithoutASecretAreNeverClaimedAgain) {
  const std::string member = srv()
                                 .post("/api/RegisterStep1", registration(srv().newToken("old-phone"),
                                                                          "1990-01-01T00:00:00", "old-phone"))
                                 .body["memberid"];
  // The service is shut down first, so that it has let go of the store before the test changes it
  // from outside.
  server_.reset();
  // One statement serves both databases; setting the secret to NULL recreates a member from before
  // secrets existed.
  const std::string forget = "UPDATE members SET secret = NULL";
  if (store_.postgres()) {
    store_.sql(forget);
  } else {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(dir_.file("service.db").c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, forget.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }
  restart();
  const Answer a = srv().verify(member, "old-phone");
  ASSERT_EQ(a.status, 200);
  // Verification succeeds, yet the token is for no member, so step 2 answers 409 even though
  // member id and device are both right.
  EXPECT_EQ(srv().post("/api/RegisterStep2", {{"token", a.body["Token"]}, {"POB", "x"}}).status, 409);
  // A reading needs a valid token but no member, so it goes on working for such a phone.
  EXPECT_EQ(
      srv()
          .post("/api/CheckStella", {{"token", a.body["Token"]}, {"DOB1", "1990-1-5"}, {"DOB2", "2024-2-10"}})
          .status,
      200);
}

// The token itself is valid, so the answer is 409 and not 401: the client has to register, not ask
// for another token.
TEST_F(ServiceTest, BirthplaceNeedsARegisteredMember) {
  const Answer a = srv().post("/api/RegisterStep2", {{"token", srv().newToken()}, {"POB", "เชียงใหม่"}});
  EXPECT_EQ(a.status, 409);
  EXPECT_EQ(a.body["error"], "not registered");
}

// Member id, device and secret must all match before a token speaks for a member. A mismatch is
// not reported by VerifyAccount, which still answers 200; it shows only when step 2 answers 409.
TEST_F(ServiceTest, TokenSpeaksForAMemberOnlyFromItsOwnDevice) {
  const Answer firstAnswer = srv().verify("0", "device-1");
  const std::string secret = firstAnswer.body["Secret"];
  const std::string member =
      srv().post("/api/RegisterStep1", registration(firstAnswer.body["Token"])).body["memberid"];

  // The same member id, device and secret: the new token is the member's.
  const Answer same = srv().verify(member, "device-1", secret);
  const json pob = {{"token", same.body["Token"]}, {"POB", "ภูเก็ต"}};
  EXPECT_EQ(srv().post("/api/RegisterStep2", pob).status, 200);

  // Someone else's member id from another device gets a token for no member.
  for (const json& claim : {json{{"MemberId", member}, {"UDID", "device-2"}, {"Secret", secret}},
                            json{{"MemberId", member}, {"UDID", ""}, {"Secret", secret}},
                            json{{"MemberId", "999"}, {"UDID", "device-1"}, {"Secret", secret}}}) {
    const Answer other = srv().post("/api/VerifyAccount", claim);
    ASSERT_EQ(other.status, 200) << claim.dump();
    EXPECT_EQ(srv().post("/api/RegisterStep2", {{"token", other.body["Token"]}, {"POB", "x"}}).status, 409)
        << claim.dump();
  }
  // Still the value set by the rightful device, so none of the refused requests wrote its "x".
  EXPECT_EQ(srv().server().accounts().member(std::stoll(member))->birthplace, "ภูเก็ต");

  // The member id may also come as a number.
  const Answer numeric = srv().post(
      "/api/VerifyAccount", {{"MemberId", std::stoll(member)}, {"UDID", "device-1"}, {"Secret", secret}});
  EXPECT_EQ(srv().post("/api/RegisterStep2", {{"token", numeric.body["Token"]}, {"POB", "ตรัง"}}).status, 200);
  // A secret that is not text is refused.
  EXPECT_EQ(
      srv().post("/api/VerifyAccount", {{"MemberId", member}, {"UDID", "device-1"}, {"Secret", 5}}).status,
      400);
}

// Restarting without a config keeps the store. The member, the digest of its secret and the
// numbering of ids must therefore all come from disk, not from the memory of the old server.
TEST_F(ServiceTest, MembersSurviveARestartOnTheSameStore) {
  const Answer first = srv().verify("0", "device-1");
  const std::string secret = first.body["Secret"];
  const std::string member =
      srv().post("/api/RegisterStep1", registration(first.body["Token"])).body["memberid"];
  restart();
  const auto stored = srv().server().accounts().member(std::stoll(member));
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->name, "skip register");
  const Answer token = srv().verify(member, "device-1", secret);
  EXPECT_EQ(srv().post("/api/RegisterStep2", {{"token", token.body["Token"]}, {"POB", "x"}}).status, 200);
  // New members continue after the old ones.
  const std::string next =
      srv().post("/api/RegisterStep1", registration(srv().newToken("d2"))).body["memberid"];
  // Compared as numbers, since as text "10" would sort before "9".
  EXPECT_GT(std::stoll(next), std::stoll(member));
}

TEST_F(ServiceTest, StoreRunsInWalModeAtTheLatestSchema) {
  EXPECT_EQ(srv().store().schemaVersion(), kSchemaVersion);
  auto* sqlite = dynamic_cast<SqliteStore*>(&srv().store());
  // The cast gives null on another backend, where a journal mode has no meaning; the schema
  // version above is checked on both.
  if (!sqlite) GTEST_SKIP() << "SQLite only";
  EXPECT_EQ(sqlite->database().journalMode(), "wal");
}

TEST_F(ServiceTest, AStoreWithANewerSchemaIsRefused) {
  const std::string member =
      srv().post("/api/RegisterStep1", registration(srv().newToken())).body["memberid"];
  // Lets go of the store before its version is changed behind the service's back.
  server_.reset();
  // SQLite keeps the version in the database header as user_version, PostgreSQL in a table. The
  // ASSERT inside needs a lambda that returns void, and leaves only the lambda when it fails.
  const auto setVersion = [&](int version) {
    if (store_.postgres())
      return store_.sql("UPDATE schema_version SET version = " + std::to_string(version));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(dir_.file("service.db").c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, ("PRAGMA user_version=" + std::to_string(version)).c_str(), nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  };
  setVersion(99);
  // Opening must throw. Reaching the next line counts as a failure, and an exception of another
  // type is not caught here.
  try {
    openStore(store_.address());
    ADD_FAILURE() << "opened a store of a newer schema";
  } catch (const StoreError& e) {
    EXPECT_NE(std::string(e.what()).find("newer"), std::string::npos) << e.what();
  }
  // Nothing was touched: at its own version the store opens with the member in it.
  setVersion(kSchemaVersion);
  // Opened directly, without a server. Finding the member shows that the refused opening neither
  // migrated nor emptied the store.
  EXPECT_TRUE(openStore(store_.address())->member(std::stoll(member)));
}

TEST_F(ServiceTest, RegistrationRefusesBadFields) {
  const std::string token = srv().newToken();
  // Each case copies this valid body and spoils one field, so a 400 can only be due to that field.
  const json good = registration(token);
  struct Case {
    const char* key;
    json value;
  };
  // 30 February is well formed but not in the calendar. The others are text that is no date,
  // values of the wrong JSON type, a null, and a name of 600 characters, which is too long.
  const Case cases[] = {{"DOB", "1990-02-30T00:00:00"},
                        {"DOB", "yesterday"},
                        {"DOB", 19900101},
                        {"name", 7},
                        {"name", nullptr},
                        {"udid", json::array()},
                        {"brand", json::object()},
                        {"name", std::string(600, 'x')}};
  for (const auto& c : cases) {
    json body = good;
    body[c.key] = c.value;
    const Answer a = srv().post("/api/RegisterStep1", body);
    EXPECT_EQ(a.status, 400) << c.key << "=" << c.value.dump().substr(0, 40);
    EXPECT_TRUE(a.body.contains("error"));
  }
  for (const char* key : {"name", "DOB", "udid", "brand"}) {
    json body = good;
    // A field left out is refused just as a wrong one is; no default is filled in.
    body.erase(key);
    EXPECT_EQ(srv().post("/api/RegisterStep1", body).status, 400) << key;
  }
  // No refused request left a member behind, so the fields are checked before anything is stored.
  EXPECT_EQ(srv().server().accounts().memberCount(), 0);
}

}  // namespace
}  // namespace service::test
