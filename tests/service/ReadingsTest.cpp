// The reading rules as plain functions: hashing, dates, animals, relations, numerology, options.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "Compatibility.h"
#include "Dates.h"
#include "Horoscope.h"
#include "Numerology.h"
#include "Options.h"
#include "Sha256.h"
#include "Zodiac.h"

namespace service {
namespace {

TEST(Sha256, KnownVectors) {
  EXPECT_EQ(toHex(Sha256::of("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(toHex(Sha256::of("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(toHex(Sha256::of("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  // 55, 56 and 64 bytes straddle the padding boundary.
  EXPECT_EQ(toHex(Sha256::of(std::string(55, 'a'))),
            "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318");
  EXPECT_EQ(toHex(Sha256::of(std::string(56, 'a'))),
            "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a");
  EXPECT_EQ(toHex(Sha256::of(std::string(64, 'a'))),
            "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb");
}

TEST(Sha256, StreamingMatchesOneShot) {
  const std::string million(1000000, 'a');
  Sha256 h;
  for (std::size_t i = 0; i < million.size(); i += 997) h.update(million.substr(i, 997));
  EXPECT_EQ(toHex(h.finish()), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(Dates, ParsesWireDatesWithAndWithoutLeadingZeros) {
  EXPECT_EQ(parseDate("1990-1-5"), (CivilDate{1990, 1, 5}));
  EXPECT_EQ(parseDate("1990-01-05"), (CivilDate{1990, 1, 5}));
  EXPECT_EQ(parseDate("2024-2-29"), (CivilDate{2024, 2, 29}));
  for (const char* bad : {"2023-2-29", "2023-2-30", "2023-13-1", "2023-0-1", "2023-1-0", "2023-4-31",
                          "garbage", "", "1990-1-5x", " 1990-1-5", "1990/1/5", "1990-1", "1990-001-05",
                          "1900-2-29", "1799-12-31", "2201-1-1", "-1990-1-5"}) {
    EXPECT_FALSE(parseDate(bad)) << bad;
  }
}

TEST(Dates, ParsesBirthDateTimes) {
  const auto a = parseDateTime("1990-01-01T00:00:00");
  ASSERT_TRUE(a);
  EXPECT_EQ(isoSeconds(*a), "1990-01-01T00:00:00");
  const auto b = parseDateTime("1990-3-5T7:05");
  ASSERT_TRUE(b);
  EXPECT_EQ(isoSeconds(*b), "1990-03-05T07:05:00");
  EXPECT_TRUE(parseDateTime("1990-3-5"));
  for (const char* bad : {"1990-01-01T24:00:00", "1990-01-01T10:60", "1990-01-01T", "1990-02-30T00:00:00",
                          "1990-01-01T00:00:00Z", "1990-01-01X00:00"}) {
    EXPECT_FALSE(parseDateTime(bad)) << bad;
  }
}

TEST(Dates, DayCountsAndWeekdays) {
  EXPECT_EQ(daysFromCivil({1970, 1, 1}), 0);
  EXPECT_EQ(daysFromCivil({2000, 1, 1}), 10957);
  for (std::int64_t d = -800000; d < 800000; d += 997) EXPECT_EQ(daysFromCivil(civilFromDays(d)), d);
  EXPECT_EQ(weekdayOf({1970, 1, 1}), 4);    // Thursday
  EXPECT_EQ(weekdayOf({2026, 12, 22}), 2);  // Tuesday
  EXPECT_EQ(weekdayOf({1969, 12, 28}), 0);  // Sunday
  EXPECT_EQ(thaiLongDate({2026, 12, 22}), "22 ธันวาคม 2569");
  EXPECT_EQ(thaiLongDate({2014, 1, 5}), "5 มกราคม 2557");
}

TEST(Zodiac, AnimalChangesAtChineseNewYear) {
  struct Case {
    CivilDate date;
    int animal;
  };
  const Case cases[] = {
      {{2024, 2, 9}, 3},   {{2024, 2, 10}, 4},  // Rabbit -> Dragon
      {{2025, 1, 28}, 4},  {{2025, 1, 29}, 5},  // Dragon -> Snake
      {{1990, 1, 26}, 5},  {{1990, 1, 27}, 6},  // Snake -> Horse
      {{2020, 1, 24}, 11}, {{2020, 1, 25}, 0},  // Pig -> Rat
      {{1984, 2, 1}, 11},  {{1984, 2, 2}, 0},   // Pig -> Rat
  };
  for (const auto& c : cases) {
    EXPECT_EQ(chineseAnimal(c.date, ZodiacBoundary::ChineseNewYear), c.animal)
        << c.date.year << "-" << c.date.month << "-" << c.date.day;
  }
}

TEST(Zodiac, JanuaryFirstBoundaryFollowsTheGregorianYear) {
  EXPECT_EQ(chineseAnimal({2024, 1, 1}, ZodiacBoundary::January1), 4);
  EXPECT_EQ(chineseAnimal({2024, 2, 9}, ZodiacBoundary::January1), 4);
  EXPECT_EQ(chineseAnimal({2023, 12, 31}, ZodiacBoundary::January1), 3);
  EXPECT_EQ(chineseAnimal({1990, 1, 26}, ZodiacBoundary::January1), 6);
  EXPECT_EQ(chineseAnimal({1800, 6, 1}, ZodiacBoundary::January1), 8);  // 1800 was a Monkey year
}

TEST(Zodiac, SunSignBoundaries) {
  struct Case {
    int month, day, sign;
  };
  const Case cases[] = {{1, 1, 9},   {1, 19, 9},  {1, 20, 10}, {2, 18, 10}, {2, 19, 11}, {3, 20, 11},
                        {3, 21, 0},  {4, 19, 0},  {4, 20, 1},  {6, 21, 3},  {7, 22, 3},  {7, 23, 4},
                        {11, 21, 7}, {11, 22, 8}, {12, 21, 8}, {12, 22, 9}, {12, 31, 9}};
  for (const auto& c : cases) EXPECT_EQ(sunSign(c.month, c.day), c.sign) << c.month << "/" << c.day;
  EXPECT_EQ(sunSignThaiName(sunSign(1, 1)), "ราศีมังกร");
}

TEST(Compatibility, EveryPairHasExactlyTheRelationItsArithmeticGives) {
  std::map<Relation, int> counts;
  for (int a = 0; a < 12; ++a) {
    for (int b = 0; b < 12; ++b) {
      const int diff = (a - b + 12) % 12;
      const int sum = (a + b) % 12;
      const bool clash = diff == 6, harm = sum == 7, harmony = sum == 1, trine = diff == 4 || diff == 8,
                 same = diff == 0;
      // The classes never overlap, so no precedence decides a pair.
      EXPECT_LE(clash + harm + harmony + trine + same, 1) << a << "," << b;
      const Relation expected = clash     ? Relation::Clash
                                : harm    ? Relation::Harm
                                : harmony ? Relation::Harmony
                                : trine   ? Relation::Trine
                                : same    ? Relation::Same
                                          : Relation::Neutral;
      EXPECT_EQ(relationOf(a, b), expected) << a << "," << b;
      EXPECT_EQ(relationOf(a, b), relationOf(b, a));
      ++counts[relationOf(a, b)];
    }
  }
  EXPECT_EQ(counts[Relation::Clash], 12);
  EXPECT_EQ(counts[Relation::Harm], 12);
  EXPECT_EQ(counts[Relation::Harmony], 12);
  EXPECT_EQ(counts[Relation::Trine], 24);
  EXPECT_EQ(counts[Relation::Same], 12);
  EXPECT_EQ(counts[Relation::Neutral], 72);
  // The traditional pairs by name.
  EXPECT_EQ(relationOf(0, 1), Relation::Harmony);   // Rat - Ox
  EXPECT_EQ(relationOf(2, 11), Relation::Harmony);  // Tiger - Pig
  EXPECT_EQ(relationOf(0, 6), Relation::Clash);     // Rat - Horse
  EXPECT_EQ(relationOf(0, 7), Relation::Harm);      // Rat - Goat
  EXPECT_EQ(relationOf(8, 11), Relation::Harm);     // Monkey - Pig
  EXPECT_EQ(relationOf(0, 4), Relation::Trine);     // Rat - Dragon
  EXPECT_EQ(relationOf(0, 8), Relation::Trine);     // Rat - Monkey
}

TEST(Numerology, PairClassesInEitherOrder) {
  const std::set<std::pair<int, int>> friends = {{1, 5}, {2, 4}, {3, 6}, {7, 8}};
  const std::set<std::pair<int, int>> enemies = {{1, 3}, {2, 5}, {4, 8}, {6, 7}};
  for (int x = 0; x < 10; ++x) {
    for (int y = 0; y < 10; ++y) {
      const auto key = std::make_pair(std::min(x, y), std::max(x, y));
      const PairClass expected = friends.count(key)   ? PairClass::Friend
                                 : enemies.count(key) ? PairClass::Enemy
                                                      : PairClass::Neutral;
      EXPECT_EQ(pairClass(x, y), expected) << x << y;
    }
  }
  EXPECT_EQ(planetName(0), "มฤตยู");
  EXPECT_EQ(planetName(5), "พฤหัสบดี");
}

TEST(Numerology, GradeCountsSumAndPairs) {
  // 0812345678: pairs 08 81 12 23 34 45 56 67 78 -> friend 78; enemy 67; sum 44 (root 8, neutral).
  const NumberGrade g = gradeNumber("0812345678");
  EXPECT_EQ(g.digitSum, 44);
  EXPECT_EQ(g.friendPairs, 1);
  EXPECT_EQ(g.enemyPairs, 1);
  EXPECT_EQ(g.sumClass, SumClass::Neutral);
  EXPECT_EQ(g.qualityPercent, 50);  // (2 + 0 + 7 + 2) / 22
  // 0815515151: 08 81 15 55 51 15 51 15 51 -> six friends; sum 32 (root 5, good).
  const NumberGrade best = gradeNumber("0815515151");
  EXPECT_EQ(best.friendPairs, 6);
  EXPECT_EQ(best.enemyPairs, 0);
  EXPECT_EQ(best.sumClass, SumClass::Good);
  EXPECT_EQ(best.qualityPercent, 86);  // (12 + 3 + 4) / 22
  // Reversing a number keeps its pairs and sum, hence its grade.
  EXPECT_EQ(gradeNumber("8765432180").qualityPercent, g.qualityPercent);
  // Sum 25 splits into 2 and 5, an enemy pair: a bad sum even though 7 is its root.
  EXPECT_EQ(gradeNumber("0900000079").digitSum, 25);
  EXPECT_EQ(gradeNumber("0900000079").sumClass, SumClass::Bad);
}

TEST(Numerology, OccupationCodesMapToWeights) {
  for (int category = 0; category <= 5; ++category) {
    for (int occupation = 0; occupation <= 47; ++occupation) {
      const bool valid = (category == 1 && occupation >= 1 && occupation <= 18) ||
                         (category >= 2 && category <= 4 && occupation >= 19 && occupation <= 46);
      const auto w = occupationWeights(category, occupation);
      ASSERT_EQ(w.has_value(), valid) << category << "/" << occupation;
      if (w) {
        int sum = 0;
        for (int v : *w) sum += v;
        EXPECT_EQ(sum, 1000) << category << "/" << occupation;  // both tables add up to 100 per row
      }
    }
  }
}

TEST(Numerology, DesignsAreDeterministicValidAndGood) {
  const Weights cases[] = {{100, 0, 0, 0, 0, 0, 0},
                           {0, 0, 0, 0, 0, 100, 0},
                           {15, 15, 15, 15, 15, 15, 10},
                           {0, 50, 50, 0, 0, 0, 0}};
  std::set<std::vector<std::string>> distinctAnswers;
  for (const auto& w : cases) {
    const auto numbers = designNumbers(w);
    EXPECT_EQ(numbers, designNumbers(w));
    ASSERT_EQ(numbers.size(), 5u);
    EXPECT_EQ(std::set<std::string>(numbers.begin(), numbers.end()).size(), 5u);
    for (const auto& n : numbers) {
      ASSERT_TRUE(isMobileNumber(n)) << n;
      EXPECT_TRUE(n.rfind("06", 0) == 0 || n.rfind("08", 0) == 0 || n.rfind("09", 0) == 0) << n;
      const NumberGrade g = gradeNumber(n);
      EXPECT_EQ(g.enemyPairs, 0) << n;
      EXPECT_GE(g.qualityPercent, 65) << n;
    }
    distinctAnswers.insert(numbers);
  }
  EXPECT_EQ(distinctAnswers.size(), std::size(cases));
}

TEST(Horoscope, ClipIdsAreStablePerReadingAndDay) {
  EXPECT_EQ(clipIdOf(1, {2000, 1, 1}), 100000);
  EXPECT_EQ(clipIdOf(3, {2026, 12, 22}), 300000 + daysFromCivil({2026, 12, 22}) - 10957);
  EXPECT_LT(clipIdOf(3, {2200, 12, 31}), std::int64_t{1} << 31);
  const CivilDate today{2026, 12, 22};
  EXPECT_EQ(clipDate(2, clipIdOf(2, {2026, 12, 1}), today), (CivilDate{2026, 12, 1}));
  EXPECT_FALSE(clipDate(2, clipIdOf(1, {2026, 12, 1}), today));   // another reading's clip
  EXPECT_FALSE(clipDate(2, clipIdOf(2, {2026, 12, 23}), today));  // tomorrow's
  EXPECT_FALSE(clipDate(2, 199999, today));
  EXPECT_FALSE(clipDate(4, 400000, today));
}

TEST(Options, ParsesFlagsAndRefusesBadOnes) {
  std::string error;
  const auto o =
      parseOptions({"--port", "0", "--bind=0.0.0.0", "--db", "/tmp/x.db", "--version", "111", "--threads",
                    "2", "--zodiac-boundary", "january-1", "--token-days", "7", "--quiet"},
                   error);
  ASSERT_TRUE(o) << error;
  EXPECT_EQ(o->server.port, 0);
  EXPECT_EQ(o->server.bindAddress, "0.0.0.0");
  EXPECT_EQ(o->databasePath, "/tmp/x.db");
  EXPECT_EQ(o->server.version, "111");
  EXPECT_EQ(o->server.threads, 2);
  EXPECT_EQ(o->server.zodiacBoundary, ZodiacBoundary::January1);
  EXPECT_EQ(o->server.tokenLifetimeSeconds, 7 * 86400);
  EXPECT_FALSE(o->server.logRequests);

  const auto defaults = parseOptions({}, error);
  ASSERT_TRUE(defaults);
  EXPECT_EQ(defaults->server.port, 8711);
  EXPECT_EQ(defaults->server.bindAddress, "127.0.0.1");
  EXPECT_EQ(defaults->server.version, "110");
  EXPECT_EQ(defaults->server.zodiacBoundary, ZodiacBoundary::ChineseNewYear);

  for (const std::vector<std::string>& bad :
       std::vector<std::vector<std::string>>{{"--port", "70000"},
                                             {"--port"},
                                             {"--threads", "0"},
                                             {"--zodiac-boundary", "songkran"},
                                             {"--frobnicate"},
                                             {"--port", "8x"}}) {
    error.clear();
    EXPECT_FALSE(parseOptions(bad, error));
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
}  // namespace service
