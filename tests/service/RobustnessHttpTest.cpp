// Broken requests: each gets a JSON error with a fitting status, and nothing stored is lost.

#include <atomic>
#include <thread>
#include <vector>

#include "ServiceFixture.h"

namespace service::test {
namespace {

using nlohmann::json;

// Registers one member over HTTP before each test, sends the service broken, hostile or parallel
// requests, then checks that this member is still there. SetUp leaves the session token and the
// member id in the fixture. Tests pass refused answers to expectJsonError and end with
// expectMemberIntact, which reads the account straight from the server object and then uses the
// token once more. That shows the requests neither changed the stored data nor stopped the server
// from answering.
class RobustnessTest : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    token_ = srv().newToken();
    const Answer reg = srv().post("/api/RegisterStep1", {{"token", token_},
                                                         {"name", "สมชาย"},
                                                         {"DOB", "1985-06-15T00:00:00"},
                                                         {"udid", "device-1"},
                                                         {"brand", "x"}});
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs with an empty
    // token or with member id 0.
    ASSERT_EQ(reg.status, 200);
    member_ = std::stoll(reg.body["memberid"].get<std::string>());
  }

  void expectMemberIntact() {
    const auto m = srv().server().accounts().member(member_);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->name, "สมชาย");
    EXPECT_EQ(m->birth, "1985-06-15T00:00:00");
    // Needs the token from SetUp to be still accepted, so a lost session fails here even when the
    // stored name and birth date are right.
    const Answer alive = srv().post("/api/MatchStella", {{"token", token_}, {"stella1", 1}, {"stella2", 2}});
    EXPECT_EQ(alive.status, 200);
  }

  static void expectJsonError(const Answer& a, int status, const std::string& what) {
    EXPECT_EQ(a.status, status) << what << ": " << a.raw;
    // The fatal check comes before the key lookup, which throws on a body that is not an object.
    // It leaves only this helper, so a calling loop goes on with its next case.
    ASSERT_TRUE(a.body.is_object()) << what << ": " << a.raw;
    EXPECT_TRUE(a.body["error"].is_string()) << what;
    EXPECT_NE(a.contentType.find("application/json"), std::string::npos) << what;
  }

  std::string token_;
  std::int64_t member_ = 0;
};

TEST_F(RobustnessTest, MalformedBodiesGetJsonErrors) {
  // The cases fall into four groups: text that does not parse, valid JSON that is not an object,
  // bytes that are not UTF-8, and a good object with extra bytes after or inside it. MemberId "0"
  // with a UDID is a request VerifyAccount accepts, so on that path only the extra bytes can cause
  // the 400.
  const std::string bodies[] = {"", "{", "not json", "[1,2,3]", "\"text\"", "null", "42",
                                "{\"token\":", std::string("{\"a\":\"\xff\xfe\"}"),
                                "{\"token\": \"a\"} trailing", "{\"MemberId\":\"0\",\"UDID\":\"x\"} {}",
                                "{\"MemberId\":\"0\",\"UDID\":\"x\"}]",
                                // The JSON reader would stop at the NUL and take the object before it.
                                std::string("{\"MemberId\":\"0\",\"UDID\":\"x\"}") + '\0' + "garbage",
                                std::string("{\"MemberId\":\"0\",\"UDID\":\"x\"}") + '\0',
                                std::string("{\"MemberId\":\"0\",") + '\0' + "\"UDID\":\"x\"}"};
  for (const char* path : {"/api/VerifyAccount", "/api/CheckStella", "/api/RegisterStep1"}) {
    for (const auto& body : bodies)
      expectJsonError(srv().postRaw(path, body), 400, std::string(path) + " " + body);
  }
  expectMemberIntact();
}

TEST_F(RobustnessTest, WrongTypesAndMissingKeysGetJsonErrors) {
  // One fault per case: an array or a number where a string belongs, either key missing, and a
  // UDID of 300 characters.
  const json cases[] = {
      {{"MemberId", json::array()}, {"UDID", "x"}},
      {{"MemberId", "0"}, {"UDID", 5}},
      {{"MemberId", "0"}},
      {{"UDID", "x"}},
      {{"MemberId", "0"}, {"UDID", std::string(300, 'u')}},
  };
  for (const auto& body : cases) expectJsonError(srv().post("/api/VerifyAccount", body), 400, body.dump());
  expectJsonError(
      srv().post("/api/ClipText2", {{"token", token_}, {"fid", json::object()}, {"clipId", 1}, {"seq", 1}}),
      400, "object fid");
  expectJsonError(
      srv().post("/api/ClipText2", {{"token", token_}, {"fid", 1e300}, {"clipId", 1}, {"seq", 1}}), 400,
      "huge fid");
  // Twenty nines exceed the largest unsigned 64-bit value, 18446744073709551615, so the text is
  // all digits and still has to be refused, not wrapped or cut.
  expectJsonError(srv().post("/api/ClipText2",
                             {{"token", token_}, {"fid", "99999999999999999999"}, {"clipId", 1}, {"seq", 1}}),
                  400, "overflowing fid");
  expectJsonError(srv().post("/api/CheckNumberGrade", {{"token", token_}}), 400, "no number");
  // A NUL could not be stored alike by both back ends.
  const std::string nul("a\0b", 3);
  // All other fields repeat the values SetUp registered with, which leaves the name as the only
  // reason for a 400.
  expectJsonError(srv().post("/api/RegisterStep1", {{"token", token_},
                                                    {"name", nul},
                                                    {"DOB", "1985-06-15T00:00:00"},
                                                    {"udid", "device-1"},
                                                    {"brand", "x"}}),
                  400, "NUL in a name");
  expectJsonError(srv().post("/api/RegisterStep2", {{"token", token_}, {"POB", nul}}), 400, "NUL in a place");
  expectJsonError(srv().post("/api/VerifyAccount", {{"MemberId", "0"}, {"UDID", nul}}), 400,
                  "NUL in a device");
  expectMemberIntact();
}

