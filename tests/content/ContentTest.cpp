// The compiled-in texts are the presentation form of their plain sources, and the pair table has the
// form the number reading needs.

#include "content/Content.h"
#include "core/Utf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string readFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// Runs the tool through the shell with the plain file as its standard input and collects its
// output until the pipe ends. If the pipe cannot be opened the result is empty, and the caller's
// comparison fails. A non-zero exit status fails the test even when some output arrived.
std::string shapeWithTool(const std::string& plainPath) {
  const std::string command = std::string(THAI_SHAPE_PATH) + " --keep-symbols < '" + plainPath + "'";
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    EXPECT_EQ(pclose(p), 0);
  }
  return out;
}

TEST(Content, CompiledTextsAreTheShapedSources) {
  // The keys are the file names without their endings. The values point at the strings that the
  // content functions return by reference, so nothing is copied.
  const std::map<std::string, const std::string*> texts = {
      {"pairs", &content::pairsText()},    {"info", &content::infoText()},
      {"credit", &content::creditText()},  {"ml_info", &content::mlInfoText()},
      {"cp_info", &content::cpInfoText()},
  };
  for (const auto& [name, text] : texts) {
    const std::string dir = CONTENT_DIR;
    // The two comparisons tell two stale states apart. If a .th.txt was edited but not shaped
    // again, this one still passes and the next one fails; if it was shaped but the program not
    // rebuilt, this one fails.
    EXPECT_EQ(*text, readFile(dir + "/" + name + ".pf.txt")) << name << ": rebuild after shape.sh";
    EXPECT_EQ(*text, shapeWithTool(dir + "/" + name + ".th.txt")) << name << ": run app/content/shape.sh";
  }
  EXPECT_NE(content::creditText().find("\xC2\xAE"), std::string::npos);  // the registered sign survives
}

// One line of the pair table: key, claimed grade, reading.
struct PairLine {
  std::string key, grade, reading;
};

std::vector<PairLine> pairLines(const std::string& text) {
  std::vector<PairLine> out;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    // For "07", a tab, "bad", a tab and the reading, the tabs are at 2 and 6, so the grade is
    // substr(3, 3) and the reading starts at 7. Without any tab, first + 1 wraps round to 0, the
    // second search finds nothing either, and the line is reported and skipped.
    const auto first = line.find('\t'), second = line.find('\t', first + 1);
    EXPECT_EQ(first, 2u) << line.substr(0, 20);
    EXPECT_NE(second, std::string::npos) << line.substr(0, 20);
    if (first != 2u || second == std::string::npos) continue;
    out.push_back({line.substr(0, 2), line.substr(3, second - 3), line.substr(second + 1)});
  }
  return out;
}

TEST(Content, PairTableCoversEveryUnorderedPairOnceWithinTheLengths) {
  std::set<std::string> keys, readings;
  std::string previous;
  for (const PairLine& p : pairLines(content::pairsText())) {
    // The smaller digit comes first, so 27 may stand in the table but 72 may not.
    ASSERT_TRUE(p.key[0] <= p.key[1]) << p.key;
    EXPECT_LT(previous, p.key) << "key order";
    previous = p.key;
    EXPECT_TRUE(keys.insert(p.key).second) << "duplicate " << p.key;
    readings.insert(p.reading);
    // Lengths are counted in UTF-16 units, one for each Thai character, whereas UTF-8 takes three
    // bytes: 500 Thai characters would be 1500 bytes.
    const std::size_t length = core::utf8ToUtf16Lossy(p.reading).size();
    EXPECT_GE(length, 500u) << p.key;
    EXPECT_LE(length, 869u) << p.key;
    EXPECT_EQ(p.reading.find('\t'), std::string::npos) << p.key;
  }
  // Ten digits make 45 pairs of different digits and 10 doubles, 55 in all. The same count of
  // distinct readings means that no two pairs share a text.
  EXPECT_EQ(keys.size(), 55u);
  EXPECT_EQ(readings.size(), 55u);
}

