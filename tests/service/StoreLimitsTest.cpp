// Growth that nobody signed in for: tokens per client address and per device are limited, expired
// tokens are purged, and the tokens held in memory follow what the store says. Also the limit on
// repeated log lines, and the prefix on PostgreSQL's own notices.

#include <sqlite3.h>

#include <future>
#include <mutex>

#include "ServiceFixture.h"
#include "common/Log.h"
#include "http/RateLimit.h"
#include "store/Accounts.h"

namespace service::test {
namespace {

using nlohmann::json;

class StoreLimitsTest : public ServiceTest {
 protected:
  // Rows of the tokens table, read beside the service.
  std::int64_t tokenRows() {
    const std::string count = "SELECT COUNT(*) FROM tokens";
    if (store_.postgres()) return std::stoll(store_.query(count)[0][0]);
    sqlite3* db = nullptr;
    std::int64_t n = -1;
    if (sqlite3_open_v2(dir_.file("service.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
      sqlite3_stmt* stmt = nullptr;
      if (sqlite3_prepare_v2(db, count.c_str(), -1, &stmt, nullptr) == SQLITE_OK &&
          sqlite3_step(stmt) == SQLITE_ROW)
        n = sqlite3_column_int64(stmt, 0);
      sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return n;
  }
  // Drops every token from the store behind the service's back, as another instance revoking them would.
  void dropAllTokens() {
    if (store_.postgres()) return store_.sql("DELETE FROM tokens");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(dir_.file("service.db").c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "DELETE FROM tokens", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }
  int reading(const std::string& token) {
    return srv().post("/api/MatchStella", {{"token", token}, {"stella1", 1}, {"stella2", 2}}).status;
  }
};

TEST_F(StoreLimitsTest, TokensFromOneAddressAreLimited) {
  ServerConfig config = testConfig();
  config.tokensPerSecondPerAddress = 1;
  config.tokenBurstPerAddress = 3;
  restart(config);
  std::string token;
  for (int i = 0; i < 3; ++i) {
    token = srv().newToken("d" + std::to_string(i));
    ASSERT_FALSE(token.empty()) << i;
  }
  const Answer refused = srv().verify("0", "d9");
  EXPECT_EQ(refused.status, 429) << refused.raw;
  EXPECT_EQ(refused.body["error"], "too many requests");
  EXPECT_EQ(tokenRows(), 3);
  // Readings with a token go on; a second later one more token may be had.
  EXPECT_EQ(reading(token), 200);
  clock_.advance(1);
  EXPECT_EQ(srv().verify("0", "d9").status, 200);
  EXPECT_EQ(srv().verify("0", "d10").status, 429);
}

TEST(AddressRateLimit, CountsAnIpv6ClientByItsPrefix) {
  const struct {
    const char* address;
    const char* key;
  } cases[] = {
      {"192.0.2.7", "192.0.2.7"},
      {"2001:db8:1:2:aaaa:bbbb:cccc:dddd", "2001:db8:1:2::/64"},
      {"2001:db8:1:2::1", "2001:db8:1:2::/64"},
      {"::ffff:192.0.2.7", "192.0.2.7"},
      {"not an address", "not an address"},
  };
  for (const auto& c : cases) EXPECT_EQ(AddressRateLimit::key(c.address), c.key) << c.address;
  AddressRateLimit limit(1, 2);
  EXPECT_TRUE(limit.allow("2001:db8:1:2::1", 0));
  EXPECT_TRUE(limit.allow("2001:db8:1:2::2", 0));
  EXPECT_FALSE(limit.allow("2001:db8:1:2::3", 0));
  EXPECT_TRUE(limit.allow("2001:db8:1:3::1", 0));
  EXPECT_EQ(limit.retryAfter("2001:db8:1:2::9", 0), 1);
}

TEST_F(StoreLimitsTest, ADeviceKeepsItsNewestTokensOnly) {
  ServerConfig config = testConfig();
  config.tokensPerDevice = 3;
  restart(config);
  const Answer first = srv().verify("0", "phone");
  const std::string secret = first.body["Secret"];
  std::vector<std::string> tokens{first.body["Token"]};
  const std::string other = srv().newToken("another-phone");
  for (int i = 0; i < 3; ++i) {
    clock_.advance(1);
    tokens.push_back(srv().newToken("phone", secret));
  }
  // The oldest went, from the store and from memory alike; another device's stays.
  EXPECT_EQ(reading(tokens[0]), 401);
  for (std::size_t i = 1; i < tokens.size(); ++i) EXPECT_EQ(reading(tokens[i]), 200) << i;
  EXPECT_EQ(reading(other), 200);
  EXPECT_EQ(tokenRows(), 4);
}

TEST_F(StoreLimitsTest, ExpiredTokensArePurged) {
  for (int i = 0; i < 5; ++i) ASSERT_FALSE(srv().newToken("d" + std::to_string(i)).empty());
  clock_.advance(30 * 86400);
  const std::string fresh = srv().newToken("d9");
  EXPECT_EQ(srv().server().accounts().purgeExpiredNow(), 5);
  EXPECT_EQ(tokenRows(), 1);
  EXPECT_EQ(reading(fresh), 200);
  EXPECT_EQ(srv().server().accounts().purgeExpiredNow(), 0);
}

TEST_F(StoreLimitsTest, TokensInMemoryFollowTheStore) {
  ServerConfig config = testConfig();
  config.tokenCacheSize = 16;
  restart(config);
  // More tokens than memory holds: those it dropped are found in the store again.
  std::vector<std::string> tokens;
  for (int i = 0; i < 40; ++i) tokens.push_back(srv().newToken("d" + std::to_string(i)));
  EXPECT_LE(srv().server().accounts().cachedTokens(), 16u);
  for (const auto& t : tokens) EXPECT_EQ(reading(t), 200);

  // A token the store no longer holds (revoked by another instance) goes once it is confirmed again,
  // which happens in the background after a minute; meanwhile it is served from memory.
  const std::string token = tokens.back();
  dropAllTokens();
  EXPECT_EQ(reading(token), 200);
  clock_.advance(61);
  EXPECT_EQ(reading(token), 200);
  srv().server().accounts().waitIdle();
  EXPECT_EQ(reading(token), 401);
}

TEST(LogLimiter, RepeatedLinesAreCountedInsteadOfWritten) {
  std::vector<std::string> lines;
  LogLimiter log(2, std::chrono::seconds(10), [&](const std::string& line) { lines.push_back(line); });
  const auto t0 = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
  for (int i = 0; i < 5; ++i)
    log.writeAt(t0 + std::chrono::seconds(i), "busy", "store error: busy " + std::to_string(i));
  log.writeAt(t0, "unavailable", "store error: unavailable");
  log.writeAt(t0 + std::chrono::seconds(10), "busy", "store error: busy again");
  EXPECT_EQ(lines, (std::vector<std::string>{"store error: busy 0\n", "store error: busy 1\n",
                                             "store error: unavailable\n",
                                             "store error: busy again (3 more like it not shown)\n"}));
}

TEST_F(StoreLimitsTest, PostgresNoticesArePrefixedAndLimited) {
  if (!store_.postgres()) GTEST_SKIP() << "PostgreSQL only";
  store_.sql(
      "CREATE FUNCTION say_hello() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RAISE NOTICE 'hello from "
      "the database'; RETURN NEW; END $$; CREATE TRIGGER hello BEFORE INSERT ON tokens FOR EACH ROW EXECUTE "
      "FUNCTION say_hello()");
  std::mutex mutex;
  std::vector<std::string> lines;
  serviceLog().setSink([&](const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex);
    lines.push_back(line);
  });
  for (int i = 0; i < 20; ++i) ASSERT_FALSE(srv().newToken("d" + std::to_string(i)).empty());
  serviceLog().setSink({});
  std::lock_guard<std::mutex> lock(mutex);
  std::size_t hello = 0;
  for (const auto& line : lines) {
    if (line.find("hello from the database") == std::string::npos) continue;
    ++hello;
    EXPECT_EQ(line.rfind("postgresql: NOTICE:", 0), 0u) << line;
  }
  EXPECT_GE(hello, 1u);
  EXPECT_LE(hello, 5u) << "twenty notices, a few lines";
}

// A text the database cannot hold (a NUL: the HTTP layer refuses it first) is refused through the call's
// callback like any failure, not thrown at its caller; the accounts still stop at once.
TEST(PostgresText, ANulIsRefusedThroughTheCallback) {
  TempDir dir;
  const TestStore test(dir);
  if (!test.postgres()) GTEST_SKIP() << "PostgreSQL only";
  const auto store = openStore(test.address());
  ManualClock clock(utc(2026, 12, 22));
  Accounts accounts(*store, clock);
  std::promise<std::exception_ptr> refused;
  accounts.registerMember(
      Sha256::of("t"), MemberRecord{std::string("a\0b", 3), "1990-01-01T00:00:00", "d", "b", {}},
      store->deadlineFromNow(), [&](std::int64_t, std::exception_ptr error) { refused.set_value(error); });
  const std::exception_ptr error = refused.get_future().get();
  ASSERT_TRUE(error);
  try {
    std::rethrow_exception(error);
  } catch (const StoreError& e) {
    EXPECT_EQ(e.kind(), StoreError::Kind::Failed);
  }
  accounts.shutdown();
}

}  // namespace
}  // namespace service::test