TEST_F(RobustnessTest, OversizedBodiesAreRefused) {
  // The padding key is no obstacle in itself: the same body with 61440 padding bytes gets 200
  // below, so size alone causes the 413 at 71680. The limit lies somewhere between the two.
  json body = {{"token", token_}, {"number", "0812345678"}, {"padding", std::string(70 * 1024, 'x')}};
  const Answer a = srv().post("/api/CheckNumberGrade", body);
  expectJsonError(a, 413, "70 KiB body");
  // Just under the bound is served.
  body["padding"] = std::string(60 * 1024, 'x');
  EXPECT_EQ(srv().post("/api/CheckNumberGrade", body).status, 200);
  expectMemberIntact();
}

TEST_F(RobustnessTest, UnknownPathsAndWrongMethodsGetJsonErrors) {
  expectJsonError(srv().post("/api/Nothing", json::object()), 404, "unknown api path");
  expectJsonError(srv().post("/", json::object()), 404, "root");
  // A known path with the wrong method gives 405, while an unknown path gives 404 whatever the
  // method.
  expectJsonError(srv().get("/api/VerifyAccount"), 405, "GET on an endpoint");
  expectJsonError(srv().get("/nothing"), 404, "unknown GET");
  expectJsonError(srv().post("/static/banner.png", json::object()), 405, "POST on the banner");
  httplib::Client client("127.0.0.1", srv().port());
  const auto put = client.Put("/api/CheckStella", "{}", "application/json");
  // The result is empty when the transfer itself failed, so it is tested before being
  // dereferenced.
  ASSERT_TRUE(put);
  EXPECT_EQ(put->status, 405);
  EXPECT_EQ(put->get_header_value("Allow"), "POST");
  const auto del = client.Delete("/api/MatchStella");
  ASSERT_TRUE(del);
  EXPECT_EQ(del->status, 405);
  expectMemberIntact();
}

TEST_F(RobustnessTest, InjectionAttemptsAreStoredAsPlainText) {
  const std::string name = "x'); DROP TABLE members; --";
  const std::string token = srv().newToken("d2");
  const Answer a = srv().post("/api/RegisterStep1", {{"token", token},
                                                     {"name", name},
                                                     {"DOB", "2000-1-1T00:00:00"},
                                                     {"udid", "d2'--"},
                                                     {"brand", "\" OR 1=1"}});
  ASSERT_EQ(a.status, 200);
  // Reading the name back unchanged shows that the quote and the SQL after it were stored as data.
  EXPECT_EQ(srv().server().accounts().member(std::stoll(a.body["memberid"].get<std::string>()))->name, name);
  const Answer claim = srv().post("/api/VerifyAccount", {{"MemberId", "1 OR 1=1"}, {"UDID", "' OR ''='"}});
  ASSERT_EQ(claim.status, 200);
  // The claim is answered with 200 and a token, but the 409 shows that this token cannot go on to
  // the second step, so the odd id opened no existing registration.
  EXPECT_EQ(srv().post("/api/RegisterStep2", {{"token", claim.body["Token"]}, {"POB", "x"}}).status, 409);
  expectMemberIntact();
}

TEST_F(RobustnessTest, ConcurrentRegistrationsAndReadingsLoseNothing) {
  constexpr int kThreads = 4;
  constexpr int kEach = 10;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The loop counter is captured by value because it changes while the threads run. The other
    // locals are captured by reference and outlive the threads through the joins below.
    threads.emplace_back([&, t] {
      httplib::Client client("127.0.0.1", srv().port());
      for (int i = 0; i < kEach; ++i) {
        // Thread 2 in round 7 uses "load-2-7", so no two registrations share a device.
        const std::string udid = "load-" + std::to_string(t) + "-" + std::to_string(i);
        const auto v = client.Post("/api/VerifyAccount", json{{"MemberId", "0"}, {"UDID", udid}}.dump(),
                                   "application/json");
        if (!v || v->status != 200) {
          ++failures;
          // Without a token the later calls make no sense. Each round adds at most one failure,
          // either here or after the last call.
          continue;
        }
        const std::string token = json::parse(v->body)["Token"];
        const auto r = client.Post(
            "/api/RegisterStep1",
            json{{"token", token}, {"name", udid}, {"DOB", "1999-9-9"}, {"udid", udid}, {"brand", ""}}.dump(),
            "application/json");
        const auto g = client.Post("/api/CheckStella",
                                   json{{"token", token}, {"DOB1", "1999-9-9"}, {"DOB2", "2000-2-5"}}.dump(),
                                   "application/json");
        if (!r || r->status != 200 || !g || g->status != 200) ++failures;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
  // One member from SetUp plus 4 * 10 from the threads makes 41; a lost or merged registration
  // would lower the count.
  EXPECT_EQ(srv().server().accounts().memberCount(), 1 + kThreads * kEach);
  expectMemberIntact();
}

}  // namespace
}  // namespace service::test
