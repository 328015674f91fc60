// The reading endpoints over HTTP.

#include <regex>
#include <set>

#include "ServiceFixture.h"
#include "common/Dates.h"
#include "http/Options.h"
#include "readings/Zodiac.h"

namespace service::test {
namespace {

using nlohmann::json;

// Posts JSON bodies to the reading endpoints of a running server and checks the status codes and
// the Thai text, ids and dates that come back. SetUp fetches a token, call() puts it into the body
// it sends, and expectError() checks the common shape of a refusal. Expected dates start from 22
// December 2026 on the fixture's clock_, which some tests move forward to see what changes with
// the day. A test that needs another configuration restarts the server first and only then sends
// its requests. The last test skips the server and parses option lists directly.
class ReadingsTest : public ServiceTest {
 protected:
  // The base fixture goes first because srv() is used right after it. A fatal failure in SetUp
  // keeps gtest from running the test body, so no test goes on with an empty token.
  void SetUp() override {
    ServiceTest::SetUp();
    token_ = srv().newToken();
    ASSERT_FALSE(token_.empty());
  }
  // Takes the body by value, so the token lands in a copy and a caller can send the same json
  // twice, as the DesignNumber1 and ClipText2 tests do. The body has to be an object or null; a
  // string key on an array or a number throws.
  Answer call(const std::string& path, json body) {
    body["token"] = token_;
    return srv().post(path, body);
  }
  // The status check is non-fatal, so a wrong status still shows the raw answer. The ASSERT guards
  // the lookup of "error" in a body that is no object; it returns from this helper only, and the
  // calling test goes on with its next input. `what` names the input in the failure text.
  void expectError(const Answer& a, int status, const std::string& what) {
    EXPECT_EQ(a.status, status) << what << ": " << a.raw;
    ASSERT_TRUE(a.body.is_object()) << what << ": " << a.raw;
    EXPECT_TRUE(a.body["error"].is_string()) << what;
  }
  std::string token_;
};

// ---------------------------------------------------------------------------------------------
// CheckStella, MatchStella

struct StellaCase {
  // Sent as it stands; the table mixes months and days with and without a leading zero, as both
  // spellings must be accepted.
  const char* dob;
  // Expected stella under the default boundary, counted from 1 for the Rat to 12 for the Pig.
  int chineseNewYear;
  // Expected stella when the animal changes with the calendar year. It differs from chineseNewYear
  // only for days between 1 January and that year's new year.
  int january1;
};

// Neighbouring days around the new year: 9 February 2024 is still Rabbit (4) and the 10th is
// Dragon (5), while by the January rule both are 5. 31 December 1989 and 5 February 2000 give the
// same animal under both rules.
constexpr StellaCase kStellaCases[] = {
    {"2024-2-9", 4, 5},  {"2024-02-10", 5, 5}, {"2025-1-28", 5, 6},  {"2025-01-29", 6, 6},
    {"1990-1-26", 6, 7}, {"1990-1-27", 7, 7},  {"1989-12-31", 6, 6}, {"2000-2-5", 5, 5},
};

// Runs on the fixture's own configuration, so it also pins down which boundary applies when none
// is chosen. DOB2 stays fixed while DOB1 varies, which would show one date leaking into the
// other's result.
TEST_F(ReadingsTest, CheckStellaChangesTheAnimalAtChineseNewYear) {
  for (const auto& c : kStellaCases) {
    const Answer a = call("/api/CheckStella", {{"DOB1", c.dob}, {"DOB2", "1990-1-5"}});
    ASSERT_EQ(a.status, 200) << c.dob << ": " << a.raw;
    EXPECT_EQ(a.body["stella1"], c.chineseNewYear) << c.dob;
    EXPECT_EQ(a.body["stella2"], 6) << c.dob;  // Snake: 5 January 1990 is before the new year
  }
}

// The varying date is in DOB2 here and in DOB1 in the test before, so between them the boundary is
// checked on both fields.
TEST_F(ReadingsTest, CheckStellaCanChangeTheAnimalOnTheFirstOfJanuary) {
  ServerConfig config;
  config.zodiacBoundary = ZodiacBoundary::January1;
  restart(config);
  token_ = srv().newToken();
  for (const auto& c : kStellaCases) {
    const Answer a = call("/api/CheckStella", {{"DOB1", "1990-1-5"}, {"DOB2", c.dob}});
    ASSERT_EQ(a.status, 200) << c.dob;
    EXPECT_EQ(a.body["stella2"], c.january1) << c.dob;
    // The same 5 January 1990 that gave 6 (Snake) under the default rule is 7 (Horse) under this
    // one.
    EXPECT_EQ(a.body["stella1"], 7) << c.dob;
  }
  // RegisterStep1 names the animal by the same rule.
  const Answer reg = call("/api/RegisterStep1",
                          {{"name", "n"}, {"DOB", "1990-01-01T00:00:00"}, {"udid", "u"}, {"brand", ""}});
  // The Horse again, in words. By the Chinese New Year rule 1 January 1990 would still belong to
  // the Snake year.
  EXPECT_EQ(reg.body["zodiac"], "มะเมีย");
}

TEST_F(ReadingsTest, CheckStellaRefusesDatesThatDoNotExist) {
  // Days and months the calendar lacks (2023 is no leap year), text that is no date, values that
  // are no text, and a real date with a time behind it, which this endpoint does not take.
  for (const json& bad : {json("2023-2-30"), json("2023-13-1"), json("garbage"), json(""), json("2023-2-29"),
                          json(20230101), json(nullptr), json("1990-1-5T00:00:00")}) {
    // One field stays valid in each call, so the refusal can come only from the other; the next
    // line swaps the roles.
    expectError(call("/api/CheckStella", {{"DOB1", "1990-1-5"}, {"DOB2", bad}}), 400, bad.dump());
    expectError(call("/api/CheckStella", {{"DOB1", bad}, {"DOB2", "1990-1-5"}}), 400, bad.dump());
  }
  // A missing field is answered like a malformed one, with 400.
  expectError(call("/api/CheckStella", {{"DOB1", "1990-1-5"}}), 400, "no DOB2");
}

TEST_F(ReadingsTest, MatchStellaGradesEveryRelationNamingBothAnimals) {
  struct Case {
    // Wire numbers from 1 to 12, one more than the indices animalThaiName() takes.
    int s1, s2;
    // A phrase that text3 holds for this relation; the quotes around some markers are part of the
    // text.
    const char* marker;
  };
  // The relations follow from the zero-based indices: a sum of 1 modulo 12 is a harmony (Tiger 2 +
  // Pig 11 = 13), a sum of 7 a harm (Rooster 9 + Dog 10 = 19), a difference of 6 a clash, and one
  // of 4 or 8 a trine. Rat and Tiger, 0 and 2, meet none of these and are neutral.
  const Case cases[] = {
      {1, 2, "หกประสาน"},    // Rat - Ox: six harmonies
      {3, 12, "หกประสาน"},   // Tiger - Pig
      {1, 5, "สามประสาน"},   // Rat - Dragon: trine
      {2, 10, "สามประสาน"},  // Ox - Rooster
      {4, 4, "เกิดปีเถาะเหมือนกัน"},
      {1, 7, "\"ชง\""},              // Rat - Horse: clash
      {6, 12, "\"ชง\""},             // Snake - Pig
      {1, 8, "\"ไห่\""},              // Rat - Goat: harm
      {10, 11, "\"ไห่\""},            // Rooster - Dog
      {1, 3, "ไม่ได้ส่งเสริมหรือขัดแย้ง"},  // Rat - Tiger: neutral
  };
  for (const auto& c : cases) {
    // stella1 goes out as decimal text and stella2 as a number, so each case also checks that both
    // forms are read alike.
    const Answer a = call("/api/MatchStella", {{"stella1", std::to_string(c.s1)}, {"stella2", c.s2}});
    ASSERT_EQ(a.status, 200) << c.s1 << "," << c.s2;
    const std::string name1(animalThaiName(c.s1 - 1)), name2(animalThaiName(c.s2 - 1));
    const std::string t1 = a.body["text1"], t2 = a.body["text2"], t3 = a.body["text3"];
    EXPECT_NE(t1.find("ชาวปี" + name1), std::string::npos) << t1;
    EXPECT_NE(t2.find("ชาวปี" + name2), std::string::npos) << t2;
    EXPECT_NE(t3.find(name1), std::string::npos) << t3;
    EXPECT_NE(t3.find(name2), std::string::npos) << t3;
    EXPECT_NE(t3.find(c.marker), std::string::npos) << c.s1 << "," << c.s2 << ": " << t3;
    // The line with the level of compatibility has to be there for each relation, the neutral one
    // included.
    EXPECT_NE(t3.find("ระดับความเข้ากัน"), std::string::npos);
  }
  // The relation does not depend on who is first.
  EXPECT_NE(call("/api/MatchStella", {{"stella1", 7}, {"stella2", 1}})
                .body["text3"]
                .get<std::string>()
                .find("\"ชง\""),
            std::string::npos);
  // The same animal of the four that "punish themselves" says so.
  EXPECT_NE(
      call("/api/MatchStella", {{"stella1", 5}, {"stella2", 5}}).body["text3"].get<std::string>().find("เฮ้ง"),
      std::string::npos);
}

// The pattern looks for "คุณ" as the word for "you". Its negative lookahead leaves out longer
// words that merely begin with the same letters, such as คุณค่า or คุณภาพ; without it text2 would
// fail for praising the partner's qualities.
TEST_F(ReadingsTest, MatchStellaSpeaksToTheReaderAndOfThePartner) {
  // text1 is the reader's animal, spoken to "คุณ"; text2 the partner's, spoken of, also for one animal.
  static const std::regex you("คุณ(?!ค่า|ภาพ|ธรรม|สมบัติ)");
  for (int s = 1; s <= 12; ++s) {
    // With the same animal on both sides, only the way of addressing the reader can make the two
    // texts differ.
    const Answer a = call("/api/MatchStella", {{"stella1", s}, {"stella2", s}});
    ASSERT_EQ(a.status, 200) << s;
    const std::string t1 = a.body["text1"], t2 = a.body["text2"];
    EXPECT_TRUE(std::regex_search(t1, you)) << t1;
    EXPECT_FALSE(std::regex_search(t2, you)) << t2;
    EXPECT_NE(t1, t2);
  }
}

TEST_F(ReadingsTest, MatchStellaRefusesStellasOutsideOneToTwelve) {
  // The values just outside the range, as number and as text, and values a loose conversion would
  // let in: 1.5 must not be cut to 1, nor true be counted as 1.
  for (const json& bad :
       {json(0), json(13), json("13"), json("x"), json(1.5), json(-1), json(nullptr), json(true)}) {
    expectError(call("/api/MatchStella", {{"stella1", bad}, {"stella2", 1}}), 400, bad.dump());
  }
}

// ---------------------------------------------------------------------------------------------
// CheckNumberGrade, DesignNumber1, DesignNumber2

TEST_F(ReadingsTest, CheckNumberGradeReadsSumPairsAndQuality) {
  // The digits add up to 44. The last seven, 2345678, give the pairs 23, 34, 45, 56, 67 and 78, of
  // which the message singles out one best and one worst.
  const Answer a = call("/api/CheckNumberGrade", {{"number", "0812345678"}});
  ASSERT_EQ(a.status, 200) << a.raw;
  const std::string message = a.body["message"];
  EXPECT_NE(message.find("081-234-5678"), std::string::npos);
  EXPECT_NE(message.find(" 44 "), std::string::npos);                    // the sum
  EXPECT_NE(message.find("45 ของดาวพุธกับดาวพฤหัสบดี"), std::string::npos);  // the best pair
  EXPECT_NE(message.find("67 ของดาวศุกร์กับดาวเสาร์"), std::string::npos);   // the worst pair
  // Six points would make 67%, but the very bad pair 67 holds the result at 64%.
  EXPECT_NE(message.find("64% อยู่ในเกณฑ์ปานกลาง"), std::string::npos);
  // Two line breaks separate three paragraphs: the sum, the pairs and the conclusion.
  EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 2);

