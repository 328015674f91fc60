// Every text a user sees, as a Thai editor reads it: the string literals of the app, the art generator and
// the service, and the content files, compared as plain Thai (presentation forms mapped back).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/Utf.h"
#include "text/ThaiForms.h"

namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

std::string plainThai(const std::string& text) {
  return core::utf16ToUtf8(thai::plain(core::utf8ToUtf16Lossy(text)));
}

void appendUtf8(std::string& out, char32_t c) {
  out += core::utf16ToUtf8(c > 0xFFFF ? std::u16string{static_cast<char16_t>(0xD7C0 + (c >> 10)),
                                                       static_cast<char16_t>(0xDC00 | (c & 0x3FF))}
                                      : std::u16string{static_cast<char16_t>(c)});
}

// The string literals of a C++ source, escapes decoded; literals that only whitespace separates are one.
std::vector<std::string> literalsOf(const std::string& source) {
  std::vector<std::string> out;
  std::string current;
  bool open = false;
  std::size_t i = 0;
  auto flush = [&] {
    if (open) out.push_back(current);
    current.clear();
    open = false;
  };
  while (i < source.size()) {
    const char c = source[i];
    if (c == '/' && i + 1 < source.size() && (source[i + 1] == '/' || source[i + 1] == '*')) {
      i = source[i + 1] == '/' ? source.find('\n', i) : source.find("*/", i);
      if (i == std::string::npos) break;
      continue;
    }
    if (c == '#' && (i == 0 || source[i - 1] == '\n')) {  // #include "..."
      i = source.find('\n', i);
      if (i == std::string::npos) break;
      continue;
    }
    if (c == '\'' && i > 0 && std::isalnum(static_cast<unsigned char>(source[i - 1]))) {  // 86'400'000
      ++i;
      continue;
    }
    if (c == '\'') {  // a character literal, perhaps '"'
      i = source.find('\'', i + (source[i + 1] == '\\' ? 3 : 2)) + 1;
      flush();
      continue;
    }
    if (c == 'R' && source.compare(i, 2, "R\"") == 0) {  // raw strings: the service's HTML page
      const std::size_t paren = source.find('(', i);
      const std::string end = ")" + source.substr(i + 2, paren - i - 2) + "\"";
      const std::size_t stop = source.find(end, paren);
      current += source.substr(paren + 1, stop - paren - 1);
      open = true;
      i = stop + end.size();
      continue;
    }
    if (c != '"') {
      if (!std::isspace(static_cast<unsigned char>(c))) flush();
      ++i;
      continue;
    }
    open = true;
    for (++i; i < source.size() && source[i] != '"'; ++i) {
      if (source[i] != '\\') {
        current += source[i];
        continue;
      }
      const char e = source[++i];
      if (e == 'u' || e == 'U') {
        const int digits = e == 'u' ? 4 : 8;
        appendUtf8(current, static_cast<char32_t>(std::stoul(source.substr(i + 1, digits), nullptr, 16)));
        i += digits;
      } else {
        current += e == 'n' ? '\n' : e == 't' ? '\t' : e;
      }
    }
    ++i;
  }
  flush();
  return out;
}

struct Text {
  std::string where, text;
};

// What users see: the literals of the app, the art generator and the service's readings, and the
// content files of the app and the service (plain Thai).
std::vector<Text> userTexts() {
  std::vector<Text> out;
  const fs::path root = SOURCE_ROOT;
  for (const char* folder : {"app", "tools/artgen/src", "service/src/readings"}) {
    for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
      const auto ext = entry.path().extension();
      const auto name = entry.path().filename().string();
      if (ext == ".cpp" || ext == ".h") {
        for (const std::string& literal : literalsOf(readFile(entry.path())))
          out.push_back({entry.path().lexically_relative(root).string(), plainThai(literal)});
      } else if (name.size() > 7 && name.compare(name.size() - 7, 7, ".th.txt") == 0) {
        out.push_back({entry.path().lexically_relative(root).string(), readFile(entry.path())});
      }
    }
  }
  for (const auto& entry : fs::directory_iterator(root / "service/content"))
    if (entry.path().extension() == ".tsv")
      out.push_back({entry.path().lexically_relative(root).string(), readFile(entry.path())});
  return out;
}

