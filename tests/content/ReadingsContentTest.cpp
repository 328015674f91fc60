// The reading service's texts as a Thai editor reads them: the data files (service/content/*.tsv,
// data/pair-grades.tsv, the app's pair readings) and the texts the service makes of them.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/Dates.h"
#include "common/Text.h"
#include "core/Utf.h"
#include "readings/Compatibility.h"
#include "readings/Horoscope.h"
#include "readings/Numerology.h"
#include "readings/Zodiac.h"

namespace {

using service::CivilDate;

// Runs the reading service over many days, sign pairs and phone numbers and checks the wording of
// what comes back. tsv and pairReadings load the content files, so that the tests can compare the
// service's output with the rows it is drawn from. Daily pages are made per reading (fid) and sign
// through pagesOf or clipText, verdicts through gradeMessage on the list from sampleNumbers. The
// days start at a fixed date and the numbers come from a fixed seed, so each run sees the same
// input. Several tests also count their cases, so that a change of wording cannot leave them
// passing with nothing checked.
std::string readFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

bool has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Empty pieces in the middle are kept, but nothing follows a separator at the very end: "a\n"
// gives one piece, and an empty text gives none. A line that is not empty always gives at least
// one piece, which tsv relies on when it takes the first.
std::vector<std::string> split(const std::string& text, char at) {
  std::vector<std::string> out;
  std::string piece;
  std::istringstream in(text);
  while (std::getline(in, piece, at)) out.push_back(piece);
  return out;
}

// A content file: key -> its rows' fields, in file order.
std::map<std::string, std::vector<std::vector<std::string>>> tsv(const std::string& name) {
  std::map<std::string, std::vector<std::vector<std::string>>> out;
  for (const std::string& line : split(readFile(std::string(SERVICE_CONTENT_DIR) + "/" + name), '\n')) {
    if (line.empty() || line[0] == '#') continue;
    auto fields = split(line, '\t');
    const std::string key = fields.front();
    // With the key taken off, at(0) of a row is the second column of the file. The tests below
    // count their columns this way.
    fields.erase(fields.begin());
    out[key].push_back(fields);
  }
  // A file that cannot be opened reads as empty and is reported here by name, before a caller's
  // at() throws for a missing key.
  EXPECT_FALSE(out.empty()) << name;
  return out;
}

// The app's pair readings by key.
std::map<std::string, std::string> pairReadings() {
  std::map<std::string, std::string> out;
  for (const std::string& line : split(readFile(std::string(CONTENT_DIR) + "/pairs.th.txt"), '\n')) {
    const auto f = split(line, '\t');
    // Lines of another shape are left out without a word, so the tests that need the whole table
    // assert 55 entries first.
    if (f.size() == 3) out[f[0]] = f[2];
  }
  return out;
}

std::vector<std::string> linesOf(const std::string& text) {
  return split(text, '\n');
}

// --- the daily readings ---------------------------------------------------------------------------

constexpr int kFids[] = {1, 2, 3};
// The first day of every run of days below. The longest run, 400 days, goes on into the following
// year.
const CivilDate kFirstDay{2026, 1, 1};

// Every page of one day: (fid, sign) -> lines.
std::map<std::pair<int, int>, std::vector<std::string>> pagesOf(const CivilDate& date) {
  std::map<std::pair<int, int>, std::vector<std::string>> out;
  for (int fid : kFids)
    for (int seq = 1; seq <= service::signCount(fid); ++seq)
      out[{fid, seq}] = linesOf(service::clipText(fid, service::clipIdOf(fid, date), date, seq));
  return out;
}

// Goes through a plain day count, so month and year ends need no care: 31 days after 1 January
// 2026 is 1 February.
CivilDate dayAfter(const CivilDate& date, int days) {
  return service::civilFromDays(service::daysFromCivil(date) + days);
}

// Pairs of distinct digits that the number reading grades good or very good.
std::set<std::pair<int, int>> goodPairs() {
  // Only x < y is tried, 45 candidates in all, so doubles such as 33 are left out. The size of
  // this set also serves bankSizes as the bank of the lucky-number line.
  std::set<std::pair<int, int>> out;
  for (int x = 0; x < 10; ++x)
    for (int y = x + 1; y < 10; ++y)
      if (static_cast<int>(service::pairGrade(x, y)) > 0) out.insert({x, y});
  return out;
}

TEST(DailyReadings, LuckyNumbersComeOnlyFromPairsGradedGood) {
  static const std::regex digits("([0-9]) และ ([0-9])$");
  int bad = 0, all = 0;
  for (int d = 0; d < 365; ++d) {
    for (const auto& [page, lines] : pagesOf(dayAfter(kFirstDay, d))) {
      std::smatch m;
      // The two digits must close the last line of the page. If the wording changes, this
      // assertion fails instead of the test passing with no numbers read.
      ASSERT_TRUE(std::regex_search(lines.back(), m, digits)) << lines.back();
      const int x = m[1].str()[0] - '0', y = m[2].str()[0] - '0';
      ++all;
      if (static_cast<int>(service::pairGrade(x, y)) <= 0) ++bad;
    }
  }
  EXPECT_EQ(bad, 0) << "of " << all << " lucky numbers";
}

// The bank each line of a page is drawn from, by line (the heading has none).
std::vector<std::size_t> bankSizes(int fid, int seq) {
  const auto daily = tsv("daily.tsv");
  auto n = [&](const char* key) { return daily.at(key).size(); };
  // The extra colours of the sign's weekday: those that are not its unlucky ones.
  std::size_t extra = 0;
  // Readings other than fid 1 take seq as a weekday, 1 for the first weekday row. That row's
  // unlucky colours stand in one field with spaces between them; the added spaces make the search
  // match whole names, not a part of a longer one.
  if (fid != 1) {
    const std::string unlucky = " " + daily.at("weekday").at(static_cast<std::size_t>(seq - 1)).at(2) + " ";
    for (const auto& row : daily.at("colour.extra")) extra += !has(unlucky, " " + row[0] + " ");
  }
  const std::size_t lucky = goodPairs().size(), planets = n("planet");
  // Each list follows its page line by line, with 0 for the heading. A line added to a page or
  // moved within it needs the same change here, or the length assertion or the cycle check of the
  // next test goes wrong.
  switch (fid) {
    case 1:
      return {0,           n("overview"), n("work"),         n("money"), n("love"),
              n("health"), n("luck"),     n("colour.lucky"), lucky};
    case 2:
      return {0,         n("overview"), n("tarot"), n("work"), n("money"),
              n("love"), n("health"),   n("luck"),  extra,     lucky};
    default:
      return {0,       n("overview.formal"), planets, planets, planets, planets, planets,
              planets, n("advice.formal"),   extra,   lucky};
  }
}

TEST(DailyReadings, ASignMeetsALineAgainOnlyAfterItsWholeBank) {
  int shortCycles = 0, checked = 0;
  for (int fid : kFids) {
    for (int seq = 1; seq <= service::signCount(fid); ++seq) {
      const auto sizes = bankSizes(fid, seq);
      // Kept for one sign of one reading and keyed by the text alone. The same text in two places
      // of one day's page would count as met again after 0 days.
      std::map<std::string, int> lastSeen;
      for (int d = 0; d < 400; ++d) {
        const CivilDate date = dayAfter(kFirstDay, d);
        const auto lines = linesOf(service::clipText(fid, service::clipIdOf(fid, date), date, seq));
        ASSERT_EQ(lines.size(), sizes.size()) << fid;
        for (std::size_t i = 1; i < lines.size(); ++i) {
          // For a new line this stores the day. For a known one it leaves the old day in place, so
          // the gap can be measured before the entry is updated.
          auto [it, fresh] = lastSeen.try_emplace(lines[i], d);
          if (!fresh) {
            ++checked;
            // With a bank of 30, a line read on day 10 may return on day 40 at the earliest: on
            // day 39 the gap is 29 and counts as too short.
            if (d - it->second < static_cast<int>(sizes[i])) {
              // Only the first five cases are printed in full; the counter still goes up for each
              // one and is reported at the end.
              if (shortCycles++ < 5)
                ADD_FAILURE() << "fid " << fid << " sign " << seq << " after " << d - it->second
                              << " days, bank of " << sizes[i] << ": " << lines[i];
            }
            // The next gap is measured from this latest showing, not from the first.
            it->second = d;
          }
        }
      }
    }
  }
  EXPECT_EQ(shortCycles, 0) << "of " << checked << " lines met again";
}

TEST(DailyReadings, ThePagesOfOneDayShareNoLine) {
  int daysSharing = 0;
  for (int d = 0; d < 365; ++d) {
    const CivilDate date = dayAfter(kFirstDay, d);
    // Remembers the first page on which each line stood. Headings are included, so they have to
    // differ between pages too, and a line repeated within one page also counts as shared.
    std::map<std::string, std::pair<int, int>> owner;
    bool shared = false;
    for (const auto& [page, lines] : pagesOf(date)) {
      for (const std::string& line : lines) {
        auto [it, fresh] = owner.try_emplace(line, page);
        // After the first shared line a day is settled, and further ones are passed over. The
        // final count is therefore one of days, not of lines, and only the first three days are
        // described.
        if (!fresh && !shared) {
          shared = true;
          if (daysSharing < 3)
            ADD_FAILURE() << service::thaiLongDate(date) << ": fid " << it->second.first << "/"
                          << it->second.second << " and fid " << page.first << "/" << page.second << ": "
                          << line;
        }
      }
    }
    daysSharing += shared;
  }
  EXPECT_EQ(daysSharing, 0) << "of 365 days";
}

TEST(DailyReadings, TheUranianReadingFollowsItsDominantPlanetThroughEverySection) {
  const auto daily = tsv("daily.tsv");
  std::vector<std::string> planets;
  for (const auto& row : daily.at("planet")) planets.push_back(row.at(0));
  ASSERT_GE(planets.size(), 7u);
  for (int d = 0; d < 30; ++d) {
    const CivilDate date = dayAfter(kFirstDay, d);
    for (int seq = 1; seq <= 7; ++seq) {
      const std::string text = service::clipText(3, service::clipIdOf(3, date), date, seq);
      std::set<std::string> named;
      for (const auto& p : planets)
        if (has(text, "ดาว" + p)) named.insert(p);
      // Exactly one planet may be named anywhere on the page, the overview and the advice
      // included. No name at all fails as well as two.
      ASSERT_EQ(named.size(), 1u) << text;
      // The planet line and the five sections after it all speak of it.
      const auto lines = linesOf(text);
      for (std::size_t i = 2; i <= 7; ++i) EXPECT_TRUE(has(lines[i], "ดาว" + *named.begin())) << lines[i];
    }
  }
}

TEST(DailyReadings, AWeekdaysLuckyColourIsNeverItsUnluckyColour) {
  // สีกาลกิณี by the day of birth, Sunday first: the colours of the planet in the day's กาลกิณี place.
  const std::vector<std::set<std::string>> unlucky = {{"ฟ้า", "น้ำเงิน", "กรมท่า"},
                                                      {"แดง"},
                                                      {"เหลือง", "ขาว", "ครีม"},
                                                      {"ชมพู"},
                                                      {"ม่วง", "ดำ"},
                                                      {"เทา", "ดำ"},
                                                      {"เขียว"}};
  const auto daily = tsv("daily.tsv");
  // Gathers every colour name that a line could offer: both colour banks, each weekday's own
  // colour, and black, which is put in by hand so that it is looked for even if no row lists it.
  std::set<std::string> colours = {"ดำ"};
  for (const char* key : {"colour.lucky", "colour.extra"})
    for (const auto& row : daily.at(key)) colours.insert(row.at(0));
  for (const auto& row : daily.at("weekday")) colours.insert(row.at(1));
  int offered = 0;
  for (int d = 0; d < 60; ++d) {
    const CivilDate date = dayAfter(kFirstDay, d);
    for (int fid : {2, 3}) {
      for (int seq = 1; seq <= 7; ++seq) {
        const auto lines = linesOf(service::clipText(fid, service::clipIdOf(fid, date), date, seq));
        // The colour line stands just above the lucky numbers, which close the page, so it is
        // found by counting from the end. That works for both readings although their pages differ
        // in length.
        const std::string& line = lines[lines.size() - 2];
        for (const std::string& c : colours) {
          // The weekday's own colour is passed over: it is neither checked against the unlucky
          // ones nor counted as offered.
          if (!has(line, "สี" + c) || c == service::weekdayColour(seq - 1)) continue;
          ++offered;
          EXPECT_FALSE(unlucky[static_cast<std::size_t>(seq - 1)].count(c)) << "fid " << fid << ": " << line;
        }
      }
    }
  }
  // If the line stopped writing its colours as "สี" and a known name, nothing would match above
  // and the loop would pass with nothing checked.
  EXPECT_GT(offered, 0);
}

TEST(DailyReadings, TarotCardsCarryTheirThaiNames) {
  // Copies the rows out of a map that lives only to the end of this statement; a pointer or
  // iterator into that map would be left dangling.
  const auto tarot = tsv("daily.tsv").at("tarot");
  std::set<std::string> cards;
  for (int d = 0; d < 60; ++d) {
    const CivilDate date = dayAfter(kFirstDay, d);
    for (int seq = 1; seq <= 7; ++seq) {
      const std::string text = service::clipText(2, service::clipIdOf(2, date), date, seq);
      EXPECT_FALSE(has(text, "พระสังฆราช")) << text;
      for (const auto& row : tarot)
        if (has(text, row.at(0))) cards.insert(row.at(0));
    }
  }
  // All 22 cards must turn up within the 420 pages of 60 days and 7 signs, each written exactly as
  // in its row.
  EXPECT_EQ(cards.size(), 22u);
  EXPECT_TRUE(cards.count("The Hanged Man (คนถูกแขวน)"));
}

TEST(DailyReadings, ClipNamesDoNotRepeatTheHistoryLabelAboveThem) {
  // The history shows "ดวงประจำ" over each clip's name.
  for (int fid : kFids)
    for (const auto& clip : service::clipList(fid, {2026, 12, 22}))
      EXPECT_FALSE(has(clip.name, "ดวงประจำ")) << clip.name;
}

// --- the couple match ------------------------------------------------------------------------------

TEST(Couple, NoReadingCallsThePairBothDifferentAndAlike) {
  for (int a = 0; a < 12; ++a) {
    // Starting at a covers each unordered pair once, a sign with itself included: 12 * 13 / 2 = 78
    // readings.
    for (int b = a; b < 12; ++b) {
      const std::string text = service::pairReading(a, b);
      if (has(text, "ต่างกัน") || has(text, "แตกต่าง")) {
        EXPECT_FALSE(has(text, "คล้าย")) << text;
      }
    }
  }
}

TEST(Couple, EveryWordingOfARelationIsRead) {
  const auto couple = tsv("couple.tsv");
  const std::map<service::Relation, std::string> keys = {
      {service::Relation::Clash, "clash"},     {service::Relation::Harm, "harm"},
      {service::Relation::Harmony, "harmony"}, {service::Relation::Trine, "trine"},
      {service::Relation::Same, "same"},       {service::Relation::Neutral, "neutral"}};
  // Goes through every relation with all its pairs and notes which wordings open a reading. A
  // wording that no pair ever gets is dead text in the file and fails the test.
  for (const auto& [relation, key] : keys) {
    std::set<std::size_t> read;
    const auto& wordings = couple.at(key);
    for (int a = 0; a < 12; ++a) {
      for (int b = a; b < 12; ++b) {
        if (service::relationOf(a, b) != relation) continue;
        const std::string text = service::pairReading(a, b);
        for (std::size_t k = 0; k < wordings.size(); ++k) {
          std::string opening = wordings[k].at(0);
          // Each wording is a template, so the animals' names are filled in, in the order in which
          // they went to pairReading, before it is compared with the finished text.
          service::replaceAll(opening, "{a}", service::animalThaiName(a));
          service::replaceAll(opening, "{b}", service::animalThaiName(b));
          // Searching backwards from position 0 can only match at the very start, so a wording
          // quoted further on in the text does not count.
          if (text.rfind(opening, 0) == 0) read.insert(k);
        }
      }
    }
    EXPECT_EQ(read.size(), wordings.size()) << key;
  }
}

TEST(Couple, ThePartnersPortraitSpeaksOfThePartner) {
  // "คุณ" as a word of its own, not inside คุณค่า, คุณภาพ and the like.
  static const std::regex you("คุณ(?!ค่า|ภาพ|ธรรม|สมบัติ)");
  const auto portraits = tsv("couple.tsv").at("portrait");
  ASSERT_EQ(portraits.size(), 12u);
  for (std::size_t a = 0; a < portraits.size(); ++a) {
    ASSERT_EQ(portraits[a].size(), 2u);
    // The row's position in the file is the animal's index, so the twelve rows have to keep the
    // order that animalThaiName uses.
    const std::string animal = "ชาวปี" + std::string(service::animalThaiName(static_cast<int>(a)));
    EXPECT_TRUE(has(portraits[a][0], animal) && has(portraits[a][1], animal)) << a;
    // Each row has two portraits: the first speaks to the reader as "you", the second describes
    // the partner and must not use that word. Both name the people of the animal's year.
    EXPECT_TRUE(std::regex_search(portraits[a][0], you)) << portraits[a][0];
    EXPECT_FALSE(std::regex_search(portraits[a][1], you)) << portraits[a][1];
  }
}

// --- the numbers ------------------------------------------------------------------------------------

std::vector<std::string> sampleNumbers(std::size_t count) {
  // Chosen numbers come first, so every sample holds them; a count under nine still returns all
  // nine.
  std::vector<std::string> numbers = {"0001313131", "0898989898", "0899999999", "0000000000", "0812345678",
                                      "0863636336", "0801100110", "0999123456", "0614545454"};
  // A fixed start makes the made-up numbers the same on each run, so a failure can be repeated. A
  // longer list begins with the whole of a shorter one: the first 500 of 2000 are what a count of
  // 500 returns.
  std::uint64_t state = 2024;
  while (numbers.size() < count) {
    std::string n = "0";
    for (int i = 0; i < 9; ++i) n += static_cast<char>('0' + service::mix64(state++) % 10);
    numbers.push_back(n);
  }
  return numbers;
}

// Words of health: each one said with "อาจ" (may) close before it.
const char* const kHealthWords[] = {"สุขภาพ", "โรค",    "ซึมเศร้า",  "หดหู่",        "ความดัน", "ผ่าตัด",  "บาดเจ็บ",
                                    "นอนไม่", "การนอน", "กระเพาะ", "ระบบประสาท", "กระดูก",  "ข้อเข่า", "ศีรษะ"};
constexpr std::size_t kMayWindow = 90;  // code points before the health word

// The health words of `text` that are not said as "may".
std::vector<std::string> unhedged(const std::string& text) {
  // In UTF-16 each Thai character is one unit, so the window below counts characters and cannot
  // cut one in half, as byte offsets into UTF-8 could.
  const std::u16string t = core::utf8ToUtf16Lossy(text), may = core::utf8ToUtf16Lossy("อาจ");
  std::vector<std::string> out;
  for (const char* word : kHealthWords) {
    const std::u16string w = core::utf8ToUtf16Lossy(word);
    // Every occurrence is judged for itself, so one "may" at the start of a long text does not
    // cover a health word far behind it.
    for (std::size_t at = t.find(w); at != std::u16string::npos; at = t.find(w, at + 1)) {
      // The window is cut short at the start of the text. A word at 120 is preceded by units 30 to
      // 119, one at 40 by units 0 to 39. The "may" has to lie wholly before the word.
      const std::size_t from = at > kMayWindow ? at - kMayWindow : 0;
      if (t.substr(from, at - from).find(may) == std::u16string::npos)
        out.push_back(core::utf16ToUtf8(t.substr(from, at - from + w.size())));
    }
  }
  return out;
}

TEST(Numbers, HealthLinesSayMayAndNeverDiagnose) {
  std::vector<std::pair<std::string, std::string>> texts;
  for (const auto& [key, reading] : pairReadings()) texts.emplace_back("reading " + key, reading);
  for (const std::string& line : split(readFile(PAIR_GRADES), '\n'))
    if (!line.empty() && line[0] != '#')
      texts.emplace_back("pair-grades.tsv " + line.substr(0, 2), split(line, '\t')[4]);
  // Verdicts are put together from several pieces of text, so they are tested as finished messages
  // as well as through the files they draw on.
  for (const std::string& n : sampleNumbers(800))
    texts.emplace_back("verdict " + n, service::gradeMessage(n));
  // The 800 verdicts alone do not satisfy this; some readings or grade rows must have been loaded
  // too.
  ASSERT_GT(texts.size(), 800u);
  for (const auto& [where, text] : texts) {
    for (const std::string& bare : unhedged(text)) ADD_FAILURE() << where << ": " << bare;
    // A reading names no illness.
    EXPECT_FALSE(has(text, "ภาวะซึมเศร้า") || has(text, "โรค")) << where << ": " << text;
    // A low mood that lasts is for a professional to see.
    if (has(text, "ซึมเศร้า") || has(text, "หดหู่") || has(text, "ใจหม่น")) {
      // Two things are asked for: the professional to turn to, and the word for "long", which ties
      // the advice to a mood that lasts.
      EXPECT_TRUE(has(text, "ผู้เชี่ยวชาญ") && has(text, "นาน")) << where << ": " << text;
    }
  }
}

std::vector<std::string> paragraphs(const std::string& text) {
  return split(text, '\n');
}

TEST(Numbers, TheVerdictGivesNoAllClearAfterCallingTheSumAWeakPoint) {
  int weakSums = 0;
  for (const std::string& n : sampleNumbers(2000)) {
    const service::NumberGrade g = service::gradeNumber(n);
    bool badPair = false;
    for (const auto& p : g.pairs) badPair |= static_cast<int>(p.info->grade) < 0;
    // Keeps only the numbers in question: the sum is graded below zero while no pair is. With a
    // bad pair in the number, the paragraph has other things to say.
    if (static_cast<int>(g.sum->grade) >= 0 || badPair) continue;
    ++weakSums;
    // The second line of the verdict is the one about the pairs. at() throws if the message has no
    // such line.
    const std::string pairs = paragraphs(service::gradeMessage(n)).at(1);
    // Without a bad pair the paragraph says so, in words that keep the sum in view.
    EXPECT_TRUE(has(pairs, "ไม่มีคู่เลขร้าย")) << pairs;
    EXPECT_TRUE(has(pairs, "ผลรวม")) << n << ": " << pairs;
    for (const char* allClear : {"เลย", "น่ายินดี", "หักล้าง"})
      EXPECT_FALSE(has(pairs, allClear)) << n << ": " << pairs;
  }
  // Makes sure that the sample held enough numbers of this rare kind for the checks above to mean
  // something.
  EXPECT_GT(weakSums, 50);
}

TEST(Numbers, NoNumberGetsZeroPercent) {
  // Confirms that this number really scores 0. It also heads the sample list, so the loop is sure
  // to meet a score that must not be printed. The space in the searched text keeps "10%" from
  // matching.
  ASSERT_EQ(service::gradeNumber("0001313131").percent, 0);
  for (const std::string& n : sampleNumbers(2000)) EXPECT_FALSE(has(service::gradeMessage(n), "ได้ 0%")) << n;
}

// Words by which a reading speaks of an area of life, in the verdict's names of the areas.
const std::vector<std::pair<std::string, std::regex>>& areaWords() {
  // Built once, on the first call, as the patterns are used thousands of times. The pattern for
  // love leaves out รักษา, which begins with the same letters but means to treat or to keep.
  static const std::vector<std::pair<std::string, std::regex>> words = {
      {"ความรัก", std::regex("รัก(?!ษ)")},
      {"การงาน", std::regex("งาน")},
      {"การเงิน", std::regex("เงิน|รายได้|รายรับ")},
      {"การเรียน", std::regex("เรียน|ศึกษา")},
      {"สุขภาพ", std::regex("สุขภาพ")},
      {"โชคลาภ", std::regex("โชค")},
      {"การเดินทาง", std::regex("เดินทาง")}};
  return words;
}

// The area must be one of the names in areaWords(). A misspelt area in the grade table is reported
// as such instead of passing as not spoken of.
bool speaksOf(const std::string& reading, const std::string& area) {
  for (const auto& [name, words] : areaWords())
    if (name == area) return std::regex_search(reading, words);
  ADD_FAILURE() << "no such area: " << area;
  return false;
}

TEST(Numbers, EachPairsAreasAreThoseItsReadingSpeaksOf) {
  const auto readings = pairReadings();
  ASSERT_EQ(readings.size(), 55u);
  for (const std::string& line : split(readFile(PAIR_GRADES), '\n')) {
    if (line.empty() || line[0] == '#') continue;
    const auto f = split(line, '\t');
    ASSERT_EQ(f.size(), 6u) << line;
    // The last column holds exactly two areas with a space between them, and the reading of the
    // same pair has to speak of both.
    const auto areas = split(f[5], ' ');
    ASSERT_EQ(areas.size(), 2u) << line;
    for (const auto& a : areas) EXPECT_TRUE(speaksOf(readings.at(f[0]), a)) << f[0] << " " << a;
  }
}

TEST(Numbers, TheVerdictNamesTheAreasABadPairsReadingSpeaksOf) {
  const auto readings = pairReadings();
  // Ties the named areas to the nearest pair before them: the stretch in between may hold neither
  // another pair nor a line break. The second group runs on to the next space or line end.
  static const std::regex touches("คู่ ([0-9]{2}) (?:(?!คู่ [0-9]{2})[^\n])*?กระทบเรื่อง([^ \n]+)");
  int named = 0;
  for (const std::string& n : sampleNumbers(2000)) {
    const std::string text = service::gradeMessage(n);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), touches); it != std::sregex_iterator();
         ++it) {
      std::string key = (*it)[1];
      // The verdict writes a pair as it stands in the number, but the readings are keyed with the
      // smaller digit first, so 72 is looked up as 27.
      if (key[0] > key[1]) std::swap(key[0], key[1]);
      const std::string areas = (*it)[2];
      int found = 0;
      for (const auto& [name, words] : areaWords()) {
        if (!has(areas, name)) continue;
        ++found;
        EXPECT_TRUE(speaksOf(readings.at(key), name)) << n << ": " << key << " and " << name << "\n" << text;
      }
      // Each mention names two areas. Another count means that an area was written in words
      // areaWords() does not know, or that the pattern caught something else.
      EXPECT_EQ(found, 2) << areas;
      ++named;
    }
  }
  EXPECT_GT(named, 100);
}

