#pragma once
// Thai mobile-number numerology: digits as planets, adjacent digit pairs as friends or enemies,
// the digit sum, a quality grade, and a search for numbers that suit weighted wishes.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace service {

enum class PairClass { Friend, Enemy, Neutral };

// Friends 1-5, 2-4, 3-6, 7-8; enemies 1-3, 2-5, 4-8, 6-7; either order; everything else neutral.
PairClass pairClass(int x, int y);
// Planet of a digit: 1 "อาทิตย์" .. 9 "เกตุ", 0 "มฤตยู".
std::string_view planetName(int digit);

// Exactly ten ASCII digits.
bool isMobileNumber(std::string_view text);

enum class SumClass { Good, Neutral, Bad };

struct NumberGrade {
  int digitSum = 0;
  SumClass sumClass = SumClass::Neutral;
  int friendPairs = 0;  // among the nine adjacent pairs
  int enemyPairs = 0;
  int qualityPercent = 0;
};

// `number` must satisfy isMobileNumber.
NumberGrade gradeNumber(std::string_view number);
// The verdict text: a few paragraphs separated by "\n".
std::string gradeMessage(std::string_view number);

enum Area { kLove, kWork, kMoney, kScholar, kHealth, kLuck, kTravel, kAreaCount };
using Weights = std::array<int, kAreaCount>;

// Weights for a position (1..4) and a business type (1..18, with position 1) or an occupation
// (19..46, with positions 2..4); nullopt for codes that the designer does not offer.
std::optional<Weights> occupationWeights(int category, int occupation);

// `count` distinct ten-digit numbers starting 06, 08 or 09 that score best for the weights
// (non-negative, not all zero). The same weights always give the same numbers.
std::vector<std::string> designNumbers(const Weights& weights, std::size_t count = 5);

}  // namespace service
