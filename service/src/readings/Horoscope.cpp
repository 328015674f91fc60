#include "readings/Horoscope.h"

#include <algorithm>
#include <array>
#include <numeric>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "common/Text.h"
#include "readings/Content.h"
#include "readings/Numerology.h"
#include "readings/Zodiac.h"

namespace service {
namespace {

constexpr CivilDate kClipEpoch{2000, 1, 1};
constexpr int kAnimals = 12;
constexpr int kWeekdays = 7;

// The texts of service/content/daily.tsv, read once.
struct Texts {
  ContentTable table{content::daily(), "daily.tsv"};
  std::vector<std::string_view> overview = table.texts("overview"), work = table.texts("work"),
                                money = table.texts("money"), love = table.texts("love"),
                                health = table.texts("health"), luck = table.texts("luck"),
                                luckyColours = table.texts("colour.lucky"),
                                overviewFormal = table.texts("overview.formal"),
                                adviceFormal = table.texts("advice.formal");
  const std::vector<ContentTable::Row>& animalTraits = table.rows("trait.animal");
  const std::vector<ContentTable::Row>& weekdayTraits = table.rows("trait.weekday");
  const std::vector<ContentTable::Row>& weekdays = table.rows("weekday");  // name, colour, unlucky colours
  const std::vector<ContentTable::Row>& tarot = table.rows("tarot");       // card, meaning
  const std::vector<ContentTable::Row>& planets = table.rows("planet");    // name, meaning, five sections
  // The frames of the lines.
  std::string_view day = table.text("day"), labelAnimal = table.text("label.animal"),
                   labelWeekday = table.text("label.weekday"), heading = table.text("line.heading"),
                   headingFormal = table.text("line.heading.formal"), tarotLine = table.text("line.tarot"),
                   planetLine = table.text("line.planet.formal"), colourLine = table.text("line.colour"),
                   colourWeekday = table.text("line.colour.weekday"),
                   colourWeekdayFormal = table.text("line.colour.weekday.formal"),
                   adviceLine = table.text("line.advice.formal"), lucky = table.text("line.lucky"),
                   luckyFormal = table.text("line.lucky.formal");
  // Work, money, love, health, luck: the frames of fid 1 and 2, then of fid 3.
  std::array<std::string_view, 5> sections = {table.text("line.work"), table.text("line.money"),
                                              table.text("line.love"), table.text("line.health"),
                                              table.text("line.luck")};
  std::array<std::string_view, 5> sectionsFormal = {
      table.text("line.work.formal"), table.text("line.money.formal"), table.text("line.love.formal"),
      table.text("line.health.formal"), table.text("line.luck.formal")};
  // Per weekday, the extra colours that are not its unlucky ones.
  std::array<std::vector<std::string_view>, kWeekdays> extraColours;
  // The lucky pairs: distinct digits whose pair the number reading grades good or very good.
  std::vector<std::pair<int, int>> luckyPairs;