// --- every text --------------------------------------------------------------------------------------

// "ๆ" stands apart: a space follows it unless the text or the line ends there.
std::vector<std::string> mashedMaiYamok(const std::string& text) {
  std::vector<std::string> out;
  const std::string mark = "ๆ";
  for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + 1)) {
    // The mark takes several bytes in UTF-8, so the character after it is found by adding the
    // mark's length, not 1. A mark at the very end of the text is accepted.
    const std::size_t next = at + mark.size();
    if (next < text.size() && text[next] != ' ' && text[next] != '\n' && text[next] != '\t')
      out.push_back(text.substr(at > 30 ? at - 30 : 0, 60));
  }
  return out;
}

TEST(AllTexts, ASpaceFollowsEveryMaiYamok) {
  // The source files go in first and the texts made from them after. Together with the check for
  // repeats below, this lets a slip be reported under its file when the same excerpt also turns up
  // in a reading.
  std::vector<std::pair<std::string, std::string>> texts;
  for (const char* file : {"daily.tsv", "couple.tsv", "verdict.tsv"})
    texts.emplace_back(file, readFile(std::string(SERVICE_CONTENT_DIR) + "/" + file));
  for (const char* file :
       {"pairs.th.txt", "info.th.txt", "credit.th.txt", "ml_info.th.txt", "cp_info.th.txt"})
    texts.emplace_back(file, readFile(std::string(CONTENT_DIR) + "/" + file));
  texts.emplace_back("pair-grades.tsv", readFile(PAIR_GRADES));
  for (int d = 0; d < 60; ++d)
    for (const auto& [page, lines] : pagesOf(dayAfter(kFirstDay, d)))
      for (const auto& line : lines) texts.emplace_back("daily reading", line);
  for (int a = 0; a < 12; ++a) {
    texts.emplace_back("portrait", service::animalPortrait(a));
    // Both orders of each pair are read here, 144 texts, since the order decides whose name is
    // filled in first.
    for (int b = 0; b < 12; ++b) texts.emplace_back("couple reading", service::pairReading(a, b));
  }
  for (const std::string& n : sampleNumbers(500)) texts.emplace_back("verdict", service::gradeMessage(n));
  // The same excerpt comes back in many generated texts, so each one is reported only the first
  // time it is met.
  std::set<std::string> seen;
  for (const auto& [where, text] : texts)
    for (const std::string& at : mashedMaiYamok(text))
      if (seen.insert(at).second) ADD_FAILURE() << where << ": " << at;
}

}  // namespace
