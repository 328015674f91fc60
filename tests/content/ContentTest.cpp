// The compiled-in texts are the presentation form of their plain sources, and the pair table has the
// form the number reading needs.

#include "content/Content.h"
#include "core/Utf.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

namespace {

std::string readFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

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
  const std::map<std::string, const std::string*> texts = {
      {"pairs", &content::pairsText()},     {"info", &content::infoText()},
      {"credit", &content::creditText()},   {"ml_info", &content::mlInfoText()},
      {"cp_info", &content::cpInfoText()},
  };
  for (const auto& [name, text] : texts) {
    const std::string dir = CONTENT_DIR;
    EXPECT_EQ(*text, readFile(dir + "/" + name + ".pf.txt")) << name << ": rebuild after shape.sh";
    EXPECT_EQ(*text, shapeWithTool(dir + "/" + name + ".th.txt")) << name << ": run app/content/shape.sh";
  }
  EXPECT_NE(content::creditText().find("\xC2\xAE"), std::string::npos);  // the registered sign survives
}

TEST(Content, PairTableCoversEveryUnorderedPairOnceWithinTheLengths) {
  std::istringstream lines(content::pairsText());
  std::string line;
  std::set<std::string> keys, readings;
  while (std::getline(lines, line)) {
    const auto tab = line.find('\t');
    ASSERT_EQ(tab, 2u) << line.substr(0, 20);
    const std::string key = line.substr(0, 2), reading = line.substr(3);
    ASSERT_TRUE(key[0] <= key[1]) << key;
    EXPECT_TRUE(keys.insert(key).second) << "duplicate " << key;
    readings.insert(reading);
    const std::size_t length = core::utf8ToUtf16Lossy(reading).size();
    EXPECT_GE(length, 500u) << key;
    EXPECT_LE(length, 869u) << key;
    EXPECT_EQ(reading.find('\t'), std::string::npos) << key;
  }
  EXPECT_EQ(keys.size(), 55u);
  EXPECT_EQ(readings.size(), 55u);
}

}  // namespace
