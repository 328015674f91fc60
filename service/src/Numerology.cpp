/*
 * Reads a phone number as a chain of overlapping digit pairs plus a digit sum, and either grades
 * it or searches for numbers that score well. The pair table decides friend, enemy or neutral for
 * both uses, and classifySum judges the sum for both. gradeNumber turns these into a percentage,
 * which gradeMessage explains in Thai. For design, occupationWeights blends two tables into area
 * weights, and designNumbers hands them to a Designer that climbs from many seeded random starts.
 * The results depend only on the arguments, so equal weights and count give equal lists.
 */
#include "Numerology.h"

#include <algorithm>
#include <map>

#include "Text.h"

namespace service {
namespace {

// Indexed by digit, in step with kPlanetMeaning and the rows of kAffinity.
constexpr std::array<std::string_view, 10> kPlanets = {"มฤตยู",   "อาทิตย์", "จันทร์", "อังคาร", "พุธ",
                                                       "พฤหัสบดี", "ศุกร์",   "เสาร์", "ราหู",   "เกตุ"};

constexpr std::array<std::string_view, 10> kPlanetMeaning = {
    "ความเปลี่ยนแปลงฉับพลัน ความคิดแปลกใหม่ และเรื่องที่ไม่คาดฝัน",
    "ความเป็นผู้นำ เกียรติยศ และความมั่นใจในตัวเอง",
    "ความอ่อนโยน เสน่ห์ จินตนาการ และความอบอุ่น",
    "ความกล้าหาญ พลังในการต่อสู้ และความมุ่งมั่น",
    "การสื่อสาร การเจรจาค้าขาย และมิตรภาพ",
    "ปัญญา ความรู้ คุณธรรม และผู้ใหญ่ให้การอุปถัมภ์",
    "ความรัก ความงาม ศิลปะ และโชคลาภทางการเงิน",
    "ความอดทน ความหนักแน่น และการฝ่าฟันอุปสรรค",
    "ความกล้าเสี่ยง ไหวพริบ และโชคจากการเสี่ยง",
    "สิ่งศักดิ์สิทธิ์คุ้มครอง สัญชาตญาณที่แม่นยำ และความสำเร็จที่มาอย่างราบรื่น",
};

// low must be less than high, because findPair sorts its two digits before comparing.
struct PairInfo {
  int low;
  int high;
  PairClass cls;
  std::string_view meaning;
};

// A pair not listed here is neutral, which includes doubles such as 55 and everything with 0 or 9.
// Each digit from 1 to 8 stands in one friend pair and one enemy pair.
constexpr std::array<PairInfo, 8> kPairs = {{
    {1, 5, PairClass::Friend, "เกียรติยศคู่ปัญญา ได้รับการยอมรับและมีผู้ใหญ่คอยส่งเสริม"},
    {2, 4, PairClass::Friend, "เสน่ห์คู่วาจา พูดจาเป็นที่รัก เจรจาค้าขายคล่องตัว"},
    {3, 6, PairClass::Friend, "พลังคู่ความรัก มีแรงผลักดัน มีเสน่ห์ และการเงินดี"},
    {7, 8, PairClass::Friend, "ความอดทนคู่ความกล้า สู้งานหนักและพลิกวิกฤตให้เป็นโอกาส"},
    {1, 3, PairClass::Enemy, "ความแรงปะทะกัน อาจใจร้อนและมีเรื่องขัดแย้งกับผู้อื่น"},
    {2, 5, PairClass::Enemy, "อารมณ์กับเหตุผลขัดกัน อาจลังเลหรือถูกผู้ใหญ่เข้าใจผิด"},
    {4, 8, PairClass::Enemy, "คำพูดพาเสี่ยง ระวังการพูดพลาดหรือถูกหลอกลวง"},
    {6, 7, PairClass::Enemy, "ความรักและการเงินเจออุปสรรค ระวังเรื่องหัวใจและรายจ่ายที่ไม่คาดคิด"},
}};

// Order does not matter: 51 finds the entry for 1 and 5. The pointer leads into the constant
// table, so describePairs can compare pointers to spot a repeated pair.
const PairInfo* findPair(int x, int y) {
  const int lo = std::min(x, y), hi = std::max(x, y);
  for (const auto& p : kPairs) {
    if (p.low == lo && p.high == hi) return &p;
  }
  return nullptr;
}

// The character must be '0' to '9', since the result goes on to index tables of ten.
int digitAt(std::string_view number, std::size_t i) {
  return number[i] - '0';
}

int digitalRoot(int n) {
  // Repeated digit sum without a loop: 38 gives 1 + 37 % 9 = 2, as 3 + 8 = 11 and 1 + 1 = 2. Zero
  // needs its own case, and multiples of nine give 9, not 0.
  return n == 0 ? 0 : 1 + (n - 1) % 9;
}

// The sum's last two digits are judged as a pair first, and the digital root counts only if that
// pair is neutral. So 31 is Bad although its root is 4, 42 is Good as a friend pair, 38 is Good
// through root 2, and 37 with root 1 is Neutral. A sum below ten has tens 0, which is in no listed
// pair, so its root decides.
SumClass classifySum(int sum) {
  const int tens = (sum / 10) % 10, units = sum % 10;
  const PairClass cls = pairClass(tens, units);
  if (cls == PairClass::Enemy) return SumClass::Bad;
  if (cls == PairClass::Friend) return SumClass::Good;
  const int root = digitalRoot(sum);
  return root == 2 || root == 4 || root == 5 || root == 6 || root == 9 ? SumClass::Good : SumClass::Neutral;
}

std::string pairText(std::string_view number, std::size_t i) {
  return std::string(number.substr(i, 2));
}

// Groups the digits 3-3-4, as in 081-234-5678. At least six characters are needed, because substr
// throws when it starts past the end.
std::string formatted(std::string_view number) {
  return std::string(number.substr(0, 3)) + "-" + std::string(number.substr(3, 3)) + "-" +
         std::string(number.substr(6));
}

// Lists the distinct pairs of one class in order of first occurrence, with their meanings.
std::string describePairs(std::string_view number, PairClass wanted, int& count) {
  std::string out;
  std::vector<const PairInfo*> seen;
  count = 0;
  for (std::size_t i = 0; i + 1 < number.size(); ++i) {
    const int x = digitAt(number, i), y = digitAt(number, i + 1);
    const PairInfo* info = findPair(x, y);
    if (!info || info->cls != wanted) continue;
    // Counted before the duplicate test, so count is the number of positions while the text names
    // each pair once. In 1551 the friend pair occurs as 15 and 51: count is 2 and only 15 is
    // described.
    ++count;
    if (std::find(seen.begin(), seen.end(), info) != seen.end()) continue;
    seen.push_back(info);
    if (!out.empty()) out += " และ ";
    out += pairText(number, i);
    out += " (ดาว";
    out += planetName(x);
    out += "คู่ดาว";
    out += planetName(y);
    out += ": ";
    out += info->meaning;
    out += ")";
  }
  return out;
}

// Planet affinity with each area of life (love, work, money, scholar, health, luck, travel).
constexpr int kAffinity[10][kAreaCount] = {
    {0, 1, 1, 1, 0, 2, 2},  // 0 Uranus: sudden change, technology, journeys
    {1, 3, 1, 1, 2, 0, 1},  // 1 Sun: leadership, status
    {3, 1, 1, 1, 1, 1, 2},  // 2 Moon: charm, feelings, travel
    {0, 2, 1, 0, 3, 1, 2},  // 3 Mars: energy, courage
    {2, 2, 2, 2, 0, 1, 2},  // 4 Mercury: speech, trade, friends
    {1, 2, 1, 3, 2, 1, 0},  // 5 Jupiter: wisdom, learning
    {3, 1, 3, 1, 1, 1, 1},  // 6 Venus: love, beauty, money
    {0, 2, 1, 1, 0, 0, 0},  // 7 Saturn: endurance
    {1, 1, 2, 0, 0, 3, 1},  // 8 Rahu: risk, windfalls
    {1, 1, 1, 2, 2, 2, 1},  // 9 Ketu: intuition, protection
};

// Per-area score of one digit pair: friends multiply the planets' affinity, enemies cost in every
// area, neutral pairs count their affinity once.
int pairAreaScore(int x, int y, int area) {
  // For digits 1 and 5 in the work area the affinity is 3 + 2 = 5, and as friends they score 20.
  // An enemy pair scores -8 whatever its affinity.
  const int affinity = kAffinity[x][area] + kAffinity[y][area];
  switch (pairClass(x, y)) {
    case PairClass::Friend:
      return 4 * affinity;
    case PairClass::Enemy:
      return -8;
    case PairClass::Neutral:
      return affinity;
  }
  return 0;
}

// Fixed first two digits of designed numbers. designNumbers takes them in turn, and climb never
// changes them.
constexpr int kPrefixes[3][2] = {{0, 6}, {0, 8}, {0, 9}};
// Per 100 points of weight, so they keep their meaning however the weights are scaled.
constexpr long kSumBonus = 600;
constexpr long kRepeatPenalty = 3000;  // per use of the same pair beyond the second

// Scores ten-digit numbers for one set of weights and improves them digit by digit. After
// construction nothing in it changes, so one instance serves every climb.
class Designer {
 public:
  explicit Designer(const Weights& weights) {
    long total = 0;
    for (int w : weights) total += w;
    // Bonus and penalty grow with the weights as the pair scores do: a total of 1000 gives 6000
    // and 30000.
    sumBonus_ = kSumBonus * total / 100;
    repeatPenalty_ = kRepeatPenalty * total / 100;
    // Worked out once for all hundred ordered pairs, since climb calls score 71 times a round.
    for (int x = 0; x < 10; ++x) {
      for (int y = 0; y < 10; ++y) {
        int s = 0;
        for (int a = 0; a < kAreaCount; ++a)
          s += weights[static_cast<std::size_t>(a)] * pairAreaScore(x, y, a);
        pairScore_[x][y] = s;
      }
    }
  }

