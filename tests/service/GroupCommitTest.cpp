// Writes under load: SQLite commits the writes pending at one moment together; each is answered
// after its commit, and one that fails undoes only itself.

#include <libpq-fe.h>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <regex>
#include <set>
#include <thread>

#include "ServiceFixture.h"
#include "common/Sha256.h"
#include "store/PostgresStore.h"
#include "store/SqliteStore.h"

namespace service::test {
namespace {

using nlohmann::json;

// Loads the store with simultaneous registrations and checks that a write refused inside a shared
// commit takes nothing else down with it. The two service tests go through HTTP from many client
// threads, then restart the service and compare the stored members with the acknowledged ones. The
// store tests queue saveMember calls while a hold object keeps them back, wait on a condition
// variable for the callbacks, and compare commit counts before and after. Refusals come from
// database triggers keyed on the member's name, so a name alone decides which write fails.
constexpr const char* kRefused = "refused";

// Makes the store refuse to bind a token to a member named `name`: the member row is written
// first, so a refused registration must also take its member back.
void refuseBindingMembersNamed(SqliteStore& store, const std::string& name) {
  // The trigger is part of the database's schema rather than a temporary one, so it stays in the
  // file across a reopen. RAISE(ABORT) undoes only the statement that fired it and leaves the
  // transaction open, so the member row inserted just before is still there until the store itself
  // undoes it. That is the behaviour the callers test.
  auto& db = store.database();
  auto lock = db.lock();
  const std::string sql =
      "CREATE TRIGGER refuse_binding BEFORE UPDATE OF member_id ON tokens "
      "WHEN (SELECT name FROM members WHERE id = NEW.member_id) = '" +
      name + "' BEGIN SELECT RAISE(ABORT, 'refused by the test'); END";
  db.exec(sql.c_str());
}

json registration(const std::string& token, const std::string& name, const std::string& udid) {
  return {{"token", token}, {"name", name}, {"DOB", "1990-01-01T00:00:00"}, {"udid", udid}, {"brand", "b"}};
}

// One acknowledged registration as the client saw it. The id stays the string from the JSON
// answer, and expectKept turns it into a number to look the member up.
struct Registered {
  std::string name;
  std::string udid;
  std::string memberId;
};

// `threads` clients at once, each registering `each` new devices; every `refuseEvery`-th
// registration (0: none) carries the refused name. Returns the acknowledged ones.
std::vector<Registered> registerConcurrently(int port, int threads, int each, int refuseEvery,
                                             std::atomic<int>& unexpected, std::atomic<int>& refused) {
  // Guards only the result vector, as the two counters are atomic. It is taken just for the
  // append, so the requests themselves overlap.
  std::mutex mutex;
  std::vector<Registered> out;
  std::vector<std::thread> clients;
  for (int t = 0; t < threads; ++t) {
    clients.emplace_back([&, t] {
      httplib::Client client("127.0.0.1", port);
      for (int i = 0; i < each; ++i) {
        const std::string udid = "dev-" + std::to_string(t) + "-" + std::to_string(i);
        // Numbers the registrations across all threads, so the share refused does not depend on
        // timing. With 10 each, thread 1 at i = 2 is number 12, and 12 % 4 == 0 makes it a refused
        // one. The test for zero comes first because a remainder by 0 is undefined.
        const bool refuse = refuseEvery > 0 && (t * each + i) % refuseEvery == 0;
        const std::string name = refuse ? kRefused : "member " + udid;
        const auto v = client.Post("/api/VerifyAccount", json{{"MemberId", "0"}, {"UDID", udid}}.dump(),
                                   "application/json");
        if (!v || v->status != 200) {
          ++unexpected;
          continue;
        }
        const auto r =
            client.Post("/api/RegisterStep1", registration(json::parse(v->body)["Token"], name, udid).dump(),
                        "application/json");
        if (!r) {
          ++unexpected;
          continue;
        }
        // With exceptions off, a malformed body becomes a discarded value that fails the checks
        // below and counts as unexpected. A parse error thrown here would leave the thread's
        // function and end the whole process.
        const json body = json::parse(r->body, nullptr, false);
        if (refuse) {
          // The request's own clear error, in the usual shape.
          const bool clear =
              r->status == 500 && body == json{{"error", "internal error"}, {"detail", "The store failed."}};
          // Picks which counter to raise: a refusal in any other shape, even a success, counts as
          // unexpected.
          ++(clear ? refused : unexpected);
          continue;
        }
        if (r->status != 200 || !body.contains("memberid")) {
          ++unexpected;
          continue;
        }
        std::lock_guard<std::mutex> lock(mutex);
        out.push_back({name, udid, body["memberid"]});
      }
    });
  }
  // The threads hold references to the mutex and the vector, so all must finish before the vector
  // is returned.
  for (auto& c : clients) c.join();
  return out;
}

// Expects the store to hold exactly the given members and no others. The set catches an id handed
// out twice, and the total count catches a member row left behind by a refused registration, which
// no lookup by acknowledged id would find.
void expectKept(RunningServer& srv, const std::vector<Registered>& registered) {
  std::set<std::string> ids;
  for (const auto& r : registered) {
    ids.insert(r.memberId);
    const auto stored = srv.server().accounts().member(std::stoll(r.memberId));
    ASSERT_TRUE(stored) << r.memberId;
    EXPECT_EQ(stored->name, r.name);
    EXPECT_EQ(stored->udid, r.udid);
  }
  EXPECT_EQ(ids.size(), registered.size()) << "two registrations got one member";
  EXPECT_EQ(srv.server().accounts().memberCount(), static_cast<std::int64_t>(registered.size()));
}

TEST_F(ServiceTest, ConcurrentRegistrationsAreAllAcknowledgedDistinctAndKeptAcrossARestart) {
  ServerConfig config = testConfig();
  config.threads = 2;
  config.logRequests = false;
  restart(config);
  constexpr int kThreads = 16;
  constexpr int kEach = 12;
  std::atomic<int> unexpected{0};
  std::atomic<int> refused{0};
  const auto registered = registerConcurrently(srv().port(), kThreads, kEach, 0, unexpected, refused);
  EXPECT_EQ(unexpected.load(), 0);
  ASSERT_EQ(registered.size(), static_cast<std::size_t>(kThreads * kEach));
  restart(config);  // a new process would find the same: each was committed before its answer
  expectKept(srv(), registered);
}

TEST_F(ServiceTest, ARefusedRegistrationAmongConcurrentOnesGetsItsErrorAndLeavesNoMember) {
  // The cast gives null for any other back end, and the test is skipped, since the trigger is
  // written in SQLite's dialect.
  auto* sqlite = dynamic_cast<SqliteStore*>(&srv().store());
  if (!sqlite) GTEST_SKIP() << "SQLite only";
  refuseBindingMembersNamed(*sqlite, kRefused);
  constexpr int kThreads = 12;
  constexpr int kEach = 10;
  std::atomic<int> unexpected{0};
  std::atomic<int> refused{0};
  const auto registered = registerConcurrently(srv().port(), kThreads, kEach, 4, unexpected, refused);
  EXPECT_EQ(unexpected.load(), 0);
  // 12 threads with 10 registrations each make 120, numbered 0 to 119. Every fourth is refused, so
  // 30 fail and 90 must be kept. The totals need kThreads * kEach to be divisible by 4.
  EXPECT_EQ(refused.load(), kThreads * kEach / 4);
  EXPECT_EQ(registered.size(), static_cast<std::size_t>(kThreads * kEach - refused.load()));
  restart();
  expectKept(srv(), registered);
}

TEST(AccountsGroupCommit, AFailingWriteInABatchUndoesOnlyItself) {
  if (testBackend() != "sqlite") GTEST_SKIP() << "SQLite only";
  TempDir dir;
  const std::string path = dir.file("store.db");
  const std::vector<std::string> names = {"first", kRefused, "third"};
  std::vector<TokenDigest> tokens;
  // Sized up front because each callback writes to its own index, in whatever order the answers
  // come.
  std::vector<std::int64_t> ids(names.size(), 0);
  std::vector<std::exception_ptr> errors(names.size());
  {
    SqliteStore store(path);
    refuseBindingMembersNamed(store, kRefused);
    for (std::size_t i = 0; i < names.size(); ++i) {
      tokens.push_back(Sha256::of("token " + std::to_string(i)));
      NewToken token;
      token.hash = tokens[i];
      token.udid = "dev-" + std::to_string(i);
      token.secret = Sha256::of("secret " + std::to_string(i));
      token.now = 100;
      token.expiresAt = 100000;
      store.insertToken(token);
    }
    // Read after the tokens are inserted, so that commits made for them do not count towards the
    // batch.
    const auto commitsBefore = store.commits();
    std::mutex mutex;
    std::condition_variable answered;
    std::size_t count = 0;
    {
      // The hold ends with this inner block, before the wait below. Waiting while it still lives
      // would wait for writes that it keeps back.
      const auto hold = store.holdWrites();  // the three queue up and go in one batch
      for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string udid = "dev-" + std::to_string(i);
        // The index is captured by value because the loop moves on before the callback runs. The
        // rest is captured by reference, which holds because the test waits for all three answers
        // before those locals go.
        store.saveMember(tokens[i], MemberRecord{names[i], "1990-01-01T00:00:00", udid, "b", std::nullopt},
                         200, store.deadlineFromNow(), [&, i](std::int64_t id, std::exception_ptr error) {
                           std::lock_guard<std::mutex> lock(mutex);
                           ids[i] = id;
                           errors[i] = error;
                           ++count;
                           // Notified with the mutex still held, so the waiting test cannot wake,
                           // return and destroy the condition variable in the middle of this call.
                           answered.notify_all();
                         });
      }
    }
    std::unique_lock<std::mutex> lock(mutex);
    answered.wait(lock, [&] { return count == names.size(); });
    // One commit covers all three although the second failed, so its changes were undone within
    // the batch and the batch was not run again.
    EXPECT_EQ(store.commits(), commitsBefore + 1);
  }
  EXPECT_FALSE(errors[0]);
  EXPECT_FALSE(errors[2]);
  ASSERT_TRUE(errors[1]);
  // Rethrowing is the way to look inside an exception_ptr, and a null one must not be rethrown,
  // hence the ASSERT above. An exception of another type passes the handler and fails the test.
  try {
    std::rethrow_exception(errors[1]);
  } catch (const StoreError& e) {
    EXPECT_EQ(e.kind(), StoreError::Kind::Failed);
  }