  Texts() {
    auto need = [](bool ok, const char* what) {
      if (!ok) throw std::logic_error(std::string("daily.tsv: ") + what);
    };
    // On one day the signs of fid 1 and 2 take distinct rows of the shared banks, the seven of fid 3
    // distinct rows of theirs.
    for (const auto* bank : {&overview, &work, &money, &love, &health, &luck})
      need(bank->size() >= kAnimals + kWeekdays,
           "a shared bank has fewer rows than the signs of fid 1 and 2");
    need(luckyColours.size() >= kAnimals, "fewer lucky colours than animals");
    need(
        overviewFormal.size() >= kWeekdays && adviceFormal.size() >= kWeekdays && planets.size() >= kWeekdays,
        "a bank of fid 3 has fewer rows than weekdays");
    need(tarot.size() >= kWeekdays, "fewer tarot cards than weekdays");
    need(animalTraits.size() == kAnimals && weekdayTraits.size() == kWeekdays && weekdays.size() == kWeekdays,
         "traits or weekdays missing");
    for (const auto* traits : {&animalTraits, &weekdayTraits})
      for (const auto& row : *traits) need(row.size() == 3, "a sign without three traits");
    for (const auto& row : tarot) need(row.size() == 2, "a tarot card without its meaning");
    for (const auto& row : planets) need(row.size() == 7, "a planet without its five sections");
    const auto extra = table.texts("colour.extra");
    for (std::size_t w = 0; w < kWeekdays; ++w) {
      need(weekdays[w].size() == 3, "a weekday without its colour and unlucky colours");
      const std::string unlucky = " " + std::string(weekdays[w][2]) + " ";
      for (std::string_view c : extra)
        if (unlucky.find(" " + std::string(c) + " ") == std::string::npos) extraColours[w].push_back(c);
      need(extraColours[w].size() >= 2, "fewer than two extra colours for a weekday");
    }
    for (int x = 0; x < 10; ++x)
      for (int y = x + 1; y < 10; ++y)
        if (static_cast<int>(pairGrade(x, y)) > 0) luckyPairs.emplace_back(x, y);
    need(luckyPairs.size() >= kAnimals + kWeekdays, "fewer lucky pairs than signs");
  }
};

const Texts& texts() {
  static const Texts t;
  return t;
}

// Which of `n` rows the sign at `place` gets on `day`. Places of one day get distinct rows (a seeded
// order of the places plus a daily offset), and the offset moves by a step coprime with `n`, so each
// place walks through all `n` rows before it meets one again.
std::size_t slotOf(std::uint64_t bank, std::size_t n, std::int64_t day, std::size_t place) {
  // The banks are small: the order is made on the stack for each request.
  constexpr std::size_t kMaxRows = 64;
  if (n > kMaxRows) throw std::logic_error("daily.tsv: a bank of more than 64 rows");
  std::array<std::uint8_t, kMaxRows> order;
  for (std::size_t i = 0; i < n; ++i) order[i] = static_cast<std::uint8_t>(i);
  for (std::size_t i = n - 1; i > 0; --i) std::swap(order[i], order[mixIn(bank, i) % (i + 1)]);
  std::array<std::uint8_t, kMaxRows> steps;
  std::size_t count = 0;
  for (std::size_t s = 1; s < n; ++s)
    if (std::gcd(s, n) == 1) steps[count++] = static_cast<std::uint8_t>(s);
  const std::size_t step = steps[mixIn(bank, 0x57e9) % count];
  // Clips start at the epoch; an earlier day (never served) reads as the first.
  const std::size_t d = static_cast<std::size_t>(std::max<std::int64_t>(day, 0)) % n;
  return (order[place] + d * step) % n;
}

// Bank seeds. The banks shared by fid 1 and 2 have one seed for both readings and give the seven
// weekdays the places after the twelve animals, so the two pages of one day never share a line.
enum class Bank : std::uint64_t {
  kOverview = 1,
  kTarot,
  kWork,
  kMoney,
  kLove,
  kHealth,
  kLuck,
  kColour,
  kAdvice,
  kLucky,
  kPlanet,
};

class Picker {
 public:
  Picker(int fid, std::int64_t day, int sign) : fid_(fid), day_(day), sign_(sign) {}

  // A bank of fid 1 and 2 together.
  std::size_t shared(Bank bank, std::size_t n) const {
    const std::size_t place = static_cast<std::size_t>(fid_ == 1 ? sign_ : kAnimals + sign_);
    return slotOf(mixIn(0x686f726fULL, static_cast<std::uint64_t>(bank)), n, day_, place);
  }
  // A bank of this fid alone (and of this sign alone when `ownList`).
  std::size_t own(Bank bank, std::size_t n, bool ownList = false) const {
    std::uint64_t seed =
        mixIn(mixIn(0x686f726fULL, static_cast<std::uint64_t>(fid_)), static_cast<std::uint64_t>(bank));
    if (ownList) seed = mixIn(seed, static_cast<std::uint64_t>(sign_));
    return slotOf(seed, n, day_, ownList ? 0 : static_cast<std::size_t>(sign_));
  }