  long score(const std::array<int, 10>& d) const {
    long s = 0;
    int sum = d[0];
    int uses[10][10] = {};
    for (int i = 0; i + 1 < 10; ++i) {
      s += pairScore_[d[i]][d[i + 1]];
      sum += d[i + 1];
      // Both orders share one counter, so 1515 uses the same pair three times (15, 51, 15) and
      // pays one penalty. A fourth use would pay another.
      const int lo = std::min(d[i], d[i + 1]), hi = std::max(d[i], d[i + 1]);
      if (++uses[lo][hi] > 2) s -= repeatPenalty_;
    }
    switch (classifySum(sum)) {
      case SumClass::Good:
        s += sumBonus_;
        break;
      case SumClass::Bad:
        s -= sumBonus_;
        break;
      case SumClass::Neutral:
        break;
    }
    return s;
  }

  // Best-improvement hill climb over the eight free digits.
  long climb(std::array<int, 10>& d) const {
    long current = score(d);
    for (;;) {
      long best = current;
      int bestPos = -1, bestDigit = 0;
      // Positions 0 and 1 hold the prefix. The digit after it starts at 1 and is never made zero.
      for (int pos = 2; pos < 10; ++pos) {
        const int keep = d[pos];
        for (int v = pos == 2 ? 1 : 0; v < 10; ++v) {
          if (v == keep) continue;
          d[pos] = v;
          const long s = score(d);
          // Strictly greater: each round must raise the score, so the climb ends, and among equal
          // changes the first one tried wins.
          if (s > best) {
            best = s;
            bestPos = pos;
            bestDigit = v;
          }
        }
        // Put back before the next position is tried, so each trial differs from the current
        // number in one digit only.
        d[pos] = keep;
      }
      if (bestPos < 0) return current;
      d[bestPos] = bestDigit;
      current = best;
    }
  }

