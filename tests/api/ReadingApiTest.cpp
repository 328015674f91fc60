// The reading requests, and what every one of the twelve requests sends.

#include "ApiFixture.h"
#include "api/AvailableClipListAPI.h"
#include "api/BRC_CheckNumGradeAPI.h"
#include "api/BRC_DesignNumber1API.h"
#include "api/BRC_DesignNumber2API.h"
#include "api/BannerAPI.h"
#include "api/CP_CheckStellaAPI.h"
#include "api/CP_MatchStellaAPI.h"
#include "api/GetNotificationAPI.h"
#include "api/ML_PredictTextAPI.h"
#include "api/RegisterStep2API.h"
#include "api/RegisterStepAPI.h"
#include "api/VerifyAccountAPI.h"
#include "manager/DataManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace apitest {
namespace {

// Number stands for a JSON integer: the check below uses is_number_integer, so 1.0 or "1" would
// not pass.
enum class JsonType { Text, Number };

struct SendCase {
  const char* path;
  // A factory and not a finished request, because the classes differ and construction has to wait
  // until the loop has set the token.
  std::function<std::unique_ptr<BaseAPI>()> make;
  // The complete set of keys in the body, not a selection; the test compares the count too.
  std::map<std::string, JsonType> keys;
};

using ReadingApiTest = ApiFixture;

// Builds each request, sends it and inspects what the server recorded. How the request ends does
// not matter here, so no answer is prepared and the outcome is not looked at. A new request class
// belongs in this table with all its keys.
TEST_F(ReadingApiTest, EveryRequestSendsItsKeysWithTheirTypes) {
  DataManager::TOKEN = "tk";
  const JsonType T = JsonType::Text;
  const JsonType N = JsonType::Number;
  const SendCase cases[] = {
      {"/api/VerifyAccount",
       [] { return std::make_unique<VerifyAccountAPI>(DataManager::core().MemberData, "imei"); },
       {{"MemberId", T}, {"UDID", T}}},
      {"/api/RegisterStep1",
       [] {
         // The second value of the device is empty, yet all five keys, brand among them, still
         // have to be in the body as text.
         return std::make_unique<RegisterStepAPI>("n", "1990-01-01T00:00:00", "d", "t",
                                                  RegisterStepAPI::Device{"imei", ""});
       },
       {{"token", T}, {"name", T}, {"DOB", T}, {"udid", T}, {"brand", T}}},
      {"/api/RegisterStep2",
       [] { return std::make_unique<RegisterStep2API>("p"); },
       {{"token", T}, {"POB", T}}},
      {"/api/notification", [] { return std::make_unique<GetNotificationAPI>(); }, {{"token", T}}},
      {"/api/banner", [] { return std::make_unique<BannerAPI>(); }, {{"token", T}}},
      {"/api/AvailableClipList2",
       [] { return std::make_unique<AvailableClipListAPI>(1); },
       {{"token", T}, {"fid", N}}},
      {"/api/ClipText2",
       [] { return std::make_unique<ML_PredictTextAPI>(1, "12", 1); },
       {{"token", T}, {"fid", N}, {"clipId", N}, {"seq", N}}},
      {"/api/CheckNumberGrade",
       [] { return std::make_unique<BRC_CheckNumGradeAPI>("0812345678"); },
       {{"token", T}, {"number", T}}},
      {"/api/DesignNumber1",
       [] { return std::make_unique<BRC_DesignNumber1API>(10, 20, 30, 10, 10, 10, 10); },
       {{"token", T},
        {"love", N},
        {"work", N},
        {"money", N},
        {"scholar", N},
        {"health", N},
        {"luck", N},
        {"travel", N}}},
      {"/api/DesignNumber2",
       [] { return std::make_unique<BRC_DesignNumber2API>(3, 14); },
       {{"token", T}, {"category", N}, {"occupation", N}}},
      {"/api/CheckStella",
       [] { return std::make_unique<CP_CheckStellaAPI>("1990-1-5", "1992-12-25"); },
       {{"token", T}, {"DOB1", T}, {"DOB2", T}}},
      {"/api/MatchStella",
       [] { return std::make_unique<CP_MatchStellaAPI>("3", "11"); },
       {{"token", T}, {"stella1", T}, {"stella2", T}}},
  };
  for (const SendCase& c : cases) {
    SCOPED_TRACE(c.path);
    DataManager::TOKEN = "tk";  // VerifyAccount's empty answer clears it
    std::unique_ptr<BaseAPI> api = c.make();
    run(*api);
    RecordedRequest sent = server_->last(c.path);
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.contentType, "application/json");
    nlohmann::json body = lastBody(c.path);
    ASSERT_TRUE(body.is_object());
    // Equal size together with the lookup of each expected key below proves that the body has
    // exactly these keys, with no extra one.
    EXPECT_EQ(body.size(), c.keys.size());
    for (const auto& [key, type] : c.keys) {
      SCOPED_TRACE(key);
      ASSERT_TRUE(body.contains(key));
      // The type is checked apart from the value because the service is sent some numbers as text:
      // the phone number and the two stellas are strings, while fid, clipId and the seven weights
      // are integers. The body's value is printed when this fails.
      EXPECT_TRUE(type == JsonType::Text ? body[key].is_string() : body[key].is_number_integer())
          << body[key];
    }
    // VerifyAccount is the one request in the table without a token, so the value is compared only
    // where the key exists.
    if (body.contains("token")) {
      EXPECT_EQ(body["token"], "tk");
    }
  }
}

