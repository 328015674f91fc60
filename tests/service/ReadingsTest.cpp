// The reading rules as plain functions: hashing, dates, animals, relations, numerology, options.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "common/Dates.h"
#include "common/Sha256.h"
#include "common/Text.h"
#include "http/Options.h"
#include "readings/Compatibility.h"
#include "readings/Horoscope.h"
#include "readings/Numerology.h"
#include "readings/Zodiac.h"

namespace service {
namespace {

// Calls the reading rules directly, without a server, and checks them against fixed values or
// against rules worked out anew in the test. The small helpers here cut the Thai messages into
// paragraphs, lines and two-digit pairs, so that the wording can be compared with the grades
// behind it. The numerology tests add numbers drawn with mix64 from counters with fixed starting
// values to the chosen ones. Grades are also compared with those claimed in the app's own pair
// texts, which ties the verdict to what the page says. The last tests cover option parsing and its
// defaults.
bool has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The empty text, a short one and one of 56 bytes, followed by lengths chosen around the block
// size.
TEST(Sha256, KnownVectors) {
  EXPECT_EQ(toHex(Sha256::of("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(toHex(Sha256::of("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(toHex(Sha256::of("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  // 55, 56 and 64 bytes straddle the padding boundary.
  EXPECT_EQ(toHex(Sha256::of(std::string(55, 'a'))),
            "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318");
  // Padding adds one byte and an eight-byte length to the message. 55 + 1 + 8 fills one block of
  // 64 exactly, 56 bytes need a second block, and 64 bytes make a full block followed by one of
  // padding alone.
  EXPECT_EQ(toHex(Sha256::of(std::string(56, 'a'))),
            "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a");
  EXPECT_EQ(toHex(Sha256::of(std::string(64, 'a'))),
            "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb");
}

// Hashing in pieces must give the digest of the whole text, however the pieces fall on the blocks.
TEST(Sha256, StreamingMatchesOneShot) {
  const std::string million(1000000, 'a');
  Sha256 h;
  // 997 is no multiple of 64, so the updates start at changing offsets within a block. The last
  // piece is short: 1003 pieces of 997 leave 9 bytes, and substr stops at the end by itself.
  for (std::size_t i = 0; i < million.size(); i += 997) h.update(million.substr(i, 997));
  EXPECT_EQ(toHex(h.finish()), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(Dates, ParsesWireDatesWithAndWithoutLeadingZeros) {
  EXPECT_EQ(parseDate("1990-1-5"), (CivilDate{1990, 1, 5}));
  EXPECT_EQ(parseDate("1990-01-05"), (CivilDate{1990, 1, 5}));
  EXPECT_EQ(parseDate("2024-2-29"), (CivilDate{2024, 2, 29}));
  // Besides days that do not exist: trailing and leading characters, other separators, a month of
  // three digits, 1900 (divisible by 100 but not by 400, so no leap year), and the years 1799 and
  // 2201 just beyond the accepted span.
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
  // Seconds may be left out and the hour may have one digit; the output fills both up.
  const auto b = parseDateTime("1990-3-5T7:05");
  ASSERT_TRUE(b);
  EXPECT_EQ(isoSeconds(*b), "1990-03-05T07:05:00");
  // A date without a time is accepted too, although a date with a bare "T" behind it is not.
  EXPECT_TRUE(parseDateTime("1990-3-5"));
  // Hour 24, minute 60, a dangling "T", a day that does not exist, a zone suffix and a wrong
  // separator.
  for (const char* bad : {"1990-01-01T24:00:00", "1990-01-01T10:60", "1990-01-01T", "1990-02-30T00:00:00",
                          "1990-01-01T00:00:00Z", "1990-01-01X00:00"}) {
    EXPECT_FALSE(parseDateTime(bad)) << bad;
  }
}

TEST(Dates, DayCountsAndWeekdays) {
  EXPECT_EQ(daysFromCivil({1970, 1, 1}), 0);
  // Thirty years of 365 days are 10950, plus seven leap days from 1972 to 1996.
  EXPECT_EQ(daysFromCivil({2000, 1, 1}), 10957);
  // Converts a day number to a date and back, over some 2190 years on either side of 1970. The
  // step of 997 days lands on changing months and weekdays and keeps the loop short.
  for (std::int64_t d = -800000; d < 800000; d += 997) EXPECT_EQ(daysFromCivil(civilFromDays(d)), d);
  EXPECT_EQ(weekdayOf({1970, 1, 1}), 4);    // Thursday
  EXPECT_EQ(weekdayOf({2026, 12, 22}), 2);  // Tuesday
  // Day -4, so the weekday also has to come out right for negative day numbers, where a plain
  // remainder could be negative.
  EXPECT_EQ(weekdayOf({1969, 12, 28}), 0);  // Sunday
  // The Thai year is the Gregorian one plus 543: 2026 becomes 2569.
  EXPECT_EQ(thaiLongDate({2026, 12, 22}), "22 ธันวาคม 2569");
  EXPECT_EQ(thaiLongDate({2014, 1, 5}), "5 มกราคม 2557");
}

TEST(Zodiac, AnimalChangesAtChineseNewYear) {
  struct Case {
    CivilDate date;
    // Counted from 0 for the Rat to 11 for the Pig, one less than the stella the endpoints send.
    int animal;
  };
  // Each row holds two consecutive days, the last of the old year and the first of the new. The
  // Pig to Rat rows also check the wrap from 11 to 0.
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

// By this rule the animal is (year - 4) modulo 12: 2024 gives 2020 % 12 = 4, 1990 gives 6 and 1800
// gives 8. Day and month play no part, so 1 January and 9 February 2024 agree.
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
  // Last and first days of neighbouring signs, counted from 0 on 21 March. Sign 9 spans the turn
  // of the year, so 22 December and 19 January must both give it.
  const Case cases[] = {{1, 1, 9},   {1, 19, 9},  {1, 20, 10}, {2, 18, 10}, {2, 19, 11}, {3, 20, 11},
                        {3, 21, 0},  {4, 19, 0},  {4, 20, 1},  {6, 21, 3},  {7, 22, 3},  {7, 23, 4},
                        {11, 21, 7}, {11, 22, 8}, {12, 21, 8}, {12, 22, 9}, {12, 31, 9}};
  for (const auto& c : cases) EXPECT_EQ(sunSign(c.month, c.day), c.sign) << c.month << "/" << c.day;
  EXPECT_EQ(sunSignThaiName(sunSign(1, 1)), "ราศีมังกร");
}

// Works the relation out from index arithmetic and compares it with relationOf() for all 144
// ordered pairs.
TEST(Compatibility, EveryPairHasExactlyTheRelationItsArithmeticGives) {
  std::map<Relation, int> counts;
  for (int a = 0; a < 12; ++a) {
    for (int b = 0; b < 12; ++b) {
      // The added 12 keeps the difference from going negative: 0 and 4 give 8, 4 and 0 give 4.
      // Both directions therefore have to count as a trine.
      const int diff = (a - b + 12) % 12;
      const int sum = (a + b) % 12;
      const bool clash = diff == 6, harm = sum == 7, harmony = sum == 1, trine = diff == 4 || diff == 8,
                 same = diff == 0;
      // The classes never overlap, so no precedence decides a pair.
      EXPECT_LE(clash + harm + harmony + trine + same, 1) << a << "," << b;
      // As at most one flag is set, the order of these branches does not matter; a pair with none
      // set is neutral.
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
  // Clash, harm, harmony and same each give an animal one partner, so 12 ordered pairs. A trine
  // has two partners and makes 24, which leaves 144 - 72 = 72 neutral.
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

TEST(Compatibility, EveryPairReadsItsOwnWayInEitherOrder) {
  std::set<std::string> texts;
  for (int a = 0; a < 12; ++a) {
    // Starts at a, so each unordered pair comes up once, 78 in all with the twelve pairs of one
    // animal; the reverse order is read in the body.
    for (int b = a; b < 12; ++b) {
      const std::string ab = pairReading(a, b), ba = pairReading(b, a);
      // insert() reports false when an earlier pair already produced the same text.
      EXPECT_TRUE(texts.insert(ab).second) << a << "," << b;
      // Either order: the same relation, the same element reading and the same grade line.
      EXPECT_EQ(ab.substr(ab.rfind(" ตามหลักห้าธาตุ ") + 1), ba.substr(ba.rfind(" ตามหลักห้าธาตุ ") + 1)) << a << b;
      // Pairs of one animal have no element sentence. For them rfind() above returns npos, npos +
      // 1 wraps to 0 and the whole texts are compared, which holds because both calls are the
      // same.
      EXPECT_EQ(a == b, !has(ab, "ตามหลักห้าธาตุ")) << ab;
      for (int x : {a, b}) EXPECT_TRUE(has(ab, "ปี" + std::string(animalThaiName(x)))) << ab;
    }
  }
  // Water (Rat) quenches fire (Horse); water (Rat) feeds wood (Tiger).
  EXPECT_TRUE(has(pairReading(6, 0), "น้ำของปีชวดข่มไฟของปีมะเมีย"));
  // The Rat is the second argument yet comes first in the sentence: the element that feeds or
  // quenches leads, whichever way the pair is passed.
  EXPECT_TRUE(has(pairReading(2, 0), "น้ำของปีชวดหล่อเลี้ยงไม้ของปีขาล"));
  // The twelve portraits are all different and name their animal.
  std::set<std::string> portraits;
  for (int a = 0; a < 12; ++a) {
    portraits.insert(animalPortrait(a));
    EXPECT_TRUE(has(animalPortrait(a), "ชาวปี" + std::string(animalThaiName(a))));
  }
  // A portrait repeated for two animals would collapse in the set and leave fewer than twelve.
  EXPECT_EQ(portraits.size(), 12u);
}

TEST(Numerology, PairTableGradesEveryPairOnceInEitherOrder) {
  std::map<PairGrade, int> counts;
  for (int x = 0; x < 10; ++x) {
    // With y starting at x there are 45 mixed pairs and 10 doubles, 55 in all.
    for (int y = x; y < 10; ++y) {
      const PairInfo& p = pairInfo(x, y);
      // Compares addresses: both orders must return the same table entry, so a pair cannot get
      // another grade by being reversed.
      EXPECT_EQ(&p, &pairInfo(y, x));
      // An entry stores its smaller digit as low, whichever order was asked for.
      EXPECT_EQ(p.low, x);
      EXPECT_EQ(p.high, y);
      EXPECT_FALSE(p.meaning.empty());
      ++counts[p.grade];
    }
  }
  int total = 0;
  for (const auto& [grade, n] : counts) total += n;
  EXPECT_EQ(total, 55);
  // The classical friends are the best pairs and the enemies the worst.
  for (auto [x, y] : {std::pair{1, 5}, {2, 4}, {3, 6}, {7, 8}})
    EXPECT_EQ(pairGrade(y, x), PairGrade::VeryGood);
  for (auto [x, y] : {std::pair{1, 3}, {2, 5}, {4, 8}, {6, 7}})
    EXPECT_EQ(pairGrade(y, x), PairGrade::VeryBad);
  // The pairs the lucky-number page praises are graded as it says.
  for (auto [x, y] : {std::pair{1, 4}, {4, 5}, {1, 9}, {5, 6}, {5, 9}, {8, 9}})
    EXPECT_EQ(pairGrade(x, y), PairGrade::VeryGood) << x << y;
  // The written form of a grade, hyphen included, is also the one used in the table text below.
  EXPECT_EQ(gradeName(pairGrade(0, 7)), "very-bad");
  EXPECT_EQ(planetName(0), "มฤตยู");
  EXPECT_EQ(planetName(5), "พฤหัสบดี");
  // One row of the table as text: both digits, the grade and the two planets, parted by tabs.
  EXPECT_NE(pairGradesTable().find("89\tvery-good\tราหู\tเกตุ\t"), std::string_view::npos);
}

TEST(Numerology, GradeReadsTheLastSevenDigitsAndTheSum) {
  struct Case {
    const char* number;
    // Distinct pairs in the order they first appear, each written in the direction of that first
    // appearance.
    std::vector<std::string> pairs;  // as the app's page shows them
    // digitSum covers all ten digits. points adds up the grade of every pair position and three
    // times the grade of the sum.
    int sum, points, percent;
    Verdict verdict;
  };
  // The uncapped rows fit 50 + points * 50 / 18, rounded: 9 points give 75, -9 give 25 and 11 give
  // 81. A very bad pair or sum limits the percentage to 64, which is Fair, whereas an uncapped 67
  // is Good, as the row for 0812121212 shows.
  const Case cases[] = {
      // 23 0, 34 -1, 45 +2, 56 +2, 67 -2, 78 +2; sum 44 good (3 x 1): 6 -> 67%, capped by 67 to 64%.
      {"0812345678", {"23", "34", "45", "56", "67", "78"}, 44, 6, 64, Verdict::Fair},
      // 89 six times (+12); sum 76 very bad (3 x -2): 6 -> 67%, capped to 64% by the sum.
      {"0898989898", {"89"}, 76, 6, 64, Verdict::Fair},
      // 45 six times (+12); sum 38 bad (-3): 9 -> 75%.
      {"0614545454", {"45"}, 38, 9, 75, Verdict::Good},
      // 99 good six times (+6); sum 80 reads as 08, bad (-3): 3 -> 58%.
      {"0899999999", {"99"}, 80, 3, 58, Verdict::Fair},
      // 00 bad six times (-6), sum 0 reads as 00 (-3): -9 -> 25%.
      {"0000000000", {"00"}, 0, -9, 25, Verdict::Poor},
      // 55 +1, 51 five times +10; sum 32 neutral: 11 -> 81%.
      {"0815515151", {"55", "51"}, 32, 11, 81, Verdict::Excellent},
      // 21 good six times (+6); sum 20 reads as 02, neutral: 6 -> 67%.
      {"0812121212", {"21"}, 20, 6, 67, Verdict::Good},
      // 11 +1 twice, 10 0 twice, 00 -1, 01 0; sum 12 good (+3): 4 -> 61%.
      {"0801100110", {"11", "10", "00"}, 12, 4, 61, Verdict::Fair},
      // 91 +2, 12 +1, 23 0, 34 -1, 45 +2, 56 +2; sum 48 very bad (-6): 0 -> 50%.
      {"0999123456", {"91", "12", "23", "34", "45", "56"}, 48, 0, 50, Verdict::Fair},
  };
  for (const Case& c : cases) {
    const NumberGrade g = gradeNumber(c.number);
    std::vector<std::string> shown;
    // Takes only the written form of each pair, so that the comparison also covers order and
    // direction.
    for (const auto& p : g.pairs) shown.push_back(p.shown);
    EXPECT_EQ(shown, c.pairs) << c.number;
    EXPECT_EQ(g.digitSum, c.sum) << c.number;
    EXPECT_EQ(g.points, c.points) << c.number;
    EXPECT_EQ(g.percent, c.percent) << c.number;
    EXPECT_EQ(g.verdict, c.verdict) << c.number;
  }
  // The prefix takes no part in the pairs, only in the sum: 45 (very good) instead of 44 (good).
  EXPECT_EQ(gradeNumber("0912345678").points, gradeNumber("0812345678").points + 3);
}

// The pairs a paragraph names: its two-digit words.
std::set<std::string> pairsNamed(const std::string& paragraph) {
  // The lookahead checks the character after a pair without consuming it; in "23 34" the one space
  // has to end the first match and begin the second. A percentage such as 64% is no match, as % is
  // not among the closing characters.
  static const std::regex word("(^|[ ,(])([0-9]{2})(?=$|[ ,)])");
  std::set<std::string> out;
  for (auto it = std::sregex_iterator(paragraph.begin(), paragraph.end(), word); it != std::sregex_iterator();
       ++it)
    out.insert((*it)[2]);
  return out;
}

// Splits at line breaks and keeps empty pieces, so n breaks always give n + 1 paragraphs.
// linesOf() further down differs: it drops the empty piece after a final break.
std::vector<std::string> paragraphs(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  // The loop's last clause moves start past the break just found; the text behind the last break
  // is added after the loop.
  for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
    out.push_back(text.substr(start, nl - start));
  out.push_back(text.substr(start));
  return out;
}

TEST(Numerology, VerdictAgreesWithThePairsOfEachNumber) {
  // Picked for their extremes: a single repeated pair, all zeros, and good pairs beside bad ones.
  // The generated numbers follow.
  std::vector<std::string> numbers = {"0898989898", "0614545454", "0812345678", "0899999999", "0000000000",
                                      "0815515151", "0812121212", "0801100110", "0999123456", "0863636336"};
  // A fixed start, so a failure comes up again with the same numbers on the next run.
  std::uint64_t state = 12345;
  while (numbers.size() < 4000) {
    std::string n = "0";
    // The second digit is drawn like the others, so many of these have no mobile prefix; grading
    // is expected to work for them too.
    for (int i = 0; i < 9; ++i) n += static_cast<char>('0' + mix64(state++) % 10);
    numbers.push_back(n);
  }
  // Captures a count word and the list of pairs behind it; the lazy repeat stops at the first of
  // the three following words. std::regex works on bytes here, so the class admits the bytes of
  // the Thai letters in it rather than the word as a whole.
  static const std::regex counted("มี(หนึ่ง|สอง|สาม|สี่|ห้า|หก)คู่ ได้แก่ ([0-9, และ]+?) (โดย|ที่|ของ)");
  const std::map<std::string, std::size_t> countWords = {{"หนึ่ง", 1}, {"สอง", 2}, {"สาม", 3},
                                                         {"สี่", 4},   {"ห้า", 5},  {"หก", 6}};
  std::map<std::string, std::string> conclusionOf;  // the pairs paragraph and conclusion, by number
  std::set<std::string> conclusions;
  for (const std::string& n : numbers) {
    const NumberGrade g = gradeNumber(n);
    const std::string text = gradeMessage(n);
    const auto parts = paragraphs(text);
    // Sum, pairs and conclusion. It has to be fatal, as the checks below index up to parts[2].
    ASSERT_EQ(parts.size(), 3u) << text;

    std::set<std::string> shown;
    bool badPair = false, goodPair = false;
    for (const auto& p : g.pairs) {
      shown.insert(p.shown);
      // The sign of a grade tells its side: below zero is bad, above zero good, and zero neutral,
      // which sets neither flag.
      badPair |= static_cast<int>(p.info->grade) < 0;
      goodPair |= static_cast<int>(p.info->grade) > 0;
    }
    const bool badSum = static_cast<int>(g.sum->grade) < 0;
    // The pairs paragraph names exactly the pairs the page reads, in the page's orientation.
    EXPECT_EQ(pairsNamed(parts[1]), shown) << text;
    // No all-clear next to a warning, and a warning only where something is bad.
    EXPECT_EQ(has(parts[1], "ไม่มีคู่เลขร้าย"), !badPair) << text;
    // Two phrasings are possible, one introducing a list of bad pairs and one for a number that
    // has a single pair.
    EXPECT_EQ(has(parts[1], "คู่ที่ควรระวัง") || has(parts[1], "เป็นคู่ที่ควรระวัง"), badPair) << text;
    // Looks through the whole message, because a bad sum alone must also bring a warning even when
    // the pairs paragraph has none.
    EXPECT_EQ(has(text, "ระวัง"), badPair || badSum) << text;
    EXPECT_EQ(has(parts[1], "ไม่มีคู่เลขดี"), !goodPair) << text;
    // Every count matches the pairs listed after it.
    for (auto it = std::sregex_iterator(parts[1].begin(), parts[1].end(), counted);
         it != std::sregex_iterator(); ++it) {
      // at() throws on a count word that is not in the map, so a new word in the message cannot go
      // unnoticed.
      EXPECT_EQ(pairsNamed((*it)[2]).size(), countWords.at((*it)[1])) << (*it)[0] << "\n" << text;
    }
    EXPECT_TRUE(has(parts[2], std::to_string(g.percent) + "% อยู่ในเกณฑ์" + std::string(verdictName(g.verdict))))
        << text;
    EXPECT_TRUE(has(parts[0], "ผลรวม") && has(parts[0], " " + std::to_string(g.digitSum) + " ")) << text;
    // The best and the worst pair are named with their meanings; bad pairs keep the grade down.
    const ReadPair* top = nullptr;
    const ReadPair* low = nullptr;
    for (const auto& p : g.pairs) {
      // The strict comparison keeps the first of several equal pairs, so the message has to
      // explain the one that comes first in the number.
      if (!top || p.info->grade > top->info->grade) top = &p;
      if (!low || p.info->grade < low->info->grade) low = &p;
    }
    // Written as an implication: where no pair is good there is no best pair to explain, and the
    // check passes.
    EXPECT_TRUE(!goodPair || has(parts[1], std::string(top->info->meaning))) << text;
    EXPECT_TRUE(!badPair || has(parts[1], std::string(low->info->meaning))) << text;
    EXPECT_TRUE(!(badPair || badSum) || g.verdict != Verdict::Excellent) << n;
    // A very bad pair is a bad pair as well, so together with the line above it leaves only the
    // lower verdicts. 0812345678 shows it: the pair 67 turns what would be Good into Fair.
    EXPECT_TRUE(low->info->grade != PairGrade::VeryBad || g.verdict != Verdict::Good) << n;
    conclusionOf[n] = parts[1] + "\n" + parts[2];
    conclusions.insert(parts[2]);
  }
  // Numbers with different pairs get different verdicts; the conclusions vary widely.
  std::map<std::string, std::string> byText;
  for (const auto& [n, text] : conclusionOf) {
    // emplace() leaves an existing entry alone, so `it` then points to the earlier number with the
    // same text. Sharing a text is allowed only when both numbers show the same pairs.
    auto [it, fresh] = byText.emplace(text, n);
    if (!fresh) {
      std::set<std::string> a, b;
      for (const auto& p : gradeNumber(n).pairs) a.insert(p.shown);
      for (const auto& p : gradeNumber(it->second).pairs) b.insert(p.shown);
      EXPECT_EQ(a, b) << n << " and " << it->second << " share a verdict";
    }
  }
  // With 4000 numbers, more than 1000 different conclusions are required.
  EXPECT_GT(conclusions.size(), numbers.size() / 4);
  EXPECT_NE(paragraphs(gradeMessage("0812345678"))[2], paragraphs(gradeMessage("0899999999"))[2]);
  EXPECT_NE(paragraphs(gradeMessage("0899999999"))[2], paragraphs(gradeMessage("0000000000"))[2]);
  EXPECT_NE(paragraphs(gradeMessage("0812345678"))[2], paragraphs(gradeMessage("0000000000"))[2]);
}

// The grade each of the app's pair readings claims (app/content/pairs.th.txt: key TAB grade TAB text).
std::map<std::string, std::string> claimedGrades() {
  // A file that cannot be opened gives an empty map, which the size check in the test below turns
  // into a failure.
  std::ifstream in(APP_PAIR_READINGS);
  std::map<std::string, std::string> out;
  for (std::string line; std::getline(in, line);) {
    // Searches from 3, behind the two-digit key and its tab. For the key 89 with the grade
    // very-good the second tab is at 12, and the grade is the nine characters between.
    const auto second = line.find('\t', 3);
    // The length is tested before line[2] is read; lines of another shape are passed over.
    if (line.size() > 3 && line[2] == '\t' && second != std::string::npos)
      out[line.substr(0, 2)] = line.substr(3, second - 3);
  }
  return out;
}

// The pairs the app's page reads: the distinct adjacent pairs of the last seven digits, in the
// orientation of their first occurrence.
std::vector<std::string> pagePairs(const std::string& number) {
  std::vector<std::string> out;
  // Starts at index 3, past the prefix; ten digits give six positions.
  for (std::size_t i = 3; i + 1 < number.size(); ++i) {
    // r is the same pair reversed. For 0815515151 the result is 55 and 51, as the later 15 is
    // found as a reversed 51.
    const std::string p = number.substr(i, 2), r{p[1], p[0]};
    if (std::find(out.begin(), out.end(), p) == out.end() &&
        std::find(out.begin(), out.end(), r) == out.end())
      out.push_back(p);
  }
  return out;
}

// Builds the three groups from the app's texts alone and requires the message to sort the pairs
// the same way, so page and verdict cannot contradict each other.
TEST(Numerology, VerdictSortsThePairsAsThePageReadingsGradeThem) {
  const auto claimed = claimedGrades();
  // One entry for each of the 55 unordered pairs; the at() calls below depend on it.
  ASSERT_EQ(claimed.size(), 55u);
  std::vector<std::string> numbers = {"0898989898", "0614545454", "0812345678", "0899999999", "0000000000"};
  std::uint64_t state = 4242;
  while (numbers.size() < 3000) {
    std::string n = "0";
    for (int i = 0; i < 9; ++i) n += static_cast<char>('0' + mix64(state++) % 10);
    numbers.push_back(n);
  }
  for (const std::string& n : numbers) {
    std::set<std::string> good, neutral, bad;
    const auto pairs = pagePairs(n);
    for (const auto& p : pairs) {
      // The app's file lists each pair with the smaller digit first, so 51 is looked up as 15,
      // while the groups keep the direction shown on the page.
      const std::string& g = claimed.at(p[0] <= p[1] ? p : std::string{p[1], p[0]});
      (g == "good" || g == "very-good" ? good : g == "neutral" ? neutral : bad).insert(p);
    }
    const std::string p2 = paragraphs(gradeMessage(n))[1];
    // A number with one pair gets a sentence of its own without the group markers, so it is
    // checked by phrase and the splitting below is skipped.
    if (pairs.size() == 1) {
      // "... เพียงคู่เดียวคือ 89 ... ซึ่งให้..." / "เป็นคู่กลาง ๆ" / "เป็นคู่ที่ควรระวัง"
      EXPECT_TRUE(has(p2, "คู่เดียวคือ " + pairs[0] + " ")) << p2;
      EXPECT_EQ(has(p2, "ซึ่งให้"), !good.empty()) << p2;
      EXPECT_EQ(has(p2, "เป็นคู่กลาง ๆ"), !neutral.empty()) << p2;
      EXPECT_EQ(has(p2, "เป็นคู่ที่ควรระวัง"), !bad.empty()) << p2;
      continue;
    }
    // The paragraph names good pairs first, then neutral ones after " ส่วน ", then the bad ones. A
    // missing group leaves npos.
    const std::size_t neutralAt = p2.find(" ส่วน "), badAt = p2.find(" คู่ที่ควรระวัง");
    // npos is the largest value, so min() picks the first marker present, or the whole paragraph
    // if there is none.
    const std::size_t goodEnd = std::min(neutralAt, badAt);
    EXPECT_EQ(pairsNamed(p2.substr(0, goodEnd)), good) << n << "\n" << p2;
    // When no bad group follows, badAt - neutralAt is larger than the rest of the text and
    // substr() runs to its end.
    EXPECT_EQ(neutralAt == std::string::npos ? std::set<std::string>{}
                                             : pairsNamed(p2.substr(neutralAt, badAt - neutralAt)),
              neutral)
        << n << "\n"
        << p2;
    EXPECT_EQ(badAt == std::string::npos ? std::set<std::string>{} : pairsNamed(p2.substr(badAt)), bad)
        << n << "\n"
        << p2;
  }
}

TEST(Numerology, OccupationCodesMapToWeights) {
  // Both loops go one step beyond the valid codes on either side, so each border is tested from
  // inside and outside.
  for (int category = 0; category <= 5; ++category) {
    for (int occupation = 0; occupation <= 47; ++occupation) {
      const bool valid = (category == 1 && occupation >= 1 && occupation <= 18) ||
                         (category >= 2 && category <= 4 && occupation >= 19 && occupation <= 46);
      const auto w = occupationWeights(category, occupation);
      ASSERT_EQ(w.has_value(), valid) << category << "/" << occupation;
      if (w) {
        int sum = 0;
        for (int v : *w) sum += v;
        // These weights total 1000, whereas the wishes sent to DesignNumber1 total 100;
        // designNumbers() is called with both scales in the tests below.
        EXPECT_EQ(sum, 1000) << category << "/" << occupation;  // both tables add up to 100 per row
      }
    }
  }
}

// Holds any list of proposals to the same standard, for free wishes and for occupations alike. It
// returns void because the ASSERT macros need that, and a fatal failure leaves only this helper,
// not the test that called it.
void expectGoodDesigns(const Weights& w, const std::vector<std::string>& numbers) {
  ASSERT_EQ(numbers.size(), 5u);
  EXPECT_EQ(std::set<std::string>(numbers.begin(), numbers.end()).size(), 5u);
  for (const auto& n : numbers) {
    ASSERT_TRUE(isMobileNumber(n)) << n;
    EXPECT_TRUE(n.rfind("06", 0) == 0 || n.rfind("08", 0) == 0 || n.rfind("09", 0) == 0) << n;
    const NumberGrade g = gradeNumber(n);
    // Stricter than having no bad pair: a neutral pair is refused too, and the next line asks the
    // same of the sum. Together they explain why the message may hold no warning.
    for (const auto& p : g.pairs) EXPECT_GT(static_cast<int>(p.info->grade), 0) << n;
    EXPECT_GT(static_cast<int>(g.sum->grade), 0) << n;
    EXPECT_TRUE(g.verdict == Verdict::Excellent || g.verdict == Verdict::Good) << n;
    EXPECT_FALSE(has(gradeMessage(n), "ระวัง")) << n;
    // designScore() returns an optional; for a proposed number it must hold a score.
    EXPECT_TRUE(designScore(w, n).has_value()) << n;
  }
}

TEST(Numerology, DesignsFollowTheWishesThroughThePairGrades) {
  // The first seven put all weight on one area. Their order matters, since the end of the test
  // picks index 0 as love and index 3 as study.
  std::vector<Weights> cases = {
      {100, 0, 0, 0, 0, 0, 0}, {0, 100, 0, 0, 0, 0, 0},      {0, 0, 100, 0, 0, 0, 0},
      {0, 0, 0, 100, 0, 0, 0}, {0, 0, 0, 0, 100, 0, 0},      {0, 0, 0, 0, 0, 100, 0},
      {0, 0, 0, 0, 0, 0, 100}, {15, 15, 15, 15, 15, 15, 10}, {0, 50, 50, 0, 0, 0, 0}};
  std::uint64_t state = 777;
  while (cases.size() < 80) {
    Weights w{};
    int left = 100;
    for (int a = 0; a + 1 < kAreaCount; ++a) {
      // Draws from 0 up to what is left, and the remainder goes to the last slot, so each set
      // totals exactly 100 without going negative.
      const int v = static_cast<int>(mix64(state++) % static_cast<std::uint64_t>(left + 1));
      // Adding state to the index moves the starting slot from case to case, so the large early
      // draws do not keep falling on the same area. The first case begins at 778 % 7 = 1.
      w[static_cast<std::size_t>((a + state) % kAreaCount)] += v;
      left -= v;
    }
    w[static_cast<std::size_t>(state % kAreaCount)] += left;
    cases.push_back(w);
  }
  std::vector<std::vector<std::string>> designs;
  for (const auto& w : cases) {
    designs.push_back(designNumbers(w));
    expectGoodDesigns(w, designs.back());
    // A second call with the same wishes must repeat the list, order included.
    EXPECT_EQ(designs.back(), designNumbers(w));
  }
  std::set<std::vector<std::string>> distinct(designs.begin(), designs.end());
  std::set<Weights> distinctWishes(cases.begin(), cases.end());
  // Compared with the number of distinct wishes, not with 80, so that two equal random draws would
  // not count as a fault. Equal counts mean that no two different wishes share a list.
  EXPECT_EQ(distinct.size(), distinctWishes.size());
  // The first proposal is the best any design offers for these wishes.
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // Scores the first proposal under its own wishes, then every proposal of all 80 lists under
    // those same wishes: 400 numbers for each case.
    const long mine = *designScore(cases[i], designs[i][0]);
    for (const auto& other : designs)
      for (const auto& n : other)
        EXPECT_GE(mine, designScore(cases[i], n).value_or(0)) << designs[i][0] << " " << n;
  }
  // Love asks for Moon and Venus, study for Jupiter and Ketu.
  auto digits = [](const std::vector<std::string>& ns, char d) {
    int k = 0;
    // Skips the first three digits, as only the last seven form pairs.
    for (const auto& n : ns) k += static_cast<int>(std::count(n.begin() + 3, n.end(), d));
    return k;
  };
  // Compares the love design with the study design in both directions, so a digit that is common
  // in every design cannot pass for a response to the wish.
  EXPECT_GT(digits(designs[0], '2') + digits(designs[0], '6'),
            digits(designs[3], '2') + digits(designs[3], '6'));
  EXPECT_GT(digits(designs[3], '5') + digits(designs[3], '9'),
            digits(designs[0], '5') + digits(designs[0], '9'));
}

TEST(Numerology, OccupationDesignsAreGoodAndDiffer) {
  std::set<std::vector<std::string>> distinct;
  int codes = 0;
  for (int category = 1; category <= 4; ++category) {
    // Walks the valid codes only: 18 in category 1 and 28 in each of the other three, 102 in all.
    for (int occupation = category == 1 ? 1 : 19; occupation <= (category == 1 ? 18 : 46); ++occupation) {
      const Weights w = *occupationWeights(category, occupation);
      const auto numbers = designNumbers(w);
      expectGoodDesigns(w, numbers);
      distinct.insert(numbers);
      ++codes;
    }
  }
  // Every one of the 102 codes must get its own list; a single shared list makes the set smaller.
  EXPECT_EQ(static_cast<int>(distinct.size()), codes);
}

TEST(Horoscope, ClipIdsAreStablePerReadingAndDay) {
  EXPECT_EQ(clipIdOf(1, {2000, 1, 1}), 100000);
  // 10957 is the day number of 1 January 2000, where the count of each reading begins; the id
  // comes to 309852.
  EXPECT_EQ(clipIdOf(3, {2026, 12, 22}), 300000 + daysFromCivil({2026, 12, 22}) - 10957);
  // Even the last reading at the end of 2200 is only near 373,000, so ids fit a signed 32-bit
  // integer.
  EXPECT_LT(clipIdOf(3, {2200, 12, 31}), std::int64_t{1} << 31);
  const CivilDate today{2026, 12, 22};
  // Three weeks old and no longer among the fourteen listed clips, yet its id still leads back to
  // its date.
  EXPECT_EQ(clipDate(2, clipIdOf(2, {2026, 12, 1}), today), (CivilDate{2026, 12, 1}));
  EXPECT_FALSE(clipDate(2, clipIdOf(1, {2026, 12, 1}), today));   // another reading's clip
  EXPECT_FALSE(clipDate(2, clipIdOf(2, {2026, 12, 23}), today));  // tomorrow's
  // One below the id of reading 2 for 1 January 2000, so it lies before the first day.
  EXPECT_FALSE(clipDate(2, 199999, today));
  // There is no fourth reading, even though the id is in the place where its count would begin.
  EXPECT_FALSE(clipDate(4, 400000, today));
}

TEST(Horoscope, ClipNamesSayTheWeekdayAndDate) {
  const auto clips = clipList(1, {2026, 12, 22});
  ASSERT_EQ(clips.size(), 14u);
  EXPECT_EQ(clips[0].name, "วันอังคารที่ 22 ธันวาคม 2569");
  EXPECT_EQ(clips[1].name, "วันจันทร์ที่ 21 ธันวาคม 2569");
  // The list includes today, so its fourteenth entry lies thirteen days back.
  EXPECT_EQ(clips[13].name, "วันพุธที่ 9 ธันวาคม 2569");
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Goes through a whole year of all three readings and allows no line to repeat, neither between
// two signs of one day nor for one sign on two days running.
TEST(Horoscope, EverySignGetsItsOwnLinesEveryDayForAYear) {
  const std::int64_t first = daysFromCivil({2026, 1, 1});
  for (int fid = 1; fid <= 3; ++fid) {
    const int signs = signCount(fid);
    // Declared inside the reading loop, so the first day of one reading is not compared with the
    // last day of another.
    std::vector<std::vector<std::string>> yesterday;
    // Begins on 31 December, so that 1 January already has a day before it to be compared with.
    for (std::int64_t day = first - 1; day < first + 365; ++day) {
      const CivilDate date = civilFromDays(day);
      std::vector<std::vector<std::string>> today;
      // Shared by all signs of the day; a line that is already in it was used by an earlier sign.
      std::set<std::string> linesOfTheDay;
      for (int seq = 1; seq <= signs; ++seq) {
        const std::string text = clipText(fid, clipIdOf(fid, date), date, seq);
        const auto lines = linesOf(text);
        // The heading has to name both the sign and the date, which also keeps it different from
        // sign to sign and from day to day.
        EXPECT_TRUE(has(lines[0], signLabel(fid, seq)) && has(lines[0], thaiLongDate(date))) << lines[0];
        // The overview names one of the sign's own traits.
        bool named = false;
        for (std::string_view trait : signTraits(fid, seq)) named |= has(lines[1], std::string(trait));
        EXPECT_TRUE(named) << lines[1];
        // No line is shared with another sign of the same day.
        for (const auto& line : lines) EXPECT_TRUE(linesOfTheDay.insert(line).second) << fid << " " << line;
        today.push_back(lines);
      }
      // Empty on the first day only, when there is nothing to compare with.
      if (!yesterday.empty()) {
        for (int sign = 0; sign < signs; ++sign) {
          const std::set<std::string> before(yesterday[static_cast<std::size_t>(sign)].begin(),
                                             yesterday[static_cast<std::size_t>(sign)].end());
          for (const auto& line : today[static_cast<std::size_t>(sign)])
            EXPECT_FALSE(before.count(line)) << fid << "/" << sign + 1 << " again on " << day << ": " << line;
        }
      }
      // today is built anew on every pass, so its lines can be moved rather than copied.
      yesterday = std::move(today);
    }
  }
}

// Readings 2 and 3 share the seven weekday signs, so the same date and sign must still give two
// texts without a common line.
TEST(Horoscope, TheTwoWeekdaySchoolsReadDifferently) {
  const CivilDate date{2026, 12, 22};
  for (int seq = 1; seq <= 7; ++seq) {
    const std::string tarot = clipText(2, clipIdOf(2, date), date, seq);
    const std::string planets = clipText(3, clipIdOf(3, date), date, seq);
    EXPECT_TRUE(has(tarot, "ไพ่ประจำวันของคุณคือ ")) << tarot;
    // The tarot reading says "คุณ" throughout; a single "ท่าน" would mean that the other school's
    // wording had slipped in.
    EXPECT_FALSE(has(tarot, "ท่าน")) << tarot;
    EXPECT_TRUE(has(planets, "ดาวที่ส่งอิทธิพลเด่นต่อท่าน")) << planets;
    EXPECT_TRUE(has(planets, "สำหรับท่าน" + signLabel(3, seq))) << planets;
    const auto a = linesOf(tarot), b = linesOf(planets);
    for (const auto& line : b) EXPECT_EQ(std::count(a.begin(), a.end(), line), 0) << line;
  }
}

TEST(Options, ParsesFlagsAndRefusesBadOnes) {
  std::string error;
  // Mixes "--flag value" with "--flag=value" and has the bare switch --quiet between others, which
  // must not swallow the flag behind it.
  const auto o = parseOptions({"--port",
                               "0",
                               "--bind=0.0.0.0",
                               "--public-address",
                               "horo.example.com",
                               "--db",
                               "/tmp/x.db",
                               "--version",
                               "111",
                               "--threads",
                               "2",
                               "--zodiac-boundary",
                               "january-1",
                               "--token-days",
                               "7",
                               "--token-rate",
                               "0",
                               "--quiet",
                               "--drain-timeout",
                               "3",
                               "--max-connections",
                               "500",
                               "--max-connections-per-address=50",
                               "--web",
                               "/srv/web"},
                              error);
  ASSERT_TRUE(o) << error;
  EXPECT_EQ(o->server.port, 0);
  EXPECT_EQ(o->server.bindAddress, "0.0.0.0");
  EXPECT_EQ(o->databasePath, "/tmp/x.db");
  EXPECT_EQ(o->server.version, "111");
  EXPECT_EQ(o->server.threads, 2);
  EXPECT_EQ(o->server.zodiacBoundary, ZodiacBoundary::January1);
  // Given in days and kept in seconds: 7 * 86400 is 604800.
  EXPECT_EQ(o->server.tokenLifetimeSeconds, 7 * 86400);
  // Zero is a valid rate, while -1 is refused below.
  EXPECT_EQ(o->server.tokensPerSecondPerAddress, 0);
  EXPECT_FALSE(o->server.logRequests);
  EXPECT_EQ(o->server.drainTimeout, std::chrono::seconds(3));
  EXPECT_EQ(o->server.maxConnections, 500u);
  EXPECT_EQ(o->server.maxConnectionsPerAddress, 50u);
  EXPECT_EQ(o->server.webRoot, "/srv/web");

  // Fixes the values that apply when no flag is given, so changing a default has to be done here
  // as well.
  const auto defaults = parseOptions({}, error);
  ASSERT_TRUE(defaults);
  EXPECT_EQ(defaults->server.port, 8711);
  EXPECT_EQ(defaults->server.bindAddress, "127.0.0.1");
  EXPECT_EQ(defaults->server.version, "110");
  EXPECT_EQ(defaults->server.zodiacBoundary, ZodiacBoundary::ChineseNewYear);

  // A port above 65535, a flag without its value, counts of zero, negative numbers, an unknown
  // word, an unknown flag, an empty path, and digits with a letter behind them.
  for (const std::vector<std::string>& bad :
       std::vector<std::vector<std::string>>{{"--port", "70000"},
                                             {"--port"},
                                             {"--threads", "0"},
                                             {"--token-rate", "-1"},
                                             {"--zodiac-boundary", "songkran"},
                                             {"--frobnicate"},
                                             {"--max-connections", "0"},
                                             {"--web", ""},
                                             {"--drain-timeout", "-1"},
                                             {"--port", "8x"}}) {
    // Emptied before each case; otherwise the message of an earlier one would satisfy the check
    // that an error was given.
    error.clear();
    EXPECT_FALSE(parseOptions(bad, error));
    EXPECT_FALSE(error.empty());
  }
}

// Listening on every address, the banner would point remote clients at this machine's loopback.
TEST(Options, EveryAddressNeedsAPublicAddress) {
  std::string error;
  for (const char* wildcard : {"0.0.0.0", "::", "0", "::0", "0:0:0:0:0:0:0:0"}) {
    error.clear();
    EXPECT_FALSE(parseOptions({"--bind", wildcard}, error)) << wildcard;
    // The message has to name the missing option, so whoever starts the server learns what to add.
    EXPECT_NE(error.find("--public-address"), std::string::npos) << wildcard << ": " << error;
    EXPECT_TRUE(parseOptions({"--bind", wildcard, "--public-address", "horo.example.com:443"}, error))
        << wildcard;
  }
  // Addresses that name one host, loopback or not, can stand in the banner as they are and need no
  // further option.
  for (const char* one : {"127.0.0.1", "192.168.1.20", "::1", "localhost"})
    EXPECT_TRUE(parseOptions({"--bind", one}, error)) << one << ": " << error;
}

}  // namespace
}  // namespace service
