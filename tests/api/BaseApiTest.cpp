// The request base: what goes over the wire, the error table, repetitions, destroy() and release from
// inside a listener, against a scripted service on loopback.

#include "ApiFixture.h"
#include "SoravaHoroEvents.h"
#include "api/BRC_CheckNumGradeAPI.h"
#include "api/BRC_DesignNumber1API.h"
#include "api/BRC_DesignNumber2API.h"
#include "api/BannerAPI.h"
#include "api/BaseAPI.h"
#include "api/CP_CheckStellaAPI.h"
#include "api/VerifyAccountAPI.h"
#include "manager/DataManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>

namespace apitest {
namespace {

constexpr const char* kPath = "/api/probe";
constexpr const char* kConnectFailed = "Can't connect to server, please try again.";

// A request of the base with a scriptable reading of the answer.
class ProbeAPI : public BaseAPI {
 public:
  // The base prepares the whole HTTP request here, so DataManager::HOST must have its final value
  // before a probe is constructed.
  explicit ProbeAPI(nlohmann::json body = nlohmann::json::object()) : BaseAPI("api/probe", body) {}

  std::function<void(const nlohmann::json&)> onAnswer;
  std::optional<nlohmann::json> seen;

  int reloads() const { return reloadCount; }
  bool transferRunning() const { return ldr != 0; }
  const platform::HttpRequest& prepared() const { return request; }