// Here the values count and not just the types. Without a token the key is still sent, as empty
// text, which is why whole bodies can be compared.
TEST_F(ReadingApiTest, NumberRequestsSendTheirArguments) {
  BRC_CheckNumGradeAPI grade("0812345678");
  run(grade);
  EXPECT_EQ(lastBody("/api/CheckNumberGrade")["number"], "0812345678");
  // The arguments are given in the order love, work, money, scholar, health, luck, travel, so 40
  // has to arrive as love and 15 as luck.
  BRC_DesignNumber1API design1(40, 20, 10, 5, 5, 15, 5);
  run(design1);
  EXPECT_EQ(lastBody("/api/DesignNumber1"), (nlohmann::json{{"token", ""},
                                                            {"love", 40},
                                                            {"work", 20},
                                                            {"money", 10},
                                                            {"scholar", 5},
                                                            {"health", 5},
                                                            {"luck", 15},
                                                            {"travel", 5}}));
  BRC_DesignNumber2API design2(3, 14);
  run(design2);
  EXPECT_EQ(lastBody("/api/DesignNumber2"),
            (nlohmann::json{{"token", ""}, {"category", 3}, {"occupation", 14}}));
  CP_CheckStellaAPI check("1990-1-5", "1992-12-25");
  run(check);
  EXPECT_EQ(lastBody("/api/CheckStella"),
            (nlohmann::json{{"token", ""}, {"DOB1", "1990-1-5"}, {"DOB2", "1992-12-25"}}));
  CP_MatchStellaAPI match("3", "11");
  run(match);
  EXPECT_EQ(lastBody("/api/MatchStella"),
            (nlohmann::json{{"token", ""}, {"stella1", "3"}, {"stella2", "11"}}));
}

// --- AvailableClipList2 ---

TEST_F(ReadingApiTest, ClipListReplacesTheClipsWithTextIdsAndNames) {
  AvailableClipListAPI api(3);
  // The id comes once as a number and once as text, and the name 12.5 is a number too; all are
  // stored as text. An element without either key is not an error but becomes a clip with empty id
  // and name.
  Outcome out = answer(api, "/api/AvailableClipList2",
                       Reply::json(R"({"texts":[{"id":7,"name":"เช้า"},{"id":"8","name":12.5},{}]})"));
  ASSERT_TRUE(out.completed()) << out.errorMessage;
  EXPECT_EQ(lastBody("/api/AvailableClipList2")["fid"], 3);
  EXPECT_EQ(DataManager::core().AvailableClips,
            (std::vector<CAvailableClip>{{"7", "เช้า"}, {"8", "12.5"}, {"", ""}}));
}

