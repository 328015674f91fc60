#include "readings/Numerology.h"

#include <algorithm>
#include <stdexcept>

#include "common/Text.h"
#include "readings/Content.h"

namespace service {

extern const std::string_view kPairGradesTsv;  // PairGradesData.cpp, generated

namespace {

constexpr std::array<std::string_view, 10> kPlanets = {"มฤตยู",   "อาทิตย์", "จันทร์", "อังคาร", "พุธ",
                                                       "พฤหัสบดี", "ศุกร์",   "เสาร์", "ราหู",   "เกตุ"};

constexpr std::array<std::string_view, 5> kGradeNames = {"very-bad", "bad", "neutral", "good", "very-good"};

int points(PairGrade g) {
  return static_cast<int>(g);
}

const ContentTable& texts() {
  static const ContentTable t(content::verdict(), "verdict.tsv");
  return t;
}

std::string_view field(std::string_view& line) {
  const std::size_t tab = line.find('\t');
  const std::string_view f = line.substr(0, tab);
  line = tab == std::string_view::npos ? std::string_view{} : line.substr(tab + 1);
  return f;
}

// The 100 ordered keys, each pointing at its unordered row. A broken table is a build fault, so it
// throws (and the service tests fail) rather than reading on with gaps.
struct Table {
  std::array<PairInfo, 55> rows{};
  std::array<const PairInfo*, 100> byKey{};