TEST(AppTexts, LiteralsAreReadWithTheirEscapes) {
  const auto l =
      literalsOf("a(\"x\\uF70Ay\", 'c', '\"', 1'000);\n// \"no\"\n/* \"no\" */ b = \"one\" \"two\\n\";");
  ASSERT_EQ(l.size(), 2u);
  EXPECT_EQ(l[0], "x\xEF\x9C\x8Ay");
  EXPECT_EQ(l[1], "onetwo\n");
  EXPECT_EQ(plainThai("\xE0\xB8\xA1\xEF\x9C\x8A"), "\xE0\xB8\xA1\xE0\xB9\x88");  // ม + the lowered MAI EK
}

TEST(AppTexts, WordsAreSpelledAsTheRoyalInstituteAndTheAppItselfSpellThem) {
  struct Wrong {
    const char* text;
    const char* instead;
  };
  const Wrong wrong[] = {
      {"ยูเรเนียม", "ยูเรเนียน (the astrology, not the metal)"},
      {"เลือกปีวันเกิด", "เลือกวันเกิด"},
      {"ด้าน ?", "ด้านใด"},
      {"ได้ :", "ได้: (one spacing before the remaining points)"},
      {"จีน12", "จีน 12"},
      {"12 นักษัตรจีน", "โหราศาสตร์จีน 12 นักษัตร"},
      {"เช็ค", "เช็ก"},
      {"แอพ", "แอป"},
      {"แอปพลิเคชั่น", "แอปพลิเคชัน"},
      {"อัพเดต", "อัปเดต"},
      {"อัพเดท", "อัปเดต"},
      {"เวอร์ชั่น", "เวอร์ชัน"},
      {"(คนแขวน)", "(คนถูกแขวน)"},
      {"พระสังฆราช", "another name for the Hierophant"},
      {"โซราวา", "SoravaHoro"},
  };
  // One brand name: "SoravaHoro", not spelled apart, not lengthened ("SoravaHoroscope" is only the prefix of
  // the notification ids, which nobody reads).
  static const std::regex brand("Sorava(?!Horo)|SoravaHoroscope(?!Notice)");
  int texts = 0;
  for (const Text& t : userTexts()) {
    ++texts;
    for (const Wrong& w : wrong)
      EXPECT_EQ(t.text.find(w.text), std::string::npos)
          << t.where << ": \"" << w.text << "\", write " << w.instead << "\n"
          << t.text.substr(0, 300);
    std::smatch m;
    EXPECT_FALSE(std::regex_search(t.text, m, brand)) << t.where << ": " << t.text.substr(0, 200);
    // ๆ stands apart: a space follows it unless the text or its line ends there.
    static const std::regex mashed("ๆ[^ \t\n]");
    EXPECT_FALSE(std::regex_search(t.text, m, mashed)) << t.where << ": " << t.text.substr(0, 200);
  }
  EXPECT_GT(texts, 200);
}

TEST(AppTexts, TheHubsCardsHaveTitlesOfTheirOwn) {
  // The five cards drawn on the hub picture: {"title", "subtitle", emblem}.
  static const std::regex card("\\{\"([^\"]+)\", \"([^\"]+)\", emblem[A-Za-z]+\\}");
  const std::string source = readFile(fs::path(SOURCE_ROOT) / "tools/artgen/src/Screens.cpp");
  std::set<std::string> titles, subtitles;
  int cards = 0;
  for (auto it = std::sregex_iterator(source.begin(), source.end(), card); it != std::sregex_iterator();
       ++it) {
    ++cards;
    EXPECT_TRUE(titles.insert((*it)[1]).second) << "a second card titled " << (*it)[1];
    EXPECT_TRUE(subtitles.insert((*it)[2]).second) << (*it)[2];
  }
  EXPECT_EQ(cards, 5);
}

}  // namespace