TEST_F(ReadingApiTest, ClipListEmptyArrayEmptiesTheList) {
  // The list starts with one clip, so the test can tell an emptied list from one that was never
  // touched.
  DataManager::core().AvailableClips = {CAvailableClip("1", "a")};
  AvailableClipListAPI api(1);
  EXPECT_TRUE(answer(api, "/api/AvailableClipList2", Reply::json(R"({"texts":[]})")).completed());
  EXPECT_TRUE(DataManager::core().AvailableClips.empty());
}

// A failed answer must leave the shared list exactly as it was. That takes reading all elements
// before the list is replaced, since a break may come after good elements.
TEST_F(ReadingApiTest, ClipListFailuresKeepThePreviousList) {
  struct Case {
    const char* answer;
    const char* message;  // nullptr: the reader's own
    int code;
  };
  // The first four have no array under "texts" and get the fixed message with 500. The last two
  // break inside an element, where the JSON library's type error supplies code 302; its wording is
  // not checked. In the fifth, clip "1" is good and must still not reach the list.
  const Case cases[] = {
      {R"({})", "No Clip.", 500},
      {R"({"texts":{"id":1}})", "No Clip.", 500},
      {R"({"texts":"abc"})", "No Clip.", 500},
      {R"({"texts":null})", "No Clip.", 500},
      {R"({"texts":[{"id":"1","name":"a"},{"id":[2],"name":"b"}]})", nullptr, 302},
      {R"({"texts":[{"id":"1","name":{"th":"b"}}]})", nullptr, 302},
  };
  const std::vector<CAvailableClip> previous = {CAvailableClip("1", "a"), CAvailableClip("2", "b")};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    // Set anew for each case, so a list damaged by one case cannot make the following ones fail as
    // well.
    DataManager::core().AvailableClips = previous;
    AvailableClipListAPI api(1);
    Outcome out = answer(api, "/api/AvailableClipList2", Reply::json(c.answer));
    EXPECT_TRUE(out.failed());
    if (c.message) {
      EXPECT_EQ(out.errorMessage, c.message);
    }
    EXPECT_EQ(out.code, c.code);
    EXPECT_EQ(DataManager::core().AvailableClips, previous);
  }
}

// --- ClipText2 ---

TEST_F(ReadingApiTest, PredictionRequestSendsClipIdAsANumberAndSignsFromOne) {
  struct Case {
    const char* clipId;
    int zodiacIndex;
    std::int64_t sentClip;
    int sentSeq;
  };
  // The id is read as a leading whole number: " 42 " gives 42, "7.9" gives 7, and "abc" or nothing
  // gives 0. The sign's index counts from 0 and seq from 1, so index 11 is sent as 12.
  const Case cases[] = {
      {"7", 0, 7, 1}, {"abc", 11, 0, 12}, {"", 6, 0, 7}, {" 42 ", 3, 42, 4}, {"7.9", 2, 7, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clipId);
    // The caller adds the one; the request passes its third argument on unchanged.
    ML_PredictTextAPI api(2, c.clipId, c.zodiacIndex + 1);
    run(api);
    nlohmann::json body = lastBody("/api/ClipText2");
    EXPECT_EQ(body["clipId"], c.sentClip);
    EXPECT_TRUE(body["clipId"].is_number_integer());
    EXPECT_EQ(body["seq"], c.sentSeq);
    EXPECT_EQ(body["fid"], 2);
  }
}

// A clip the list gave without an id.
TEST_F(ReadingApiTest, PredictionWithoutAClipIdAsksForClipZero) {
  ML_PredictTextAPI api(1, std::string(), 1);
  run(api);
  EXPECT_EQ(lastBody("/api/ClipText2")["clipId"], 0);
}