// The shared grade table: key -> {grade, planet, planet}.
std::map<std::string, std::vector<std::string>> pairGrades() {
  std::map<std::string, std::vector<std::string>> out;
  std::istringstream lines(readFile(PAIR_GRADES));
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields;
    std::istringstream cells(line);
    // A row that ends in a tab yields no field for its empty last cell, so it falls short of six
    // and is reported.
    for (std::string f; std::getline(cells, f, '\t');) fields.push_back(f);
    EXPECT_EQ(fields.size(), 6u) << line;
    if (fields.size() == 6) out[fields[0]] = {fields[1], fields[2], fields[3]};
  }
  return out;
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(Content, EachPairReadingClaimsTheGradeOfTheSharedTable) {
  const auto grades = pairGrades();
  ASSERT_EQ(grades.size(), 55u);
  // What a reading of each grade calls its pair; no reading uses another grade's words.
  const std::map<std::string, std::vector<std::string>> words = {
      {"very-good", {"มงคล"}},           {"good", {"คู่ดี"}}, {"neutral", {"คู่กลาง ๆ"}}, {"bad", {"คู่ที่ควรระวัง"}},
      {"very-bad", {"คู่เลขร้าย", "คู่ศัตรู"}},
  };
  // The plain file is read here, not the compiled text, because the phrases below are plain Thai
  // and the shaped text uses other code points for some marks.
  const auto lines = pairLines(readFile(std::string(CONTENT_DIR) + "/pairs.th.txt"));
  ASSERT_EQ(lines.size(), 55u);
  std::map<std::string, int> orders;
  for (const PairLine& p : lines) {
    ASSERT_TRUE(grades.count(p.key)) << p.key;
    const auto& row = grades.at(p.key);
    EXPECT_EQ(p.grade, row[0]) << p.key << ": the reading claims another grade than data/pair-grades.tsv";
    ASSERT_TRUE(words.count(p.grade)) << p.key << " " << p.grade;
    for (const auto& [grade, phrases] : words) {
      bool found = false;
      for (const auto& w : phrases) found |= contains(p.reading, w);
      // Fails both ways: when the reading lacks its own grade's words and when it uses those of
      // another grade. One phrase of a grade is enough.
      EXPECT_EQ(found, grade == p.grade) << p.key << " (" << p.grade << ") and the words of " << grade;
    }
    EXPECT_TRUE(contains(p.reading, row[1]) && contains(p.reading, row[2])) << p.key << " names its planets";
    // No word doubled across a space ("...การ การ..."), a slip of earlier versions.
    std::istringstream spaced(p.reading);
    std::string a, b;
    spaced >> a;
    while (spaced >> b) {
      const std::u16string x = core::utf8ToUtf16Lossy(a), y = core::utf8ToUtf16Lossy(b);
      // Compares the end of one word with the start of the next, at lengths of 2 to 6 characters.
      // For "การ การ" the match comes at n = 3.
      for (std::size_t n = 2; n <= 6 && n <= x.size() && n <= y.size(); ++n)
        EXPECT_NE(x.substr(x.size() - n), y.substr(0, n)) << p.key << ": " << a << " " << b;
      a = b;
    }
    // The order in which the reading first touches love, work, money and cautions.
    std::vector<std::pair<std::size_t, char>> topics;
    for (const auto& [word, letter] :
         {std::pair<const char*, char>{"รัก", 'L'}, {"งาน", 'W'}, {"เงิน", 'M'}, {"ระวัง", 'C'}}) {
      // A topic that is absent gets npos, the largest position, and so sorts last. With work at
      // 12, love at 40, cautions at 90 and no money, the order reads "WLCM".
      topics.emplace_back(p.reading.find(word), letter);
    }
    std::sort(topics.begin(), topics.end());
    std::string order;
    for (const auto& t : topics) order += t.second;
    ++orders[order];
  }
  // Six readings on one page must not read as one formula: the topics come in many orders.
  EXPECT_GE(orders.size(), 8u);
  // Integer division makes the limit 18, so no single order may cover more than about a third of
  // the readings.
  for (const auto& [order, count] : orders) EXPECT_LE(count, 55 / 3) << order;
}

}  // namespace