  Table() {
    const auto areaNames = texts().texts("area");
    std::size_t n = 0;
    std::string_view text = kPairGradesTsv;
    while (!text.empty()) {
      const std::size_t eol = text.find('\n');
      std::string_view line = text.substr(0, eol);
      text = eol == std::string_view::npos ? std::string_view{} : text.substr(eol + 1);
      if (line.empty() || line[0] == '#') continue;
      const std::string_view key = field(line), grade = field(line), p1 = field(line), p2 = field(line);
      const std::string_view meaning = field(line), areas = field(line);
      if (key.size() != 2 || key[0] < '0' || key[1] > '9' || key[0] > key[1] || n == rows.size())
        throw std::logic_error("pair-grades.tsv: bad key");
      const int lo = key[0] - '0', hi = key[1] - '0';
      const auto g = std::find(kGradeNames.begin(), kGradeNames.end(), grade);
      if (g == kGradeNames.end()) throw std::logic_error("pair-grades.tsv: bad grade");
      if (p1 != kPlanets[static_cast<std::size_t>(lo)] || p2 != kPlanets[static_cast<std::size_t>(hi)])
        throw std::logic_error("pair-grades.tsv: planets do not match the digits");
      if (meaning.empty()) throw std::logic_error("pair-grades.tsv: bad meaning");
      const std::size_t space = areas.find(' ');
      const std::string_view a1 = areas.substr(0, space);
      const std::string_view a2 =
          space == std::string_view::npos ? std::string_view{} : areas.substr(space + 1);
      auto known = [&](std::string_view a) {
        return std::find(areaNames.begin(), areaNames.end(), a) != areaNames.end();
      };
      if (!known(a1) || !known(a2) || a1 == a2 || !line.empty())
        throw std::logic_error("pair-grades.tsv: bad areas");
      if (byKey[static_cast<std::size_t>(lo * 10 + hi)]) throw std::logic_error("pair-grades.tsv: duplicate");
      rows[n] = PairInfo{lo, hi, static_cast<PairGrade>(g - kGradeNames.begin() - 2), meaning, {a1, a2}};
      byKey[static_cast<std::size_t>(lo * 10 + hi)] = byKey[static_cast<std::size_t>(hi * 10 + lo)] =
          &rows[n];
      ++n;
    }
    if (n != rows.size()) throw std::logic_error("pair-grades.tsv: not 55 pairs");
  }
};

const Table& table() {
  static const Table t;
  return t;
}

int digitAt(std::string_view number, std::size_t i) {
  return number[i] - '0';
}

std::string formatted(std::string_view number) {
  return std::string(number.substr(0, 3)) + "-" + std::string(number.substr(3, 3)) + "-" +
         std::string(number.substr(6));
}

std::string twoDigits(int n) {
  return std::string{static_cast<char>('0' + n / 10 % 10), static_cast<char>('0' + n % 10)};
}

// One of the wordings of `key`, by the number's seed and the place it is asked for.
std::string_view pick(std::string_view key, std::uint64_t seed, std::uint64_t slot) {
  const auto& rows = texts().rows(key);
  return rows[mixIn(seed, slot) % rows.size()].at(0);
}

std::string_view phrase(std::string_view key) {
  return texts().text(key);
}

// The pieces of a paragraph, joined by one space each; empty pieces are left out.
std::string joined(std::initializer_list<std::string> pieces) {
  std::string out;
  for (const std::string& p : pieces) {
    if (p.empty()) continue;
    if (!out.empty()) out += ' ';
    out += p;
  }
  return out;
}

// "ดาวพุธกับดาวพฤหัสบดี", or "ดาวพุธสองดวง" for a doubled digit.
std::string planetsOf(const PairInfo& p) {
  const std::string_view a = kPlanets[static_cast<std::size_t>(p.low)];
  if (p.low == p.high) return fill(phrase("planets.double"), {{"a", a}});
  return fill(phrase("planets.two"), {{"a", a}, {"b", kPlanets[static_cast<std::size_t>(p.high)]}});
}

std::string countWord(std::size_t n) {
  const auto& words = texts().rows("count");
  return n >= 1 && n <= words.size() ? std::string(words[n - 1].at(0)) : std::to_string(n);
}

// "45", "45 และ 56", "45, 56 และ 78".
std::string listOf(const std::vector<const ReadPair*>& pairs) {
  std::string out;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    if (i > 0) out += i + 1 == pairs.size() ? " " + std::string(phrase("list.last")) + " " : ", ";
    out += pairs[i]->shown;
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

// "การงานและการเงิน": the two areas the pair's reading speaks of.
std::string areasOf(const PairInfo& p) {
  return fill(phrase("areas"), {{"a", p.areas[0]}, {"b", p.areas[1]}});
}

std::string_view gradeKey(PairGrade g) {
  return kGradeNames[static_cast<std::size_t>(points(g) + 2)];
}

// --- the verdict's paragraphs --------------------------------------------------------------------

std::string sumParagraph(std::string_view number, const NumberGrade& g, std::uint64_t seed) {
  const std::string sum = std::to_string(g.digitSum);
  return joined({
      fill(pick("sum.opening", seed, 1), {{"number", formatted(number)}, {"sum", sum}}),
      g.digitSum < 10 ? fill(phrase("sum.read-as"), {{"pair", twoDigits(g.digitSum)}}) : std::string(),
      fill(phrase("sum.meaning"), {{"planets", planetsOf(*g.sum)}, {"meaning", g.sum->meaning}}),
      std::string(pick("sum." + std::string(gradeKey(g.sum->grade)), seed, 2)),
  });
}

const ReadPair* best(const std::vector<const ReadPair*>& pairs) {
  const ReadPair* b = nullptr;
  for (const ReadPair* p : pairs)
    if (!b || points(p->info->grade) > points(b->info->grade)) b = p;
  return b;
}

const ReadPair* worst(const std::vector<const ReadPair*>& pairs) {
  const ReadPair* w = nullptr;
  for (const ReadPair* p : pairs)
    if (!w || points(p->info->grade) < points(w->info->grade)) w = p;
  return w;
}

// Whether `p` differs in grade from some other pair of its group, so that "the best" means something.
bool standsOut(const std::vector<const ReadPair*>& group, const ReadPair& p) {
  return std::any_of(group.begin(), group.end(),
                     [&](const ReadPair* q) { return q->info->grade != p.info->grade; });
}

std::string repeats(const ReadPair& p, std::string_view key) {
  if (p.count < 2) return "";
  return fill(phrase(key), {{"count", std::to_string(p.count)}});
}

struct Groups {
  std::vector<const ReadPair*> good, neutral, bad;
};

Groups grouped(const NumberGrade& g) {
  Groups out;
  for (const ReadPair& p : g.pairs) {
    const int pts = points(p.info->grade);
    (pts > 0 ? out.good : pts < 0 ? out.bad : out.neutral).push_back(&p);
  }
  return out;
}

std::string pairsParagraph(const NumberGrade& g, const Groups& groups, std::uint64_t seed) {
  // After a sum called a weak point, the absence of bad pairs is said without an all-clear.
  const bool badSum = points(g.sum->grade) < 0;
  if (g.pairs.size() == 1) {
    // One pair in all six places: its grade is the whole story.
    const ReadPair& only = g.pairs[0];
    const std::string opening =
        fill(phrase("pairs.only"), {{"pair", only.shown}, {"planets", planetsOf(*only.info)}});
    const int pts = points(only.info->grade);
    if (pts > 0) {
      return joined({opening, fill(phrase("pairs.only.good"), {{"meaning", only.info->meaning}}),
                     std::string(badSum ? pick("pairs.only.good.bad-sum", seed, 3)
                                        : pick("pairs.only.good.clean", seed, 3))});
    }
    return joined({opening, fill(phrase(pts == 0 ? "pairs.only.neutral" : "pairs.only.bad"),
                                 {{"meaning", only.info->meaning}})});
  }

  std::string good;
  if (groups.good.empty()) {
    good = phrase("pairs.no-good");
  } else {
    const ReadPair& top = *best(groups.good);
    const std::string count = countWord(groups.good.size()), list = listOf(groups.good);
    std::string named;
    if (groups.good.size() == 1) {
      good = fill(pick("pairs.good.one", seed, 4), {{"pair", top.shown}});
    } else {
      good = fill(
          groups.good.size() == g.pairs.size() ? phrase("pairs.good.all") : pick("pairs.good.some", seed, 4),
          {{"count", count}, {"list", list}});
      named = fill(phrase(standsOut(groups.good, top) ? "pairs.good.best" : "pairs.good.chief"),
                   {{"pair", top.shown}});
    }
    good = joined({good, named,
                   fill(phrase("pairs.good.meaning"),
                        {{"planets", planetsOf(*top.info)}, {"meaning", top.info->meaning}}),
                   repeats(top, "pairs.good.repeat")});
  }

  std::string neutral;
  if (!groups.neutral.empty()) {
    neutral = fill(phrase(groups.neutral.size() == 1 ? "pairs.neutral.one" : "pairs.neutral.some"),
                   {{"list", listOf(groups.neutral)}});
  }

  std::string bad;
  if (groups.bad.empty()) {
    bad = badSum                ? phrase("pairs.no-bad.bad-sum")
          : groups.good.empty() ? phrase("pairs.no-bad.no-good")
                                : pick("pairs.no-bad.clean", seed, 5);
  } else {
    const ReadPair& low = *worst(groups.bad);
    std::string named;
    if (groups.bad.size() == 1) {
      bad = fill(phrase("pairs.bad.one"), {{"pair", low.shown}});
    } else {
      bad = fill(phrase("pairs.bad.some"),
                 {{"count", countWord(groups.bad.size())}, {"list", listOf(groups.bad)}});
      named = fill(phrase(standsOut(groups.bad, low) ? "pairs.bad.worst" : "pairs.bad.chief"),
                   {{"pair", low.shown}});
    }
    bad = joined({bad, named,
                  fill(phrase("pairs.bad.meaning"),
                       {{"planets", planetsOf(*low.info)}, {"meaning", low.info->meaning}}),
                  repeats(low, "pairs.bad.repeat")});
  }
  return joined(
      {fill(pick("pairs.opening", seed, 3), {{"count", countWord(g.pairs.size())}}), good, neutral, bad});
}

// Very good pairs that the number lacks, offered as what to look for in a new number.
std::string suggestions(const NumberGrade& g, std::uint64_t seed) {
  std::vector<std::string> offer;
  for (const PairInfo& row : table().rows) {
    if (row.grade != PairGrade::VeryGood) continue;
    const bool has =
        std::any_of(g.pairs.begin(), g.pairs.end(), [&](const ReadPair& p) { return p.info == &row; });
    if (!has) offer.push_back(twoDigits(row.low * 10 + row.high));
  }
  const std::size_t start = static_cast<std::size_t>(mixIn(seed, 9) % offer.size());
  std::rotate(offer.begin(), offer.begin() + static_cast<std::ptrdiff_t>(start), offer.end());
  return fill(phrase("suggest"), {{"a", offer[0]}, {"b", offer[1]}, {"c", offer[2]}});
}

// The advice names pairs by number and the areas they touch; their meanings were given above.
std::string overallParagraph(const NumberGrade& g, const Groups& groups, std::uint64_t seed) {
  const std::string_view verdict = verdictName(g.verdict);
  // A number without any support reads as such, not as one that "gets 0%".
  const std::string opening =
      g.percent == 0
          ? fill(phrase("overall.opening.zero"), {{"verdict", verdict}})
          : fill(phrase("overall.opening"), {{"percent", std::to_string(g.percent)}, {"verdict", verdict}});
  const ReadPair* top = groups.good.empty() ? nullptr : best(groups.good);
  const ReadPair* low = groups.bad.empty() ? nullptr : worst(groups.bad);
  const bool badSum = points(g.sum->grade) < 0;
  const std::string sum = std::to_string(g.digitSum);
  auto with = [](std::string_view tmpl, const ReadPair* p) {
    return fill(tmpl, {{"pair", p->shown}, {"areas", areasOf(*p->info)}});
  };
  auto suggesting = [&](std::string_view tmpl) { return fill(tmpl, {{"suggest", suggestions(g, seed)}}); };
  switch (g.verdict) {
    case Verdict::Excellent:
      // Excellent leaves no bad pair and no bad sum (the caps in gradeNumber).
      return joined({opening, fill(phrase("overall.excellent"), {{"areas", areasOf(*top->info)}}),
                     std::string(pick("overall.excellent.end", seed, 6))});
    case Verdict::Good:
      return joined({opening,
                     top ? with(phrase("overall.good.best"), top) : std::string(phrase("overall.good.sum")),
                     low      ? with(phrase("overall.good.bad"), low)
                     : badSum ? fill(phrase("overall.good.bad-sum"), {{"sum", sum}})
                              : std::string(pick("overall.good.end", seed, 7))});
    case Verdict::Fair:
      if (top && (low || badSum)) {
        return joined({opening, with(phrase("overall.fair.mixed"), top),
                       low ? with(phrase("overall.fair.mixed.bad"), low)
                           : fill(phrase("overall.fair.mixed.bad-sum"), {{"sum", sum}}),
                       std::string(pick("overall.fair.mixed.end", seed, 8))});
      }
      if (top) return joined({opening, suggesting(with(phrase("overall.fair.best"), top))});
      if (low) return joined({opening, with(phrase("overall.fair.bad"), low)});
      if (badSum) return joined({opening, suggesting(fill(phrase("overall.fair.bad-sum"), {{"sum", sum}}))});
      return joined({opening, suggesting(phrase("overall.fair.plain"))});
    case Verdict::Weak:
    case Verdict::Poor:
      return joined({opening,
                     std::string(phrase(g.verdict == Verdict::Weak ? "overall.weak" : "overall.poor")),
                     low      ? with(phrase("overall.low.bad"), low)
                     : badSum ? fill(phrase("overall.low.bad-sum"), {{"sum", sum}})
                              : std::string(),
                     suggesting(phrase("overall.low.end"))});
  }
  return opening;
}

// --- the designer --------------------------------------------------------------------------------

constexpr int kTailDigits = 7;
constexpr int kPrefixes[3] = {6, 8, 9};  // 06, 08, 09

class Designer {
 public:
  explicit Designer(const Weights& weights) {
    long best = 0;
    for (int x = 0; x < 10; ++x) {
      for (int y = 0; y < 10; ++y) {
        const PairGrade g = pairGrade(x, y);
        long v = 0;
        for (int a = 0; a < kAreaCount; ++a)
          v += static_cast<long>(weights[static_cast<std::size_t>(a)]) * (kAffinity[x][a] + kAffinity[y][a]);
        allowed_[x][y] = points(g) > 0;
        value_[x][y] = v * (g == PairGrade::VeryGood ? 3 : 2);
        if (allowed_[x][y]) best = std::max(best, value_[x][y]);
      }
    }
    repeatPenalty_ = best / 2;
    bestValue_ = best;
    // Better pairs first, so that good tails are found early and bound the rest of the search.
    for (int x = 0; x < 10; ++x) {
      for (int y = 0; y < 10; ++y)
        if (allowed_[x][y]) next_[x].push_back(y);
      std::stable_sort(next_[x].begin(), next_[x].end(),
                       [&](int a, int b) { return value_[x][a] > value_[x][b]; });
    }
  }

  // nullopt unless all six pairs of the tail are allowed.
  std::optional<long> score(const int* tail) const {
    long s = 0;
    int uses[10][10] = {};
    for (int i = 0; i + 1 < kTailDigits; ++i) {
      const int x = tail[i], y = tail[i + 1];
      if (!allowed_[x][y]) return std::nullopt;
      s += value_[x][y];
      if (++uses[std::min(x, y)][std::max(x, y)] > 2) s -= repeatPenalty_;
    }
    return s;
  }

  struct Tail {
    std::array<int, kTailDigits> digits;
    long score;
  };

  // Every tail whose pairs are all allowed, keeping the `keep` best.
  std::vector<Tail> bestTails(std::size_t keep) const {
    Walk w;
    w.keep = keep;
    for (int v = 0; v < 10; ++v) {
      w.digits[0] = v;
      walk(w, 1, 0);
    }
    auto better = [](const Tail& a, const Tail& b) { return a.score > b.score; };
    std::sort(w.found.begin(), w.found.end(), better);
    if (w.found.size() > keep) w.found.resize(keep);
    return w.found;
  }

 private:
  struct Walk {
    std::size_t keep = 0;
    std::array<int, kTailDigits> digits{};
    int uses[10][10] = {};
    std::vector<Tail> found;
    bool bounded = false;
    long threshold = 0;
  };

  // Depth-first over the allowed pairs, the score kept up to date on the way down. Once `keep`
  // tails are known, a branch that cannot reach the worst of them even with the best pair in every
  // remaining place is cut.
  void walk(Walk& w, int pos, long score) const {
    if (w.bounded && score + bestValue_ * (kTailDigits - pos) < w.threshold) return;
    if (pos == kTailDigits) {
      if (w.found.size() >= 4 * w.keep) {
        // Trim now and then instead of keeping a heap: the best `keep` survive.
        std::nth_element(w.found.begin(), w.found.begin() + static_cast<std::ptrdiff_t>(w.keep - 1),
                         w.found.end(), [](const Tail& a, const Tail& b) { return a.score > b.score; });
        w.threshold = w.found[w.keep - 1].score;
        w.bounded = true;
        w.found.resize(w.keep);
      }
      w.found.push_back(Tail{w.digits, score});
      return;
    }
    const int x = w.digits[static_cast<std::size_t>(pos - 1)];
    for (int y : next_[x]) {
      int& used = w.uses[std::min(x, y)][std::max(x, y)];
      ++used;
      w.digits[static_cast<std::size_t>(pos)] = y;
      walk(w, pos + 1, score + value_[x][y] - (used > 2 ? repeatPenalty_ : 0));
      --used;
    }
  }

  bool allowed_[10][10] = {};
  long value_[10][10] = {};
  long repeatPenalty_ = 0;
  long bestValue_ = 0;
  std::array<std::vector<int>, 10> next_;
};

// Occupation weights in area order: love, work, money, scholar, health, luck, travel.
constexpr int kCategoryWeights[4][kAreaCount] = {
    {5, 30, 30, 5, 10, 10, 10},   // 1 senior executive or owner
    {10, 35, 20, 10, 10, 5, 10},  // 2 company employee
    {10, 25, 30, 5, 5, 15, 10},   // 3 freelance
    {15, 10, 5, 45, 10, 5, 10},   // 4 pupil or student
};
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
    {10, 40, 20, 10, 15, 0, 5},   // 46 state enterprise
};

}  // namespace

const PairInfo& pairInfo(int x, int y) {
  return *table().byKey.at(static_cast<std::size_t>(x * 10 + y));
}

PairGrade pairGrade(int x, int y) {
  return pairInfo(x, y).grade;
}

std::string_view gradeName(PairGrade grade) {
  return kGradeNames[static_cast<std::size_t>(points(grade) + 2)];
}

std::string_view planetName(int digit) {
  return digit >= 0 && digit < 10 ? kPlanets[static_cast<std::size_t>(digit)] : std::string_view{};
}

std::string_view pairGradesTable() {
  return kPairGradesTsv;
}

bool isMobileNumber(std::string_view text) {
  return text.size() == 10 &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string_view verdictName(Verdict verdict) {
  return texts().rows("verdict.name").at(static_cast<std::size_t>(verdict)).at(0);
}

NumberGrade gradeNumber(std::string_view number) {
  NumberGrade g;
  for (std::size_t i = 0; i < number.size(); ++i) g.digitSum += digitAt(number, i);
  g.sum = &pairInfo(g.digitSum / 10 % 10, g.digitSum % 10);

  int worstPoints = points(g.sum->grade);
  for (std::size_t i = kPrefixDigits; i + 1 < number.size(); ++i) {
    const PairInfo& info = pairInfo(digitAt(number, i), digitAt(number, i + 1));
    g.points += points(info.grade);
    worstPoints = std::min(worstPoints, points(info.grade));
    auto seen =
        std::find_if(g.pairs.begin(), g.pairs.end(), [&](const ReadPair& p) { return p.info == &info; });
    if (seen == g.pairs.end())
      g.pairs.push_back(ReadPair{std::string(number.substr(i, 2)), &info, 1});
    else
      ++seen->count;
  }
  g.points += 3 * points(g.sum->grade);

  // -18 .. 18 onto 0 .. 100, rounded half up.
  g.percent = ((g.points + 18) * 100 + 18) / 36;
  // A bad pair or sum keeps a number out of the top grade, a very bad one out of the top two.
  if (worstPoints < 0) g.percent = std::min(g.percent, 79);
  if (worstPoints < -1) g.percent = std::min(g.percent, 64);
  g.verdict = g.percent >= 80   ? Verdict::Excellent
              : g.percent >= 65 ? Verdict::Good
              : g.percent >= 50 ? Verdict::Fair
              : g.percent >= 35 ? Verdict::Weak
                                : Verdict::Poor;
  return g;
}

std::string gradeMessage(std::string_view number) {
  const NumberGrade g = gradeNumber(number);
  const Groups groups = grouped(g);
  std::uint64_t seed = 0x6e756d62ULL;
  for (char c : number) seed = mixIn(seed, static_cast<std::uint64_t>(c));
  return sumParagraph(number, g, seed) + "\n" + pairsParagraph(g, groups, seed) + "\n" +
         overallParagraph(g, groups, seed);
}

std::optional<Weights> occupationWeights(int category, int occupation) {
  const bool business = category == 1 && occupation >= 1 && occupation <= 18;
  const bool job = category >= 2 && category <= 4 && occupation >= 19 && occupation <= 46;
  if (!business && !job) return std::nullopt;
  Weights w{};
  for (int a = 0; a < kAreaCount; ++a) {
    w[static_cast<std::size_t>(a)] =
        3 * kCategoryWeights[category - 1][a] + 7 * kOccupationWeights[occupation - 1][a];
  }
  return w;
}

std::optional<long> designScore(const Weights& weights, std::string_view number) {
  if (!isMobileNumber(number)) return std::nullopt;
  int tail[kTailDigits];
  for (int i = 0; i < kTailDigits; ++i)
    tail[i] = digitAt(number, kPrefixDigits + static_cast<std::size_t>(i));
  return Designer(weights).score(tail);
}

std::vector<std::string> designNumbers(const Weights& weights, std::size_t count) {
  std::uint64_t seed = 0x536f72617661ULL;
  for (int w : weights) seed = mixIn(seed, static_cast<std::uint64_t>(w));
  const Designer designer(weights);

  // Among equal scores the order follows the weights, so near wishes still get their own numbers.
  std::vector<Designer::Tail> tails = designer.bestTails(count * 8);
  auto tailKey = [&](const Designer::Tail& t) {
    std::uint64_t k = seed;
    for (int d : t.digits) k = mixIn(k, static_cast<std::uint64_t>(d));
    return k;
  };
  std::stable_sort(tails.begin(), tails.end(), [&](const Designer::Tail& a, const Designer::Tail& b) {
    return a.score != b.score ? a.score > b.score : tailKey(a) < tailKey(b);
  });

  std::vector<std::string> out;
  for (const auto& t : tails) {
    if (out.size() == count) break;
    int tailSum = 0;
    for (int d : t.digits) tailSum += d;
    // The prefix decides the sum: the best sum grade wins, then a junction pair that is not bad, then
    // the weights' own choice.
    int bestRank = -1;
    std::uint64_t bestKey = 0;
    std::string bestNumber;
    for (int p : kPrefixes) {
      for (int third = 1; third <= 9; ++third) {
        const int sum = p + third + tailSum;
        const int sumPoints = points(pairGrade(sum / 10 % 10, sum % 10));
        if (sumPoints <= 0) continue;
        const int junction = points(pairGrade(third, t.digits[0]));
        const int rank = sumPoints * 2 + (junction >= 0 ? 1 : 0);
        const std::uint64_t key = mixIn(tailKey(t), static_cast<std::uint64_t>(p * 10 + third));
        if (rank > bestRank || (rank == bestRank && key < bestKey)) {
          bestRank = rank;
          bestKey = key;
          bestNumber = "0" + std::to_string(p) + std::to_string(third);
          for (int d : t.digits) bestNumber += static_cast<char>('0' + d);
        }
      }
    }
    if (bestRank >= 0) out.push_back(bestNumber);
  }
  return out;
}

}  // namespace service