TEST_F(ReadingApiTest, PredictionTextOrTheNoPredictionText) {
  // A \x escape swallows every hex digit that follows it. The Thai letter after \x8A ends the
  // escape; a letter from a to f in its place would become part of it.
  const std::string none = "ไม\xEF\x9C\x8Aมีคำทำนาย";  // U+F70A between the two parts
  EXPECT_EQ(std::string(ML_PredictTextAPI::kNoPrediction), none);
  struct Case {
    const char* answer;
    std::string text;
  };
  // Empty, null and missing text all complete with the fallback, so the caller has something to
  // show each time. A number is not a fault either: 5 becomes "5".
  const Case cases[] = {{R"({"text":"ดวงดี"})", "ดวงดี"},
                        {R"({"text":""})", none},
                        {R"({"text":null})", none},
                        {R"({})", none},
                        {R"({"text":5})", "5"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    ML_PredictTextAPI api(1, "1", 1);
    ASSERT_TRUE(answer(api, "/api/ClipText2", Reply::json(c.answer)).completed());
    EXPECT_EQ(api.perdicttext, c.text);
  }
  ML_PredictTextAPI broken(1, "1", 1);
  // A list cannot be turned into text, so it fails and does not fall back to the no-prediction
  // text.
  Outcome out = answer(broken, "/api/ClipText2", Reply::json(R"({"text":["a"]})"));
  EXPECT_TRUE(out.failed());
  EXPECT_EQ(out.errorMessage, "Error in data.");
  EXPECT_EQ(out.code, 500);
}

// --- Error in data: the reading requests that check their answer ---

struct CheckCase {
  // Becomes the last part of the test's name, so it must be unique in the table and made of
  // letters, digits or underscores, as GoogleTest demands.
  const char* name;
  const char* path;
  std::function<std::unique_ptr<BaseAPI>()> make;
  const char* answer;
};

// GoogleTest finds this function through the argument's namespace and uses it in failure messages;
// without it the struct would be printed as raw bytes.
void PrintTo(const CheckCase& c, std::ostream* os) {
  *os << c.name;
}

// WithParamInterface adds just GetParam(). TestWithParam would bring in testing::Test a second
// time, next to the one ApiFixture already has.
class ErrorInDataTest : public ApiFixture, public ::testing::WithParamInterface<CheckCase> {};

// Runs once for each CheckCase below. The request is built inside the test, after the fixture is
// ready, and not when the table is set up.
TEST_P(ErrorInDataTest, EndsInErrorInDataAlone) {
  const CheckCase& c = GetParam();
  std::unique_ptr<BaseAPI> api = c.make();
  Outcome out = answer(*api, c.path, Reply::json(c.answer));
  EXPECT_TRUE(out.failed());
  EXPECT_EQ(out.errorMessage, "Error in data.");
  EXPECT_EQ(out.code, 500);
}

// This and the next four functions are the factories of the table. Each returns a pointer to its
// own class, which std::function converts to a BaseAPI pointer. The arguments are merely
// plausible, as the prepared answer alone decides the outcome.
auto grade() {
  return std::make_unique<BRC_CheckNumGradeAPI>("0812345678");
}
auto design1() {
  return std::make_unique<BRC_DesignNumber1API>(1, 2, 3, 4, 5, 6, 7);
}
auto design2() {
  return std::make_unique<BRC_DesignNumber2API>(1, 2);
}
auto stella() {
  return std::make_unique<CP_CheckStellaAPI>("1990-1-5", "1991-2-6");
}
auto matchStella() {
  return std::make_unique<CP_MatchStellaAPI>("1", "2");
}

// Covers missing, empty, null and wrongly typed values. A phone number as bare text under "n2" is
// refused because a list is required, and a list inside the list is refused because its elements
// must be text. "n1" does not stand in for a missing "n2".
INSTANTIATE_TEST_SUITE_P(
    Readings, ErrorInDataTest,
    ::testing::Values(
        CheckCase{"GradeNoMessage", "/api/CheckNumberGrade", grade, R"({})"},
        CheckCase{"GradeEmptyMessage", "/api/CheckNumberGrade", grade, R"({"message":""})"},
        CheckCase{"GradeNullMessage", "/api/CheckNumberGrade", grade, R"({"message":null})"},
        CheckCase{"GradeListMessage", "/api/CheckNumberGrade", grade, R"({"message":["a"]})"},
        CheckCase{"Design1NoList", "/api/DesignNumber1", design1, R"({})"},
        CheckCase{"Design1NullList", "/api/DesignNumber1", design1, R"({"n2":null})"},
        CheckCase{"Design1TextList", "/api/DesignNumber1", design1, R"({"n2":"0812345678"})"},
        CheckCase{"Design1NestedList", "/api/DesignNumber1", design1, R"({"n2":[["0812345678"]]})"},
        CheckCase{"Design2NoList", "/api/DesignNumber2", design2, R"({"n1":[]})"},
        CheckCase{"StellaNoFirst", "/api/CheckStella", stella, R"({"stella2":"3"})"},
        CheckCase{"StellaNullFirst", "/api/CheckStella", stella, R"({"stella1":null,"stella2":"3"})"},
        CheckCase{"StellaEmptySecond", "/api/CheckStella", stella, R"({"stella1":"3","stella2":""})"},
        CheckCase{"StellaListFirst", "/api/CheckStella", stella, R"({"stella1":[3],"stella2":"4"})"},
        CheckCase{"MatchListText", "/api/MatchStella", matchStella, R"({"text1":{"a":1}})"}),
    [](const ::testing::TestParamInfo<CheckCase>& p) { return std::string(p.param.name); });

TEST_F(ReadingApiTest, GradeVerdict) {
  BRC_CheckNumGradeAPI api("0812345678");
  ASSERT_TRUE(answer(api, "/api/CheckNumberGrade", Reply::json(R"({"message":"เบอร์ดี"})")).completed());
  EXPECT_EQ(api.perdicttext, "เบอร์ดี");
}

TEST_F(ReadingApiTest, DesignedNumbers) {
  BRC_DesignNumber1API one(1, 2, 3, 4, 5, 6, 7);
  ASSERT_TRUE(
      answer(one, "/api/DesignNumber1", Reply::json(R"({"n2":["0811111111","0822222222"]})")).completed());
  EXPECT_EQ(one.numList, (std::vector<std::string>{"0811111111", "0822222222"}));
  BRC_DesignNumber2API two(1, 2);
  // No value before an answer, an empty vector after an answer with no numbers: code that uses
  // numList can tell "nothing received" from "nothing found".
  EXPECT_EQ(two.numList, std::nullopt);
  ASSERT_TRUE(answer(two, "/api/DesignNumber2", Reply::json(R"({"n2":[]})")).completed());
  EXPECT_EQ(two.numList, std::vector<std::string>{});
}

TEST_F(ReadingApiTest, StellasAsText) {
  struct Case {
    const char* answer;
    const char* first;
    const char* second;
  };
  // Numbers become text, so 3 and "3" give the same result. A second stella left out completes
  // with empty text, whereas one that is present but empty fails in the table above, and so does a
  // missing first stella.
  const Case cases[] = {{R"({"stella1":"3","stella2":"11"})", "3", "11"},
                        {R"({"stella1":3,"stella2":12})", "3", "12"},
                        {R"({"stella1":"3"})", "3", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    CP_CheckStellaAPI api("1990-1-5", "1991-2-6");
    ASSERT_TRUE(answer(api, "/api/CheckStella", Reply::json(c.answer)).completed());
    EXPECT_EQ(api.stella1, c.first);
    EXPECT_EQ(api.stella2, c.second);
  }
}

// Each text is optional on its own: a gap in the middle stays without a value and text3 does not
// move up. A text of the wrong type is still an error, as MatchListText shows.
TEST_F(ReadingApiTest, MatchTextsNoneWhenLeftOut) {
  CP_MatchStellaAPI api("3", "11");
  ASSERT_TRUE(answer(api, "/api/MatchStella", Reply::json(R"({"text1":"a","text3":"c"})")).completed());
  EXPECT_EQ(api.text1, "a");
  EXPECT_EQ(api.text2, std::nullopt);
  EXPECT_EQ(api.text3, "c");
}

}  // namespace
}  // namespace apitest