 private:
  int pairScore_[10][10] = {};
  long sumBonus_ = 0;
  long repeatPenalty_ = 0;
};

// Deterministic counter-based generator; the standard distributions differ between libraries.
class SeededRandom {
 public:
  explicit SeededRandom(std::uint64_t seed) : state_(seed) {}
  // n must be positive. Each call moves the counter on by one, so the order of the draws is part
  // of the result.
  int below(int n) { return static_cast<int>(mix64(state_++) % static_cast<std::uint64_t>(n)); }

 private:
  std::uint64_t state_;
};

// Occupation weights in area order: love, work, money, scholar, health, luck, travel.
constexpr int kCategoryWeights[4][kAreaCount] = {
    {5, 30, 30, 5, 10, 10, 10},   // 1 senior executive or owner
    {10, 35, 20, 10, 10, 5, 10},  // 2 company employee
    {10, 25, 30, 5, 5, 15, 10},   // 3 freelance
    {15, 10, 5, 45, 10, 5, 10},   // 4 pupil or student
};
// Row is occupation - 1. Rows 1 to 18 go with category 1 and rows 19 to 46 with categories 2 to 4,
// which is why some trades appear twice. Each row adds up to 100, as do the category rows, so
// every blend has the same total.
constexpr int kOccupationWeights[46][kAreaCount] = {
    {5, 35, 30, 5, 15, 5, 5},     // 1 industrial factory
    {10, 25, 40, 0, 5, 15, 5},    // 2 shop
    {5, 20, 45, 10, 5, 15, 0},    // 3 finance / investment
    {5, 25, 25, 0, 15, 5, 25},    // 4 transport / haulage
    {15, 30, 25, 10, 5, 5, 10},   // 5 advertising media
    {20, 25, 35, 0, 10, 5, 5},    // 6 restaurant / entertainment
    {15, 30, 35, 5, 5, 5, 5},     // 7 insurance
    {5, 30, 20, 15, 25, 0, 5},    // 8 medicine
    {10, 30, 15, 30, 10, 0, 5},   // 9 education
    {5, 35, 25, 20, 5, 5, 5},     // 10 IT / technology
    {5, 30, 10, 40, 10, 0, 5},    // 11 research
    {5, 25, 35, 5, 5, 5, 20},     // 12 international trade
    {5, 40, 20, 25, 5, 0, 5},     // 13 law
    {5, 30, 25, 5, 20, 10, 5},    // 14 agriculture
    {10, 25, 15, 5, 30, 10, 5},   // 15 sport
    {5, 30, 30, 5, 10, 5, 15},    // 16 motor vehicles
    {5, 30, 40, 5, 5, 10, 5},     // 17 real estate
    {15, 25, 25, 0, 5, 5, 25},    // 18 tourism / hotels
    {5, 40, 20, 20, 10, 0, 5},    // 19 engineer / technician
    {15, 35, 25, 10, 5, 5, 5},    // 20 marketing
    {5, 20, 45, 10, 5, 15, 0},    // 21 finance / shares
    {5, 30, 20, 0, 15, 5, 25},    // 22 transport / haulage
    {20, 35, 20, 10, 5, 5, 5},    // 23 advertising and PR
    {5, 35, 35, 10, 5, 5, 5},     // 24 purchasing
    {25, 30, 20, 5, 10, 5, 5},    // 25 services
    {25, 30, 15, 15, 5, 5, 5},    // 26 fine arts and design
    {10, 40, 20, 20, 5, 0, 5},    // 27 architecture
    {15, 30, 35, 0, 5, 10, 5},    // 28 sales
    {5, 35, 35, 15, 5, 0, 5},     // 29 accounting
    {20, 40, 15, 10, 10, 0, 5},   // 30 human resources
    {15, 40, 20, 10, 10, 0, 5},   // 31 secretary
    {35, 25, 20, 0, 10, 5, 5},    // 32 star / actor
    {35, 25, 15, 5, 10, 5, 5},    // 33 singer / musician
    {10, 30, 15, 15, 30, 0, 0},   // 34 doctor / pharmacist / nurse
    {5, 40, 30, 5, 10, 5, 5},     // 35 senior executive
    {5, 40, 25, 10, 15, 0, 5},    // 36 production / products
    {10, 40, 20, 10, 10, 5, 5},   // 37 administration
    {15, 30, 15, 30, 5, 0, 5},    // 38 education / training
    {5, 35, 25, 25, 5, 0, 5},     // 39 IT / technology
    {5, 30, 10, 40, 10, 0, 5},    // 40 research / science
    {5, 30, 35, 20, 5, 5, 0},     // 41 economics
    {5, 40, 20, 25, 5, 0, 5},     // 42 law
    {5, 30, 25, 5, 25, 5, 5},     // 43 agriculture
    {10, 25, 15, 5, 35, 5, 5},    // 44 athlete
    {10, 45, 15, 10, 10, 0, 10},  // 45 civil servant
    {10, 40, 20, 10, 10, 5, 5},   // 46 state enterprise
};

}  // namespace

PairClass pairClass(int x, int y) {
  const PairInfo* info = findPair(x, y);
  return info ? info->cls : PairClass::Neutral;
}

// Empty for anything outside 0 to 9.
std::string_view planetName(int digit) {
  return digit >= 0 && digit < 10 ? kPlanets[static_cast<std::size_t>(digit)] : std::string_view{};
}

// Checks length and ASCII digits only, not the prefix. This is the form that the grading functions
// rely on, as they do not check it themselves.
bool isMobileNumber(std::string_view text) {
  return text.size() == 10 &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A friend pair earns 2 points, a neutral one 1 and an enemy none, and the sum adds 4, 2 or 0. For
// 0812345678 there are seven neutral pairs, the enemy 67 and the friend 78, making 9 points. The
// sum 44 is Neutral and adds 2, so 11 of 22 points give 50 percent.
NumberGrade gradeNumber(std::string_view number) {
  NumberGrade g;
  int points = 0;
  for (std::size_t i = 0; i < number.size(); ++i) g.digitSum += digitAt(number, i);
  for (std::size_t i = 0; i + 1 < number.size(); ++i) {
    switch (pairClass(digitAt(number, i), digitAt(number, i + 1))) {
      case PairClass::Friend:
        ++g.friendPairs;
        points += 2;
        break;
      case PairClass::Enemy:
        ++g.enemyPairs;
        break;
      case PairClass::Neutral:
        points += 1;
        break;
    }
  }
  g.sumClass = classifySum(g.digitSum);
  points += g.sumClass == SumClass::Good ? 4 : g.sumClass == SumClass::Neutral ? 2 : 0;
  const int maxPoints = 2 * static_cast<int>(number.size() - 1) + 4;
  // Adding half the divisor rounds to the nearest percent: 12 of 22 gives 55, not 54.
  g.qualityPercent = (100 * points + maxPoints / 2) / maxPoints;
  return g;
}

std::string gradeMessage(std::string_view number) {
  const NumberGrade g = gradeNumber(number);
  const int root = digitalRoot(g.digitSum);
  std::string text =
      "เบอร์ " + formatted(number) + " มีผลรวมของตัวเลขทั้งสิบหลักเท่ากับ " + std::to_string(g.digitSum);
  // Below ten the sum is its own root, so naming it again would say nothing new.
  if (g.digitSum >= 10) text += " รวมเป็นเลข " + std::to_string(root);
  text += " ตรงกับพลังของดาว";
  text += planetName(root);
  text += " หมายถึง";
  text += kPlanetMeaning[static_cast<std::size_t>(root)];
  const int tens = (g.digitSum / 10) % 10, units = g.digitSum % 10;
  // The same pair reading as in classifySum, told here so that the reader sees why the sum was
  // rated well or badly. A one-digit sum has no pair to speak of.
  if (g.digitSum >= 10) {
    const PairClass cls = pairClass(tens, units);
    if (cls == PairClass::Friend) {
      text += " ทั้งเลข " + std::to_string(tens) + " กับ " + std::to_string(units) +
              " ในผลรวมยังเป็นคู่มิตรกัน จึงยิ่งเสริมพลังบวกให้เบอร์นี้";
    } else if (cls == PairClass::Enemy) {
      text += " แต่เลข " + std::to_string(tens) + " กับ " + std::to_string(units) +
              " ในผลรวมเป็นคู่ศัตรูกัน จึงควรระวังอุปสรรคที่มาแบบไม่ทันตั้งตัว";
    }
  }
  switch (g.sumClass) {
    case SumClass::Good:
      text += " ผลรวมนี้จัดอยู่ในเกณฑ์ดี";
      break;
    case SumClass::Neutral:
      text += " ผลรวมนี้จัดอยู่ในเกณฑ์กลาง ๆ";
      break;
    case SumClass::Bad:
      text += " ผลรวมนี้จัดอยู่ในเกณฑ์ที่ควรระวัง";
      break;
  }
  text += "\n";

  int friendCount = 0, enemyCount = 0;
  // Both calls must come before the branches below, which choose their wording by the counts
  // filled in here.
  const std::string friends = describePairs(number, PairClass::Friend, friendCount);
  const std::string enemies = describePairs(number, PairClass::Enemy, enemyCount);
  if (friendCount > 0) {
    text += "คู่เลขมงคลที่พบ " + std::to_string(friendCount) + " ตำแหน่ง ได้แก่ " + friends +
            " คู่เลขเหล่านี้ช่วยหนุนดวงของผู้ใช้เบอร์ให้ราบรื่นขึ้น";
  } else {
    text += "เบอร์นี้ยังไม่มีคู่เลขมิตรที่ช่วยเสริมดวงโดยตรง พลังของเบอร์จึงขึ้นอยู่กับผลรวมเป็นหลัก";
  }
  text += "\n";
  if (enemyCount > 0) {
    text += "คู่เลขที่ควรระวังพบ " + std::to_string(enemyCount) + " ตำแหน่ง ได้แก่ " + enemies +
            " ควรใช้ชีวิตด้วยความไม่ประมาทและหมั่นทำความดีเพื่อลดทอนพลังด้านลบ";
  } else {
    text += "ไม่พบคู่เลขศัตรูในเบอร์นี้ ถือเป็นข่าวดี เพราะไม่มีพลังที่หักล้างกันเอง";
  }
  text += "\n";
  text += "โดยรวมแล้วเบอร์นี้มีคุณภาพ " + std::to_string(g.qualityPercent) + "% ";
  // Tested from the top down, so each branch needs only its lower bound: 79 falls into the second
  // band, 65 to 79.
  if (g.qualityPercent >= 80) {
    text += "อยู่ในเกณฑ์ดีมาก เป็นเบอร์มงคลที่ส่งเสริมชีวิตได้หลายด้าน ใช้ต่อไปได้อย่างสบายใจ";
  } else if (g.qualityPercent >= 65) {
    text += "อยู่ในเกณฑ์ดี มีพลังบวกมากกว่าพลังลบ ช่วยให้เรื่องต่าง ๆ เดินหน้าได้ดี";
  } else if (g.qualityPercent >= 50) {
    text += "อยู่ในเกณฑ์ปานกลาง มีทั้งจุดเด่นและจุดที่ควรระวัง ความขยันและความตั้งใจของคุณจะช่วยเติมส่วนที่ขาด";
  } else if (g.qualityPercent >= 35) {
    text += "อยู่ในเกณฑ์ค่อนข้างอ่อน ควรใช้ด้วยความระมัดระวัง และอาจพิจารณาเบอร์ที่เสริมดวงมากกว่านี้";
  } else {
    text += "มีคู่เลขที่ขัดแย้งกันหลายจุด หากเปลี่ยนได้ควรเลือกเบอร์ใหม่ที่เสริมดวงของคุณมากกว่า";
  }
  return text;
}

std::optional<Weights> occupationWeights(int category, int occupation) {
  // The accepted ranges also keep both table indexes in bounds. Any other combination, such as
  // category 1 with occupation 19, gives nullopt.
  const bool business = category == 1 && occupation >= 1 && occupation <= 18;
  const bool job = category >= 2 && category <= 4 && occupation >= 19 && occupation <= 46;
  if (!business && !job) return std::nullopt;
  Weights w{};
  for (int a = 0; a < kAreaCount; ++a) {
    // Three parts category to seven parts occupation. For category 2 and occupation 19 the work
    // weight is 3 * 35 + 7 * 40 = 385, and all seven weights add up to 1000.
    w[static_cast<std::size_t>(a)] =
        3 * kCategoryWeights[category - 1][a] + 7 * kOccupationWeights[occupation - 1][a];
  }
  return w;
}

std::vector<std::string> designNumbers(const Weights& weights, std::size_t count) {
  std::uint64_t seed = 0x536f72617661ULL;
  // Each weight is mixed into the seed in area order, so the starting points depend on the weights
  // alone.
  for (int w : weights) seed = mixIn(seed, static_cast<std::uint64_t>(w));
  SeededRandom random(seed);
  const Designer designer(weights);

  // Keyed by the number, so one reached by several climbs is kept once. Its score is the same each
  // time, so emplace ignoring the repeat loses nothing.
  std::map<std::string, long> found;
  auto record = [&](const std::array<int, 10>& d, long s) {
    std::string n(10, '0');
    for (int i = 0; i < 10; ++i) n[static_cast<std::size_t>(i)] = static_cast<char>('0' + d[i]);
    found.emplace(std::move(n), s);
  };
  constexpr int kRestarts = 24;
  constexpr int kMaxRestarts = 400;
  constexpr int kKicks = 3;
  // Runs at least 24 restarts even if count is reached sooner, then goes on only while numbers are
  // lacking. At 400 it gives up, so the result may hold fewer than count.
  for (int r = 0; r < kMaxRestarts && (r < kRestarts || found.size() < count); ++r) {
    std::array<int, 10> d{};
    d[0] = kPrefixes[r % 3][0];
    d[1] = kPrefixes[r % 3][1];
    d[2] = 1 + random.below(9);
    for (int i = 3; i < 10; ++i) d[i] = random.below(10);
    const long s = designer.climb(d);
    record(d, s);
    // Each kick starts again from the climbed number, redraws two free positions and climbs once
    // more, to reach peaks near the first. Both draws may hit the same position or repeat the old
    // digit.
    for (int k = 0; k < kKicks; ++k) {
      std::array<int, 10> e = d;
      for (int j = 0; j < 2; ++j) {
        const int pos = 2 + random.below(8);
        e[pos] = pos == 2 ? 1 + random.below(9) : random.below(10);
      }
      // climb changes e in place and record takes e by reference, so the improved digits are
      // stored with their own score.
      record(e, designer.climb(e));
    }
  }

  std::vector<std::pair<std::string, long>> ranked(found.begin(), found.end());
  // The map delivers the numbers in ascending order and the stable sort keeps that order among
  // equal scores, so ties always come out the same way.
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  std::vector<std::string> out;
  for (std::size_t i = 0; i < ranked.size() && out.size() < count; ++i) out.push_back(ranked[i].first);
  return out;
}

}  // namespace service