  // The last seven digits, 5515151, hold 55 once and then 51, 15, 51, 15, 51. Both directions
  // count as one pair, hence five places, and with no bad pair there is no cap on the 81%.
  const std::string good = call("/api/CheckNumberGrade", {{"number", "0815515151"}}).body["message"];
  EXPECT_NE(good.find("ปรากฏถึง 5 ตำแหน่ง"), std::string::npos) << good;
  EXPECT_NE(good.find("ไม่มีคู่เลขร้าย"), std::string::npos);
  EXPECT_NE(good.find("81% อยู่ในเกณฑ์ดีมาก"), std::string::npos);
}

TEST_F(ReadingsTest, CheckNumberGradeNeedsExactlyTenDigits) {
  // Nine and eleven digits, a letter, separators (although the answer itself shows them), a
  // leading space, and a JSON number, which cannot carry the leading zero.
  for (const json& bad : {json("081234567"), json("08123456789"), json("08123456a8"), json("081-234-5678"),
                          json(""), json(812345678), json(" 0812345678")}) {
    expectError(call("/api/CheckNumberGrade", {{"number", bad}}), 400, bad.dump());
  }
}

TEST_F(ReadingsTest, DesignNumber1IsDeterministicAndValid) {
  // The seven weights add up to 100, which the endpoint insists on; see the refusals in the next
  // test.
  const json weights = {{"love", 30},   {"work", 20}, {"money", 20}, {"scholar", 0},
                        {"health", 10}, {"luck", 10}, {"travel", 10}};
  const Answer a = call("/api/DesignNumber1", weights);
  ASSERT_EQ(a.status, 200) << a.raw;
  ASSERT_TRUE(a.body["n2"].is_array());
  ASSERT_EQ(a.body["n2"].size(), 5u);
  std::set<std::string> distinct;
  for (const auto& n : a.body["n2"]) {
    ASSERT_TRUE(n.is_string());
    // A prefix of 06, 08 or 09 and eight more digits, ten in all.
    EXPECT_TRUE(std::regex_match(n.get<std::string>(), std::regex("0[689][0-9]{8}"))) << n;
    distinct.insert(n.get<std::string>());
    // Feeds each proposal back into the grading endpoint, so designer and grader have to agree
    // that the number holds no bad pair.
    const std::string verdict = call("/api/CheckNumberGrade", {{"number", n}}).body["message"];
    EXPECT_NE(verdict.find("ไม่มีคู่เลขร้าย"), std::string::npos) << n;
  }
  EXPECT_EQ(distinct.size(), 5u);
  // Compares whole arrays, so the order of the proposals must repeat as well.
  EXPECT_EQ(call("/api/DesignNumber1", weights).body["n2"], a.body["n2"]);

  // Weights sent as decimal text count the same.
  json asText = weights;
  for (auto& [key, value] : asText.items()) value = std::to_string(value.get<int>());
  EXPECT_EQ(call("/api/DesignNumber1", asText).body["n2"], a.body["n2"]);

  // Moves the 30 from love to scholar. The total stays 100, so the request remains valid and only
  // the wishes differ.
  json other = weights;
  other["love"] = 0;
  other["scholar"] = 30;
  EXPECT_NE(call("/api/DesignNumber1", other).body["n2"], a.body["n2"]);
}

TEST_F(ReadingsTest, DesignNumber1RefusesBadWeights) {
  // A valid base whose whole weight is on one key, so a change to any single weight breaks the
  // total.
  const json good = {{"love", 100}, {"work", 0}, {"money", 0}, {"scholar", 0},
                     {"health", 0}, {"luck", 0}, {"travel", 0}};
  EXPECT_EQ(call("/api/DesignNumber1", good).status, 200);
  struct Case {
    const char* key;
    json value;
  };
  // Each case replaces one weight: 99 leaves the total short, work at 1 makes it 101, and the
  // others are negative, fractional or of the wrong type.
  const Case cases[] = {{"love", 99},   {"work", 1},     {"love", 101},     {"work", -1},
                        {"love", 50.5}, {"love", "abc"}, {"love", nullptr}, {"travel", json::array()}};
  for (const auto& c : cases) {
    json body = good;
    body[c.key] = c.value;
    expectError(call("/api/DesignNumber1", body), 400, std::string(c.key) + "=" + c.value.dump());
  }
  // travel was 0, so the total is still 100 without it; the key has to be present all the same.
  json missing = good;
  missing.erase("travel");
  expectError(call("/api/DesignNumber1", missing), 400, "no travel");
  // 50 + 50 with the rest at 0 is fine; 100 + 100 - 100 is not (negative).
  json split = good;
  split["love"] = 50;
  // Text and number add up together: 50 + "50" is 100.
  split["work"] = "50";
  EXPECT_EQ(call("/api/DesignNumber1", split).status, 200);
}

TEST_F(ReadingsTest, DesignNumber2MapsPositionAndOccupationCodes) {
  struct Case {
    int category, occupation;
  };
  // Category 1 goes with occupations 1 to 18, categories 2 to 4 with 19 to 46; both ends of each
  // range appear.
  const Case good[] = {{1, 1}, {1, 5}, {1, 18}, {2, 19}, {3, 33}, {4, 38}, {4, 46}};
  std::set<json> answers;
  for (const auto& c : good) {
    const Answer a = call("/api/DesignNumber2", {{"category", c.category}, {"occupation", c.occupation}});
    ASSERT_EQ(a.status, 200) << c.category << "/" << c.occupation;
    ASSERT_EQ(a.body["n2"].size(), 5u);
    EXPECT_EQ(
        call("/api/DesignNumber2", {{"category", std::to_string(c.category)}, {"occupation", c.occupation}})
            .body["n2"],
        a.body["n2"]);
    answers.insert(a.body["n2"]);
  }
  // Seven code pairs must yield at least five different lists, so a few may coincide here.
  EXPECT_GT(answers.size(), 4u);
  // Values one step outside a range, and codes that are valid only with another category, such as
  // {1, 19} and {2, 18}.
  const Case bad[] = {{0, 1}, {5, 19}, {1, 0}, {1, 19}, {2, 18}, {2, 47}, {-1, -1}};
  for (const auto& c : bad) {
    expectError(call("/api/DesignNumber2", {{"category", c.category}, {"occupation", c.occupation}}), 400,
                std::to_string(c.category) + "/" + std::to_string(c.occupation));
  }
  expectError(call("/api/DesignNumber2", {{"category", "two"}, {"occupation", 19}}), 400, "text category");
}

// ---------------------------------------------------------------------------------------------
// AvailableClipList2, ClipText2

TEST_F(ReadingsTest, ClipListCoversTheLastTwoWeeksNewestFirst) {
  const Answer a = call("/api/AvailableClipList2", {{"fid", 1}});
  ASSERT_EQ(a.status, 200) << a.raw;
  const json& texts = a.body["texts"];
  ASSERT_EQ(texts.size(), 14u);
  // Days since 1 January 2000, the part of a clip id that follows the date: 9852 for 22 December
  // 2026.
  const std::int64_t today = daysFromCivil({2026, 12, 22}) - daysFromCivil({2000, 1, 1});
  for (std::size_t i = 0; i < texts.size(); ++i) {
    // The type is checked apart because json compares an integer and a float by value, so 109852.0
    // would pass the comparison below.
    EXPECT_TRUE(texts[i]["id"].is_number_integer());
    // Reading 1 starts at 100000, so the first id is 109852 and each later entry is one day older
    // and one lower.
    EXPECT_EQ(texts[i]["id"], 100000 + today - static_cast<std::int64_t>(i));
  }
  EXPECT_EQ(texts[0]["name"], "วันอังคารที่ 22 ธันวาคม 2569");
  EXPECT_EQ(texts[13]["name"], "วันพุธที่ 9 ธันวาคม 2569");

  // Same list all day; the next day adds a clip in front.
  clock_.advance(6 * 3600);
  // Six hours on, the date is still the 22nd, so neither the ids nor the names may move.
  EXPECT_EQ(call("/api/AvailableClipList2", {{"fid", 1}}).body["texts"], texts);
  clock_.set(utc(2026, 12, 23, 12));
  const json tomorrow = call("/api/AvailableClipList2", {{"fid", 1}}).body["texts"];
  // Yesterday's first clip slides to second place with its id and name unchanged, so an id the app
  // has kept still means the same day.
  EXPECT_EQ(tomorrow[1], texts[0]);
  EXPECT_EQ(tomorrow[0]["name"], "วันพุธที่ 23 ธันวาคม 2569");

  // Each reading has its own ids.
  EXPECT_EQ(call("/api/AvailableClipList2", {{"fid", "3"}}).body["texts"][0]["id"], 300000 + today + 1);
  // Readings run from 1 to 3, so 0 and 4 are the nearest misses.
  for (const json& bad : {json(0), json(4), json("x"), json(nullptr)}) {
    expectError(call("/api/AvailableClipList2", {{"fid", bad}}), 400, bad.dump());
  }
}

TEST_F(ReadingsTest, ClipTextIsFixedPerClipAndSign) {
  const json clips = call("/api/AvailableClipList2", {{"fid", 1}}).body["texts"];
  const json body = {{"fid", 1}, {"clipId", clips[0]["id"]}, {"seq", 1}};
  const Answer a = call("/api/ClipText2", body);
  ASSERT_EQ(a.status, 200) << a.raw;
  const std::string text = a.body["text"];
  EXPECT_NE(text.find("ชาวปีชวด"), std::string::npos) << text;
  EXPECT_NE(text.find("22 ธันวาคม 2569"), std::string::npos);
  // One heading for each part of a reading: work, money, love, health, luck, lucky colour and
  // lucky number.
  for (const char* area :
       {"การงาน: ", "การเงิน: ", "ความรัก: ", "สุขภาพ: ", "โชคลาภ: ", "สีมงคล", "เลขนำโชค: "}) {
    EXPECT_NE(text.find(area), std::string::npos) << area;
  }
  clock_.advance(8 * 3600);
  // The text hangs on clip, reading and sign, not on the hour of the request.
  EXPECT_EQ(call("/api/ClipText2", body).body["text"], text);

  // Other signs, days and readings read differently.
  std::set<std::string> texts{text};
  for (int seq = 2; seq <= 12; ++seq) {
    const std::string t =
        call("/api/ClipText2", {{"fid", 1}, {"clipId", clips[0]["id"]}, {"seq", seq}}).body["text"];
    EXPECT_NE(t.find("ชาวปี" + std::string(animalThaiName(seq - 1))), std::string::npos) << seq;
    texts.insert(t);
  }
  // The first sign's text is already in the set, so twelve entries mean that no two signs share a
  // text.
  EXPECT_EQ(texts.size(), 12u);
  EXPECT_NE(call("/api/ClipText2", {{"fid", 1}, {"clipId", clips[5]["id"]}, {"seq", 1}}).body["text"], text);
}

TEST_F(ReadingsTest, WeekdayReadingsNameTheDayAndItsColour) {
  // Sunday comes first, so seq 1 is Sunday and both arrays are read at seq - 1.
  const char* days[] = {"อาทิตย์", "จันทร์", "อังคาร", "พุธ", "พฤหัสบดี", "ศุกร์", "เสาร์"};
  const char* colours[] = {"แดง", "เหลือง", "ชมพู", "เขียว", "ส้ม", "ฟ้า", "ม่วง"};
  // Readings 2 and 3 go by the weekday of birth and have seven signs; reading 1 has twelve.
  for (int fid : {2, 3}) {
    const json id = call("/api/AvailableClipList2", {{"fid", fid}}).body["texts"][0]["id"];
    for (int seq = 1; seq <= 7; ++seq) {
      const Answer a = call("/api/ClipText2", {{"fid", fid}, {"clipId", id}, {"seq", seq}});
      ASSERT_EQ(a.status, 200) << fid << "/" << seq;
      const std::string text = a.body["text"];
      EXPECT_NE(text.find(std::string("ผู้ที่เกิดวัน") + days[seq - 1]), std::string::npos) << text;
      // Reading 2 addresses the reader as "คุณ", reading 3 as "ท่าน", and each keeps its form in
      // the colour sentence.
      EXPECT_NE(text.find(std::string(fid == 2 ? "สีประจำวันเกิดของคุณคือสี" : "สีประจำวันเกิดของท่านคือสี") +
                          colours[seq - 1]),
                std::string::npos)
          << text;
      EXPECT_NE(text.find(fid == 2 ? "ไพ่ประจำวัน" : "ดาวที่ส่งอิทธิพล"), std::string::npos) << text;
    }
  }
}

TEST_F(ReadingsTest, ClipTextRefusesUnknownClipsAndSigns) {
  // The newest id of reading 2. The cases below are worked out from it: one more is tomorrow's
  // clip, 100000 less is the same day in reading 1.
  const std::int64_t today = call("/api/AvailableClipList2", {{"fid", 2}}).body["texts"][0]["id"];
  expectError(call("/api/ClipText2", {{"fid", 2}, {"clipId", today + 1}, {"seq", 1}}), 404, "tomorrow");
  expectError(call("/api/ClipText2", {{"fid", 2}, {"clipId", today - 100000}, {"seq", 1}}), 404,
              "fid 1's clip");
  expectError(call("/api/ClipText2", {{"fid", 2}, {"clipId", 0}, {"seq", 1}}), 404, "clip 0");
  expectError(call("/api/ClipText2", {{"fid", 2}, {"clipId", -5}, {"seq", 1}}), 404, "negative");
  // From here on the clip exists and the fault is in the input, so the status turns from 404 to
  // 400.
  expectError(call("/api/ClipText2", {{"fid", 2}, {"clipId", today}, {"seq", 8}}), 400, "seq 8 of 7");
  expectError(call("/api/ClipText2", {{"fid", 2}, {"clipId", today}, {"seq", 0}}), 400, "seq 0");
  // today - 100000 was refused for reading 2 above but belongs to reading 1, so only the sign 13
  // is wrong.
  expectError(call("/api/ClipText2", {{"fid", 1}, {"clipId", today - 100000}, {"seq", 13}}), 400, "seq 13");
  expectError(call("/api/ClipText2", {{"fid", 2}, {"clipId", "abc"}, {"seq", 1}}), 400, "text clip");
  // A clip id sent as decimal text is fine.
  EXPECT_EQ(call("/api/ClipText2", {{"fid", 2}, {"clipId", std::to_string(today)}, {"seq", "7"}}).status,
            200);
}

// ---------------------------------------------------------------------------------------------
// notification, banner

TEST_F(ReadingsTest, NotificationsAreDatedInTheComingDays) {
  const Answer a = call("/api/notification", json::object());
  ASSERT_EQ(a.status, 200);
  const json& list = a.body["notify"];
  ASSERT_TRUE(list.is_array());
  ASSERT_GE(list.size(), 2u);
  for (const auto& n : list) {
    EXPECT_FALSE(n["message"].get<std::string>().empty());
    const std::string date = n["date"];
    ASSERT_TRUE(std::regex_match(date, std::regex("\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}"))) << date;
    // Plain text comparison orders these dates correctly because the pattern above fixes the width
    // of every field.
    EXPECT_GT(date, "2026-12-22T12:00");
    EXPECT_LT(date, "2027-01-22");
  }
  EXPECT_EQ(list[0]["date"], "2026-12-23T09:00");

  // The next day's announcements, not the ones already given today.
  clock_.set(utc(2026, 12, 23, 12));
  EXPECT_EQ(call("/api/notification", json::object()).body["notify"][0]["date"], "2026-12-24T09:00");
}

TEST_F(ReadingsTest, BannerAddressesDefaultToTheListeningAddressAndAreServed) {
  const Answer a = call("/api/banner", json::object());
  ASSERT_EQ(a.status, 200);
  const std::string authority = "127.0.0.1:" + std::to_string(srv().port());
  EXPECT_EQ(a.body["image_url"], authority + "/static/banner.png");
  EXPECT_EQ(a.body["link_url"], authority + "/promo");

  const Answer png = srv().get("/static/banner.png");
  EXPECT_EQ(png.status, 200);
  EXPECT_EQ(png.contentType, "image/png");
  // be32(20) reads bytes 20 to 23, so a shorter body must stop the test here.
  ASSERT_GT(png.raw.size(), 24u);
  EXPECT_EQ(png.raw.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  // IHDR: 720 x 160.
  const auto be32 = [&](std::size_t at) {
    // PNG stores numbers with the highest byte first. The casts keep bytes above 0x7F from being
    // extended as negative: 720 is 02 D0, that is 512 + 208.
    return (static_cast<unsigned char>(png.raw[at]) << 24) |
           (static_cast<unsigned char>(png.raw[at + 1]) << 16) |
           (static_cast<unsigned char>(png.raw[at + 2]) << 8) | static_cast<unsigned char>(png.raw[at + 3]);
  };
  EXPECT_EQ(be32(16), 720);
  EXPECT_EQ(be32(20), 160);

  const Answer page = srv().get("/promo");
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.contentType.find("text/html"), std::string::npos);
  EXPECT_NE(page.raw.find("SoravaHoro"), std::string::npos);
}

// Whoever sends Host must not decide where the app fetches the banner or where its link points.
TEST_F(ReadingsTest, BannerAddressesComeFromTheConfigurationNotTheHostHeader) {
  const json body = {{"token", token_}};
  // Sends through its own client because call() leaves no way to set the Host header. The port is
  // looked up at each call, so the lambda also reaches the server started by restart() below.
  const auto bannerWithHost = [&](const char* host) {
    httplib::Client client("127.0.0.1", srv().port());
    const auto res = client.Post("/api/banner", {{"Host", host}}, body.dump(), "application/json");
    // A request that gets no answer yields a null json, so the comparison fails with a message
    // naming the host.
    return res ? json::parse(res->body, nullptr, false) : json();
  };
  const std::string listening = "127.0.0.1:" + std::to_string(srv().port());
  for (const char* host : {"evil.example:80", "evil\"/<script>", ""})
    EXPECT_EQ(bannerWithHost(host)["image_url"], listening + "/static/banner.png") << host;

  ServerConfig config = testConfig();
  config.publicAddress = "horo.example.com:8443";
  restart(config);
  token_ = srv().newToken();
  // With an address configured, neither the Host header nor the listening port shows in the
  // answer.
  const json answer = bannerWithHost("evil.example:80");
  EXPECT_EQ(answer["image_url"], "horo.example.com:8443/static/banner.png");
  EXPECT_EQ(answer["link_url"], "horo.example.com:8443/promo");
}

TEST(ServiceOptions, PublicAddressTlsAndDeadlineFlags) {
  std::string error;
  const auto o =
      parseOptions({"--public-address", "horo.example.com", "--tls-cert", "c.pem", "--tls-key=k.pem",
                    "--idle-timeout", "5", "--header-timeout", "3", "--body-timeout", "4"},
                   error);
  ASSERT_TRUE(o) << error;
  EXPECT_EQ(o->server.publicAddress, "horo.example.com");
  EXPECT_EQ(o->server.certificateFile, "c.pem");
  EXPECT_EQ(o->server.privateKeyFile, "k.pem");
  EXPECT_EQ(o->server.idleTimeout, std::chrono::seconds(5));
  EXPECT_EQ(o->server.headerTimeout, std::chrono::seconds(3));
  EXPECT_EQ(o->server.bodyTimeout, std::chrono::seconds(4));
  // Addresses with a slash, a quote or nothing in them, a certificate without its key and a key
  // without its certificate, and a deadline of zero.
  const std::vector<std::string> bad[] = {{"--public-address", "a/b"}, {"--public-address", "x\"y"},
                                          {"--public-address", ""},    {"--tls-cert", "c.pem"},
                                          {"--tls-key", "k.pem"},      {"--header-timeout", "0"}};
  // Each list has exactly two entries; the failure text relies on that when it reads args[1].
  for (const auto& args : bad) EXPECT_FALSE(parseOptions(args, error)) << args[0] << " " << args[1];
}

}  // namespace
}  // namespace service::test