 protected:
  // The answer is stored before the hook runs, so seen is set even if the hook throws. The base
  // call stays last because a complete listener may delete this object, after which no member may
  // be touched.
  void successHandler(const nlohmann::json& data) override {
    seen = data;
    if (onAnswer) onAnswer(data);
    BaseAPI::successHandler(data);
  }
};

using BaseApiTest = ApiFixture;

TEST_F(BaseApiTest, PostsTheBodyAsJsonToHostSlashPath) {
  ProbeAPI api({{"token", "t"}, {"fid", 2}, {"ok", true}, {"none", nullptr}});
  EXPECT_EQ(api.prepared().url, DataManager::HOST + "/api/probe");
  EXPECT_EQ(api.prepared().method, "POST");
  EXPECT_EQ(api.prepared().contentType, "application/json");
  EXPECT_TRUE(run(api).completed());

  RecordedRequest sent = server_->last(kPath);
  EXPECT_EQ(sent.method, "POST");
  EXPECT_EQ(sent.contentType, "application/json");
  nlohmann::json body = lastBody(kPath);
  EXPECT_EQ(body, (nlohmann::json{{"token", "t"}, {"fid", 2}, {"ok", true}, {"none", nullptr}}));
  // The JSON comparison above treats 2 and 2.0 as equal, so the integer type needs a check of its
  // own.
  EXPECT_TRUE(body["fid"].is_number_integer());
}

TEST_F(BaseApiTest, NullBodyIsSentAsNull) {
  // nullptr becomes a JSON null, not an empty object, and is sent as the four characters "null".
  ProbeAPI api(nullptr);
  EXPECT_TRUE(run(api).completed());
  EXPECT_EQ(server_->last(kPath).body, "null");
}

TEST_F(BaseApiTest, TextThatIsNotUtf8GoesOutReplacedInsteadOfFailing) {
  // The literal is split because b is a hex digit: written in one piece, the escape would swallow
  // it. The byte 0xFF never occurs in valid UTF-8, and a strict JSON dump would throw on it.
  ProbeAPI api(nlohmann::json{{"name", std::string("a\xff"
                                                   "b")}});
  EXPECT_TRUE(run(api).completed());
  // The bad byte arrives as U+FFFD, which is three bytes in UTF-8, and its neighbours are kept.
  EXPECT_EQ(lastBody(kPath)["name"],
            "a\xEF\xBF\xBD"
            "b");
}

TEST_F(BaseApiTest, EmptyObjectAnswerReachesTheDerivedHandling) {
  ProbeAPI api;
  EXPECT_TRUE(answer(api, kPath, Reply::json("{}")).completed());
  ASSERT_TRUE(api.seen.has_value());
  EXPECT_EQ(*api.seen, nlohmann::json::object());
}

struct FailureCase {
  const char* name;
  Reply reply;
  std::string message;  // "" = only check it is not empty
  int code;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const FailureCase& c, std::ostream* os) {
  *os << c.name;
}

class BaseApiFailureTest : public ApiFixture, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(BaseApiFailureTest, EndsInExactlyOneError) {
  const FailureCase& c = GetParam();
  ProbeAPI api;
  Outcome out = answer(api, kPath, c.reply);
  EXPECT_TRUE(out.failed()) << out.completes << " complete, " << out.errors << " error";
  if (c.message.empty()) {
    EXPECT_FALSE(out.errorMessage.empty());
  } else {
    EXPECT_EQ(out.errorMessage, c.message);
  }
  EXPECT_EQ(out.code, c.code);
  // None of these failures may reach the derived handling, not even those where a body arrived.
  EXPECT_FALSE(api.seen.has_value());
}

const std::string kNotJson = "[json.exception.parse_error.101]";

// Transport failures share one text and the code 500, whatever the HTTP status was: a 404 also
// gives 500. An empty body is caught before the JSON reader and has its own text, while unreadable
// text carries the reader's number 101. The cases without an expected message leave the wording to
// the library. The silent and slow servers end quickly only because the fixture shortens the HTTP
// time-outs.
INSTANTIATE_TEST_SUITE_P(
    Answers, BaseApiFailureTest,
    ::testing::Values(
        FailureCase{"EmptyBody", Reply::json(""), "No return value.", 500},
        FailureCase{"HttpErrorStatus", Reply::withStatus(500), kConnectFailed, 500},
        FailureCase{"NotFound", Reply::withStatus(404), kConnectFailed, 500},
        FailureCase{"NeverAnswers", Reply::of(Reply::Kind::Hang), kConnectFailed, 500},
        FailureCase{"ClosedMidBody", Reply::of(Reply::Kind::CutOff), kConnectFailed, 500},
        FailureCase{"TricklesPastTheDeadline", Reply::of(Reply::Kind::Trickle), kConnectFailed, 500},
        FailureCase{"FiftyMegabytes", Reply::of(Reply::Kind::Huge), kConnectFailed, 500},
        FailureCase{"FiftyMegabytesChunked", Reply::of(Reply::Kind::HugeChunked), kConnectFailed, 500},
        FailureCase{"HtmlPage", Reply::json("<html>busy</html>"), "", 101},
        FailureCase{"TruncatedJson", Reply::json("{\"Token\": \"ab"), "", 101},
        FailureCase{"InvalidUtf8InString", Reply::json("{\"Token\": \"a\xff\xfe\"}"), "", 101}),
    [](const ::testing::TestParamInfo<FailureCase>& p) { return std::string(p.param.name); });

TEST_F(BaseApiTest, JsonReaderErrorCarriesItsOwnDescription) {
  ProbeAPI api;
  Outcome out = answer(api, kPath, Reply::json("<html>"));
  // rfind with position 0 tries only the start of the text, so this is a prefix test.
  EXPECT_EQ(out.errorMessage.rfind(kNotJson, 0), 0u) << out.errorMessage;
}

TEST_F(BaseApiTest, UnreachableServiceIsAConnectFailure) {
  // The port object has to live until the request has failed, and HOST must change before the
  // probe is built because the constructor fixes the address. TearDown restores HOST.
  RefusingPort refusing;
  DataManager::HOST = refusing.url();
  ProbeAPI api;
  Outcome out = run(api);
  EXPECT_TRUE(out.failed());
  EXPECT_EQ(out.errorMessage, kConnectFailed);
  EXPECT_EQ(out.code, 500);
}

struct SuccessFlagCase {
  const char* answer;
  bool completes;
  const char* message;
};

TEST_F(BaseApiTest, CheckSuccessTurnsAFalseLikeSuccessIntoTheServiceMessage) {
  // A missing Success counts as false, like false, 0, "" and null; the string "yes" counts as
  // true. Without a Message the error text is empty.
  const SuccessFlagCase cases[] = {
      {R"({"Message":"closed"})", false, "closed"},
      {R"({"Success":false,"Message":"closed"})", false, "closed"},
      {R"({"Success":0,"Message":"closed"})", false, "closed"},
      {R"({"Success":"","Message":"closed"})", false, "closed"},
      {R"({"Success":null})", false, ""},
      {R"({"Success":true})", true, ""},
      {R"({"Success":"yes"})", true, ""},
  };
  for (const SuccessFlagCase& c : cases) {
    SCOPED_TRACE(c.answer);
    ProbeAPI api;
    api.checkSuccess = true;
    Outcome out = answer(api, kPath, Reply::json(c.answer));
    if (c.completes) {
      EXPECT_TRUE(out.completed());
    } else {
      EXPECT_TRUE(out.failed());
      EXPECT_EQ(out.errorMessage, c.message);
      // The code 200 sets a refusal by the service apart from a transport failure, which gives
      // 500.
      EXPECT_EQ(out.code, 200);
    }
  }
}

// The same body fails when checkSuccess is on, so the flag alone decides here.
TEST_F(BaseApiTest, SuccessIsNotConsultedWhenCheckSuccessIsOff) {
  ProbeAPI api;
  EXPECT_TRUE(answer(api, kPath, Reply::json(R"({"Success":false,"Message":"closed"})")).completed());
}

TEST_F(BaseApiTest, FailureWhileReadingBecomesTheErrorWithItsOwnNumber) {
  server_->reply(kPath, Reply::json(R"({"n":[1]})"));
  {
    ProbeAPI api;
    // Reading the array [1] as a string makes the JSON library throw its type error 302, and that
    // number becomes the event's code.
    api.onAnswer = [](const nlohmann::json& data) { (void)data.at("n").get<std::string>(); };
    Outcome out = run(api);
    EXPECT_TRUE(out.failed());
    EXPECT_EQ(out.code, 302);
    EXPECT_NE(out.errorMessage.find("type must be string"), std::string::npos) << out.errorMessage;
  }
  {
    ProbeAPI api;
    api.onAnswer = [](const nlohmann::json&) { throw std::runtime_error("disk on fire"); };
    Outcome out = run(api);
    EXPECT_TRUE(out.failed());
    EXPECT_EQ(out.errorMessage, "disk on fire");
    // A plain standard exception has no number, so the code stays 0 and only its text is passed
    // on.
    EXPECT_EQ(out.code, 0);
  }
}

TEST_F(BaseApiTest, RepeatsAFailedTransferTwiceThenFailsNoSoonerThanFourSecondsAfterTheFirstFailure) {
  server_->reply(kPath, Reply::withStatus(503));
  ProbeAPI api;
  api.reloadIfFailed = true;
  Recorder recorder(api);
  api.load();

  core::ManualClock& clock = *desktop().manualClock();
  // No advance is given, so the virtual clock stands still and the time read next is that of the
  // first failure. The count goes up when the repetition is scheduled, before it is sent.
  ASSERT_TRUE(pumpUntil([&] { return api.reloads() == 1; }));
  const double firstFailure = clock.nowMs();
  ASSERT_TRUE(pumpUntil([&] { return recorder.done(); }, 100));
  settle();

  EXPECT_TRUE(recorder.outcome().failed());
  EXPECT_EQ(recorder.outcome().errorMessage, kConnectFailed);
  EXPECT_EQ(recorder.outcome().code, 500);
  // One first attempt plus two repetitions make three requests; only the last failure is reported.
  EXPECT_EQ(server_->count(kPath), 3u);
  EXPECT_EQ(api.reloads(), 2);
  // Virtual milliseconds: both waits together must last at least 4000. The clock moves in steps of
  // 100, so it may overshoot, which is why only the lower bound is checked.
  EXPECT_GE(clock.nowMs() - firstFailure, 4000.0);
}

TEST_F(BaseApiTest, RepetitionThatSucceedsCompletesOnce) {
  server_->reply(kPath, Reply::withStatus(503));
  ProbeAPI api;
  api.reloadIfFailed = true;
  Recorder recorder(api);
  api.load();
  ASSERT_TRUE(pumpUntil([&] { return api.reloads() == 1; }));
  // The repetition is still waiting on the stopped clock, so the reply can be swapped without a
  // race and the second attempt is sure to get the new one.
  server_->reply(kPath, Reply::json("{}"));
  ASSERT_TRUE(pumpUntil([&] { return recorder.done(); }, 100));
  settle();
  EXPECT_TRUE(recorder.outcome().completed());
  EXPECT_EQ(server_->count(kPath), 2u);
}

TEST_F(BaseApiTest, DestroyDuringAPendingRepetitionCancelsIt) {
  server_->reply(kPath, Reply::withStatus(503));
  ProbeAPI api;
  api.reloadIfFailed = true;
  Recorder recorder(api);
  api.load();
  ASSERT_TRUE(pumpUntil([&] { return api.reloads() == 1; }));
  api.destroy();

  // Ten seconds would be ample for the repetition to fire if its timer were still there.
  desktop().manualClock()->advance(10'000);
  settle(20);
  EXPECT_FALSE(recorder.done());
  EXPECT_EQ(server_->count(kPath), 1u);
  // The timer has to be gone, not merely ignored when it fires.
  EXPECT_EQ(desktop().timers().size(), 0u);
}

TEST_F(BaseApiTest, DestroyDuringATransferAbortsItAndNothingFollows) {
  server_->reply(kPath, Reply::of(Reply::Kind::Hang));
  ProbeAPI api;
  Recorder recorder(api);
  api.load();
  // Waits until the server has the request, so that destroy() hits a running transfer and not one
  // still on its way out.
  ASSERT_TRUE(pumpUntil([&] { return server_->count(kPath) == 1; }));
  EXPECT_TRUE(api.transferRunning());
  api.destroy();
  EXPECT_FALSE(api.transferRunning());
  // The transfer ends inside destroy(), with no pump in between.
  EXPECT_EQ(desktop().http().activeCount(), 0u);
  // The held answer is let go only after the abort, to show that a late answer reaches no
  // listener.
  server_->releaseHung();
  settle(20);
  EXPECT_FALSE(recorder.done());
}

TEST_F(BaseApiTest, DestroyAfterTheAnswerArrivedButBeforeItWasDeliveredEmitsNothing) {
  // The service holds its answer until the request is known to have arrived, so pumping cannot
  // deliver it early; then the answer comes in without the client being pumped, and destroy() comes
  // before the next pump would deliver it.
  server_->reply(kPath, Reply::of(Reply::Kind::Hang));
  ProbeAPI api;
  Recorder recorder(api);
  api.load();
  ASSERT_TRUE(pumpUntil([&] { return server_->count(kPath) == 1; }));
  server_->releaseHung();
  ASSERT_TRUE(server_->waitUntilAnswered());  // written to the client's socket, not yet pumped
  api.destroy();
  settle(10);
  EXPECT_FALSE(recorder.done());
}

TEST_F(BaseApiTest, LoadAgainStartsANewAttemptAndKeepsTheRepetitionCount) {
  server_->reply(kPath, Reply::withStatus(503));
  ProbeAPI api;
  api.reloadIfFailed = true;
  // One repetition instead of the two seen by default, so the first load makes two requests.
  api.maxReloadCount = 1;
  Recorder recorder(api);
  api.load();
  ASSERT_TRUE(pumpUntil([&] { return recorder.done(); }, 100));
  EXPECT_EQ(api.reloads(), 1);
  EXPECT_EQ(server_->count(kPath), 2u);

  // A finished object may be loaded again; with the repetitions used up it fails after one attempt.
  Recorder second(api);
  // The first recorder is already done and still listens, so the wait has to look at the second,
  // which has seen nothing yet.
  api.load();
  ASSERT_TRUE(pumpUntil([&] { return second.done(); }, 100));
  settle();
  EXPECT_TRUE(second.outcome().failed());
  // load() does not reset the count. It is still at the limit of 1, so this load adds a single
  // request: 2 + 1 = 3.
  EXPECT_EQ(api.reloads(), 1);
  EXPECT_EQ(server_->count(kPath), 3u);
}

// The callers' release pattern: listeners removed, destroyed and deleted from inside the listener.
TEST_F(BaseApiTest, ListenerMayReleaseTheRequestOnCompleteAndOnError) {
  // The four replies end in different ways: a complete, an empty body, an HTTP error and a JSON
  // syntax error. Releasing from inside the listener has to work in each.
  for (Reply reply : {Reply::json("{}"), Reply::json(""), Reply::withStatus(500), Reply::json("[1,")}) {
    server_->reply(kPath, reply);
    auto api = std::make_unique<ProbeAPI>();
    int events = 0;
    auto release = [&](core::Event&) {
      ++events;
      // This removes the very listener that is running, and the lines after it still read its
      // captures, so the emitter must keep the running callable alive until it returns.
      api->removeAllEventListeners();
      api->destroy();
      api.reset();
    };
    api->addEventListener(appevents::kComplete, release);
    api->addEventListener(APIErrorEvent::ERROR, release);
    api->load();
    // The request no longer exists once its listener has run, so the emptied pointer is the signal
    // to wait for.
    ASSERT_TRUE(pumpUntil([&] { return api == nullptr; }));
    settle();
    EXPECT_EQ(events, 1);
  }
}

// A listener that releases the request and then throws: the outcome went out once, nothing touches the
// freed request (ASan would tell), and the failure stays the listener's own instead of ending the app.
TEST_F(BaseApiTest, ListenerThatReleasesAndThrowsGetsOneEventAndTheAppGoesOn) {
  struct Case {
    const char* name;
    const char* path;
    // A factory, so that each request is built only after its reply has been set, and from the
    // core as it is then.
    std::function<std::unique_ptr<BaseAPI>()> make;
    const char* answer;
    bool completes;
  };
  const std::vector<Case> cases = {
      {"verify refused", "/api/VerifyAccount",
       [] {
         return std::make_unique<VerifyAccountAPI>(DataManager::core().MemberData, DataManager::core().IMEI);
       },
       R"({"error":true})", false},
      {"verify broken", "/api/VerifyAccount",
       [] {
         return std::make_unique<VerifyAccountAPI>(DataManager::core().MemberData, DataManager::core().IMEI);
       },
       R"({"Token":[1]})", false},
      {"verify fine", "/api/VerifyAccount",
       [] {
         return std::make_unique<VerifyAccountAPI>(DataManager::core().MemberData, DataManager::core().IMEI);
       },
       R"({"Token":"t","version":"110"})", true},
      {"banner", "/api/banner", [] { return std::make_unique<BannerAPI>(); }, R"({"link_url":""})", false},
      {"stella", "/api/CheckStella",
       [] { return std::make_unique<CP_CheckStellaAPI>("1990-1-1", "1991-1-1"); }, R"({"stella2":""})",
       false},
      {"grade", "/api/CheckNumberGrade", [] { return std::make_unique<BRC_CheckNumGradeAPI>("0812345678"); },
       R"({"message":{"a":1}})", false},
      {"design 1", "/api/DesignNumber1",
       [] { return std::make_unique<BRC_DesignNumber1API>(100, 0, 0, 0, 0, 0, 0); }, R"({"n2":null})", false},
      {"design 2", "/api/DesignNumber2", [] { return std::make_unique<BRC_DesignNumber2API>(1, 5); },
       R"({"n2":{"x":1}})", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_->reply(c.path, Reply::json(c.answer));
    std::unique_ptr<BaseAPI> api = c.make();
    int completes = 0, errors = 0;
    std::string message;
    auto releaseAndThrow = [&](core::Event& e) {
      // The cast gives null for the complete event, which is how one listener can tell both
      // outcomes apart.
      if (auto* error = dynamic_cast<APIErrorEvent*>(&e)) {
        ++errors;
        message = error->errorMessage;
      } else {
        ++completes;
      }
      api->removeAllEventListeners();
      api->destroy();
      api.reset();
      // Thrown after the request is freed. Were it taken for a failure to read the answer, a
      // second error would go out on a deleted object.
      throw std::runtime_error("the listener's own failure");
    };
    api->addEventListener(appevents::kComplete, releaseAndThrow);
    api->addEventListener(APIErrorEvent::ERROR, releaseAndThrow);
    api->load();
    // An exception that escaped from the pump would leave the test here.
    ASSERT_TRUE(pumpUntil([&] { return api == nullptr; }));
    settle();
    EXPECT_EQ(completes + errors, 1);
    EXPECT_EQ(completes, c.completes ? 1 : 0);
    if (!c.completes) {
      // The requests' own text is expected, not the one thrown by the listener.
      EXPECT_EQ(message, "Error in data.");
    }
  }
}

TEST_F(BaseApiTest, ListenerMayReleaseTheRequestWhileOthersAreInFlight) {
  server_->reply(kPath, Reply::json("{}"));
  std::vector<std::unique_ptr<ProbeAPI>> apis;
  int events = 0;
  for (int i = 0; i < 4; ++i) {
    apis.push_back(std::make_unique<ProbeAPI>());
    // The vector may move its pointers as it grows, but the requests stay where they are, so raw
    // remains valid.
    ProbeAPI* raw = apis.back().get();
    raw->addEventListener(appevents::kComplete, [&, raw](core::Event&) {
      ++events;
      // The first to finish releases every request, its own included.
      for (auto& api : apis)
        if (api) api->destroy();
      (void)raw;
      // Deletes the request whose listener is running, after destroy() has stopped all of them.
      apis.clear();
    });
    raw->load();
  }
  ASSERT_TRUE(pumpUntil([&] { return apis.empty(); }));
  settle(10);
  // The other three may have their answers already, yet after destroy() none of them may emit.
  EXPECT_EQ(events, 1);
}

}  // namespace
}  // namespace apitest