 private:
  int fid_;
  std::int64_t day_;
  int sign_;
};

std::string_view weekdayName(int weekday) {
  return texts().weekdays.at(static_cast<std::size_t>(weekday))[0];
}

std::string dayTitle(const CivilDate& date) {
  return fill(texts().day, {{"weekday", weekdayName(weekdayOf(date))}, {"date", thaiLongDate(date)}});
}

}  // namespace

int signCount(int fid) {
  return fid == 1 ? kAnimals : (fid == 2 || fid == 3) ? kWeekdays : 0;
}

std::string signLabel(int fid, int seq) {
  if (fid == 1) return fill(texts().labelAnimal, {{"animal", animalThaiName(seq - 1)}});
  return fill(texts().labelWeekday, {{"weekday", weekdayName(seq - 1)}});
}

std::string_view weekdayColour(int weekday) {
  return texts().weekdays.at(static_cast<std::size_t>(weekday))[1];
}

std::int64_t clipIdOf(int fid, const CivilDate& date) {
  return std::int64_t{fid} * 100000 + (daysFromCivil(date) - daysFromCivil(kClipEpoch));
}

std::vector<Clip> clipList(int fid, const CivilDate& today) {
  std::vector<Clip> clips;
  const std::int64_t todayDays = daysFromCivil(today);
  for (int back = 0; back < kClipListDays; ++back) {
    const CivilDate date = civilFromDays(todayDays - back);
    if (daysFromCivil(date) < daysFromCivil(kClipEpoch)) break;
    clips.push_back(Clip{clipIdOf(fid, date), dayTitle(date)});
  }
  return clips;
}

std::optional<CivilDate> clipDate(int fid, std::int64_t clipId, const CivilDate& today) {
  if (signCount(fid) == 0) return std::nullopt;
  const std::int64_t offset = clipId - std::int64_t{fid} * 100000;
  const std::int64_t epoch = daysFromCivil(kClipEpoch);
  if (offset < 0 || offset >= 100000 || epoch + offset > daysFromCivil(today)) return std::nullopt;
  return civilFromDays(epoch + offset);
}

std::array<std::string_view, 3> signTraits(int fid, int seq) {
  const auto& row =
      (fid == 1 ? texts().animalTraits : texts().weekdayTraits).at(static_cast<std::size_t>(seq - 1));
  return {row[0], row[1], row[2]};
}

std::string clipText(int fid, std::int64_t clipId, const CivilDate& date, int seq) {
  (void)clipId;  // the clip is the day: everything follows from the date
  const Texts& t = texts();
  const std::int64_t day = daysFromCivil(date) - daysFromCivil(kClipEpoch);
  const int sign = seq - 1;
  const Picker pick(fid, day, sign);
  const std::string label = signLabel(fid, seq);
  const std::string title = dayTitle(date);
  // The sign's traits take turns day by day.
  const std::string_view trait = signTraits(fid, seq)[static_cast<std::size_t>(day % 3)];
  auto overview = [&](std::string_view tmpl) { return fill(tmpl, {{"sign", label}, {"trait", trait}}); };
  const bool formal = fid == 3;
  const auto& [first, second] = t.luckyPairs[formal ? pick.own(Bank::kLucky, t.luckyPairs.size())
                                                    : pick.shared(Bank::kLucky, t.luckyPairs.size())];
  const std::string lucky =
      fill(formal ? t.luckyFormal : t.lucky, {{"a", std::to_string(first)}, {"b", std::to_string(second)}});

  std::vector<std::string> lines;
  // Work, money, love, health and luck: from the banks (fid 1 and 2), or the day's dominant planet
  // speaking in every section (fid 3).
  std::array<std::string_view, 5> sections;
  if (formal) {
    const auto& planet = t.planets[pick.own(Bank::kPlanet, t.planets.size())];
    lines = {fill(t.headingFormal, {{"day", title}, {"sign", label}}),
             overview(t.overviewFormal[pick.own(Bank::kOverview, t.overviewFormal.size())]),
             fill(t.planetLine, {{"planet", planet[0]}, {"meaning", planet[1]}})};
    for (std::size_t k = 0; k < sections.size(); ++k) sections[k] = planet[k + 2];
  } else {
    lines = {fill(t.heading, {{"day", title}, {"sign", label}}),
             overview(t.overview[pick.shared(Bank::kOverview, t.overview.size())])};
    if (fid == 2) {
      const auto& card = t.tarot[pick.own(Bank::kTarot, t.tarot.size())];
      lines.push_back(fill(t.tarotLine, {{"card", card[0]}, {"meaning", card[1]}}));
    }
    sections = {t.work[pick.shared(Bank::kWork, t.work.size())],
                t.money[pick.shared(Bank::kMoney, t.money.size())],
                t.love[pick.shared(Bank::kLove, t.love.size())],
                t.health[pick.shared(Bank::kHealth, t.health.size())],
                t.luck[pick.shared(Bank::kLuck, t.luck.size())]};
  }
  for (std::size_t k = 0; k < sections.size(); ++k)
    lines.push_back(fill(formal ? t.sectionsFormal[k] : t.sections[k], {{"text", sections[k]}}));
  if (formal)
    lines.push_back(
        fill(t.adviceLine, {{"text", t.adviceFormal[pick.own(Bank::kAdvice, t.adviceFormal.size())]}}));
  if (fid == 1) {
    lines.push_back(
        fill(t.colourLine, {{"colour", t.luckyColours[pick.own(Bank::kColour, t.luckyColours.size())]}}));
  } else {
    // Beside the birth weekday's colour, one of the others that is not its unlucky colour.
    const auto& extra = t.extraColours[static_cast<std::size_t>(sign)];
    lines.push_back(fill(
        formal ? t.colourWeekdayFormal : t.colourWeekday,
        {{"birth", weekdayColour(sign)}, {"colour", extra[pick.own(Bank::kColour, extra.size(), true)]}}));
  }
  lines.push_back(lucky);

  std::string text;
  for (const std::string& l : lines) {
    if (!text.empty()) text += '\n';
    text += l;
  }
  return text;
}

}  // namespace service