  // The first store is closed by now, so what is read here comes from the database file and not
  // from anything it kept in memory.
  SqliteStore reopened(path);
  EXPECT_EQ(reopened.memberCount(), 2);
  for (std::size_t i : {0u, 2u}) {
    const auto member = reopened.member(ids[i]);
    ASSERT_TRUE(member) << names[i];
    EXPECT_EQ(member->name, names[i]);
    EXPECT_EQ(reopened.findToken(tokens[i])->memberId, ids[i]);
  }
  // The refused token itself is still stored, as it was inserted earlier on its own. Only its
  // binding to a member is absent.
  EXPECT_FALSE(reopened.findToken(tokens[1])->memberId);
}

// PostgreSQL commits what queued up while its connections were busy as one batch (one implicit
// transaction). One write in it that fails rolls the batch back; each then runs alone, so the others
// are kept and only that one hears of it.
TEST(AccountsGroupCommit, PostgresBatchesAndAFailingWriteUndoesOnlyItself) {
  TempDir dir;
  const TestStore test(dir);
  if (!test.postgres()) GTEST_SKIP() << "PostgreSQL only";
  StoreOptions oneConnection;  // batches form per connection
  oneConnection.connections = 1;
  PostgresStore store(test.address(), oneConnection);
  // The name is spelled out in the SQL and must stay equal to kRefused. The trigger fires on
  // updates of member_id alone, so inserting the tokens does not set it off.
  test.sql(
      "CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN IF (SELECT name FROM members "
      "WHERE id = NEW.member_id) = 'refused' THEN RAISE EXCEPTION 'refused by the test'; END IF; RETURN NEW; "
      "END $$; CREATE TRIGGER refuse BEFORE UPDATE OF member_id ON tokens FOR EACH ROW EXECUTE FUNCTION "
      "refuse()");
  // Answers how many commits the registrations took.
  const auto registerAtOnce = [&](const std::vector<std::string>& names, std::vector<std::int64_t>& ids,
                                  std::vector<std::exception_ptr>& errors) {
    std::vector<TokenDigest> tokens;
    for (std::size_t i = 0; i < names.size(); ++i) {
      NewToken token;
      // The names go into the hash, so the calls below, which share one store, get different
      // tokens as long as their names differ.
      token.hash = Sha256::of(names[i] + " token " + std::to_string(i));
      token.udid = "dev-" + names[i];
      token.secret = Sha256::of(names[i] + " secret " + std::to_string(i));
      token.now = 100;
      token.expiresAt = 100000;
      store.insertToken(token);
      tokens.push_back(token.hash);
    }
    ids.assign(names.size(), 0);
    errors.assign(names.size(), nullptr);
    std::mutex mutex;
    std::condition_variable answered;
    std::size_t count = 0;
    // Taken after the token inserts, so the difference returned counts only what the held
    // registrations needed.
    const auto commits = store.commits();
    {
      const auto hold = store.holdCalls();
      for (std::size_t i = 0; i < names.size(); ++i) {
        store.saveMember(tokens[i], MemberRecord{names[i], "1990-01-01T00:00:00", "dev", "b", std::nullopt},
                         200, store.deadlineFromNow(), [&, i](std::int64_t id, std::exception_ptr error) {
                           std::lock_guard<std::mutex> lock(mutex);
                           ids[i] = id;
                           errors[i] = error;
                           ++count;
                           answered.notify_all();
                         });
      }
    }
    std::unique_lock<std::mutex> lock(mutex);
    answered.wait(lock, [&] { return count == names.size(); });
    return store.commits() - commits;
  };

  std::vector<std::int64_t> ids;
  std::vector<std::exception_ptr> errors;
  EXPECT_EQ(registerAtOnce({"one", "two", "three"}, ids, errors), 1u) << "three writes, one commit";
  for (std::size_t i = 0; i < 3; ++i) EXPECT_FALSE(errors[i]) << i;

  // The batch of three rolls back without a commit. Run alone, "first" commits, the refused one
  // fails and "third" commits, which makes 2.
  EXPECT_EQ(registerAtOnce({"first", kRefused, "third"}, ids, errors), 2u)
      << "the batch failed; the two good ones committed alone";
  EXPECT_FALSE(errors[0]);
  EXPECT_FALSE(errors[2]);
  ASSERT_TRUE(errors[1]);
  try {
    std::rethrow_exception(errors[1]);
  } catch (const StoreError& e) {
    EXPECT_EQ(e.kind(), StoreError::Kind::Failed);
  }
  // Three from the first call and two from the second.
  EXPECT_EQ(store.memberCount(), 5);
  EXPECT_EQ(store.member(ids[0])->name, "first");
  EXPECT_EQ(store.member(ids[2])->name, "third");
  EXPECT_EQ(test.query("SELECT COUNT(*) FROM members WHERE name = 'refused'")[0][0], "0");

  // A check left to the commit (a deferred trigger) fails after the statement itself succeeded: the
  // write is answered only once its commit held, so it hears the error, and nothing is kept.
  test.sql(
      "CREATE FUNCTION refuse_late() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN IF NEW.name = 'late' THEN "
      "RAISE EXCEPTION 'refused at the commit'; END IF; RETURN NEW; END $$; CREATE CONSTRAINT TRIGGER "
      "refuse_late AFTER INSERT ON members DEFERRABLE INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION "
      "refuse_late()");
  registerAtOnce({"late"}, ids, errors);
  EXPECT_TRUE(errors[0]);
  EXPECT_EQ(store.memberCount(), 5);
}

// A statement sent right behind another of the same kind whose preparation then fails (a locked
// table) went without a preparation of its own, so it did not run: it goes again, prepared, and is
// not answered with the other's failure.
TEST(AccountsGroupCommit, PostgresStatementBehindAFailedPreparationRunsAgain) {
  TempDir dir;
  const TestStore test(dir);
  if (!test.postgres()) GTEST_SKIP() << "PostgreSQL only";
  StoreOptions options;
  // With a single connection the second write has to go behind the first on that same connection,
  // which is the case under test.
  options.connections = 1;
  // This short time-out sets the first write's deadline. The second write gets 30 seconds of its
  // own, so it outlives the table lock that makes the first one fail.
  options.timeout = std::chrono::milliseconds(1000);
  PostgresStore store(test.address(), options);
  std::vector<TokenDigest> tokens;
  for (int i = 0; i < 2; ++i) {
    NewToken token;
    token.hash = Sha256::of("behind " + std::to_string(i));
    token.udid = "dev";
    token.secret = Sha256::of("behind secret " + std::to_string(i));
    token.now = 100;
    token.expiresAt = 100000;
    store.insertToken(token);
    tokens.push_back(token.hash);
  }
  // A connection outside the store. Its open transaction keeps the table locked until the ROLLBACK
  // further down.
  PGconn* holder = PQconnectdb(test.address().c_str());
  ASSERT_EQ(PQstatus(holder), CONNECTION_OK);
  PQclear(PQexec(holder, "BEGIN; LOCK TABLE members IN ACCESS EXCLUSIVE MODE"));

  std::mutex mutex;
  std::condition_variable answered;
  // The optional tells "not answered yet" from "answered without error", which is a null
  // exception_ptr inside a filled optional.
  std::optional<std::exception_ptr> first, second;
  std::int64_t secondId = 0;
  const MemberRecord record{"n", "1990-01-01T00:00:00", "dev", "b", std::nullopt};
  store.saveMember(tokens[0], record, 200, store.deadlineFromNow(), [&](std::int64_t, std::exception_ptr e) {
    std::lock_guard<std::mutex> lock(mutex);
    first = e;
    answered.notify_all();
  });
  // Until its preparation waits for the table.
  const std::string schema = std::regex_replace(test.address(), std::regex(".*search_path%3D"), "");
  const std::string waiting =
      "SELECT count(*) FROM pg_locks l JOIN pg_class c ON c.oid = l.relation JOIN pg_namespace n ON "
      "n.oid = c.relnamespace WHERE NOT l.granted AND n.nspname = '" +
      schema + "'";
  // Asks over the connection that holds the lock, whose transaction stays open. Sending the second
  // write before the first is seen waiting would leave their order on the connection unproven.
  for (bool seen = false; !seen;) {
    PGresult* r = PQexec(holder, waiting.c_str());
    ASSERT_EQ(PQresultStatus(r), PGRES_TUPLES_OK) << PQerrorMessage(holder);
    seen = std::string(PQgetvalue(r, 0, 0)) != "0";
    PQclear(r);
  }
  store.saveMember(tokens[1], record, 200, std::chrono::steady_clock::now() + std::chrono::seconds(30),
                   [&](std::int64_t id, std::exception_ptr e) {
                     std::lock_guard<std::mutex> lock(mutex);
                     second = e;
                     secondId = id;
                     answered.notify_all();
                   });
  {
    // A scope of its own, so that the mutex is free again for the second write's callback. The
    // predicate also covers an answer that came before the wait began.
    std::unique_lock<std::mutex> lock(mutex);
    answered.wait(lock, [&] { return first.has_value(); });
  }
  EXPECT_TRUE(*first) << "the first one's preparation waited past its time-out";
  // The lock is let go only after the first write has failed. Released earlier, it could let that
  // preparation succeed, and nothing would have to run again.
  PQclear(PQexec(holder, "ROLLBACK"));
  PQfinish(holder);
  std::unique_lock<std::mutex> lock(mutex);
  answered.wait(lock, [&] { return second.has_value(); });
  EXPECT_FALSE(*second);
  EXPECT_GT(secondId, 0);
}

}  // namespace
}  // namespace service::test
