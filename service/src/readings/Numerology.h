#pragma once
// Thai mobile-number numerology: digits as planets, adjacent digit pairs graded from very good to very
// bad by one shared table (data/pair-grades.tsv), the digit sum read as a pair of the same table, a
// verdict on the whole number, and a search for numbers that suit weighted wishes.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace service {

enum class PairGrade { VeryBad = -2, Bad = -1, Neutral = 0, Good = 1, VeryGood = 2 };

struct PairInfo {
  int low = 0, high = 0;  // the digits, smaller first
  PairGrade grade = PairGrade::Neutral;
  std::string_view meaning;  // a Thai noun phrase
  std::array<std::string_view, 2>
      areas;  // the areas of life its reading speaks of, as the verdict names them
};

// The row of an unordered pair, either order; digits 0..9.
const PairInfo& pairInfo(int x, int y);
PairGrade pairGrade(int x, int y);
// "very-good" .. "very-bad", the table's own words.
std::string_view gradeName(PairGrade grade);
// Planet of a digit: 1 "อาทิตย์" .. 9 "เกตุ", 0 "มฤตยู".
std::string_view planetName(int digit);
// The table as compiled in from data/pair-grades.tsv.
std::string_view pairGradesTable();

// Exactly ten ASCII digits.
bool isMobileNumber(std::string_view text);

// The first three digits are the network's prefix; the reading, like the app's page, reads the pairs of
// the last seven.
constexpr std::size_t kPrefixDigits = 3;

enum class Verdict { Excellent, Good, Fair, Weak, Poor };  // best first

struct ReadPair {
  std::string shown;  // as it first occurs in the number ("32" if 32 comes before 23)
  const PairInfo* info = nullptr;
  int count = 0;  // positions it takes, in either order
};

struct NumberGrade {
  int digitSum = 0;               // of all ten digits
  const PairInfo* sum = nullptr;  // the sum's two digits read as a pair (sum 7 reads as 07)
  std::vector<ReadPair> pairs;    // the distinct pairs of the last seven digits, first occurrence first
  int points = 0;                 // -18 .. 18
  int percent = 0;
  Verdict verdict = Verdict::Fair;
};

// `number` must satisfy isMobileNumber.
NumberGrade gradeNumber(std::string_view number);
// The verdict text: three paragraphs separated by "\n" (the sum, the pairs, the overall grade).
std::string gradeMessage(std::string_view number);
// "ดีมาก", "ดี", "ปานกลาง", "ค่อนข้างอ่อน", "ไม่ดี".
std::string_view verdictName(Verdict verdict);

enum Area { kLove, kWork, kMoney, kScholar, kHealth, kLuck, kTravel, kAreaCount };
using Weights = std::array<int, kAreaCount>;

// Weights for a position (1..4) and a business type (1..18, with position 1) or an occupation
// (19..46, with positions 2..4); nullopt for codes that the designer does not offer.
std::optional<Weights> occupationWeights(int category, int occupation);

// How well the pairs of a number's last seven digits serve the weights (higher is better); only
// numbers whose six pairs are all good or very good score at all (others give nullopt).
std::optional<long> designScore(const Weights& weights, std::string_view number);

// `count` distinct ten-digit numbers starting 06, 08 or 09 whose pairs score best for the weights
// (non-negative, not all zero), each with good or very good pairs and a good or very good sum, so
// that each gets a good verdict. The same weights always give the same numbers.
std::vector<std::string> designNumbers(const Weights& weights, std::size_t count = 5);

}  // namespace service
