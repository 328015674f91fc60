#include "component/BRC_PredictText.h"

#include "SoravaHoroStage.h"
#include "content/Content.h"
#include "theme/SoravaHoroTheme.h"

#include <cmath>
#include <map>
#include <sstream>

namespace {
constexpr float kReadingWidth = 640;
// Below the heading line with its lower marks (at size 60 they reach 90 below the top).
constexpr float kReadingTop = 92;

// The 100 keys "00" to "99", each mapped to the reading of its unordered pair.
const std::map<std::string, std::string>& table() {
  static const std::map<std::string, std::string> readings = [] {
    std::map<std::string, std::string> byPair;
    std::istringstream lines(content::pairsText());
    std::string line;
    // Each line: the pair, TAB, the grade its reading claims (checked by the content test), TAB, the reading.
    while (std::getline(lines, line)) {
      const std::size_t reading = line.find('\t', 3);
      if (line.size() > 3 && line[2] == '\t' && reading != std::string::npos)
        byPair[line.substr(0, 2)] = line.substr(reading + 1);
    }
    std::map<std::string, std::string> all;
    for (char a = '0'; a <= '9'; ++a) {
      for (char b = '0'; b <= '9'; ++b) {
        const std::string key{a, b};
        const std::string unordered = a <= b ? key : std::string{b, a};
        if (auto it = byPair.find(unordered); it != byPair.end()) all[key] = it->second;
      }
    }
    return all;
  }();
  return readings;
}

std::shared_ptr<engine::TextField> autoSized(const std::string& text, const engine::TextFormat& f) {
  auto field = engine::make<engine::TextField>(10.0f, 10.0f, text, f);
  field->setAutoSize(engine::AutoSize::Both);
  field->setTouchable(false);
  return field;
}
}  // namespace

std::string BRC_PredictText::getPredictText(const std::string& pairNum) {
  const auto& readings = table();
  auto it = readings.find(pairNum);
  return it == readings.end() ? std::string() : it->second;
}

BRC_PredictText::BRC_PredictText(int pairOrder, const std::string& pairNum)
    : pairOrder_(pairOrder), pairNum_(pairNum) {
  setTouchable(false);
  const std::string heading = "คำทำนายคู\uF70Aที่ " + std::to_string(pairOrder + 1) + "-";
  heading_ = autoSized(heading, SoravaHoroTheme::textFormat(60));
  addChild(heading_);
  pair_ = autoSized(pairNum, SoravaHoroTheme::textFormat(60, kAccentColor));
  // A line's width leaves out its trailing spaces, so the heading alone would end before its space:
  // measure heading and pair as one line and set the pair at its end.
  pair_->setX(autoSized(heading + pairNum, SoravaHoroTheme::textFormat(60))->width() - pair_->width());
  addChild(pair_);

  reading_ = engine::make<engine::TextField>(kReadingWidth, 10.0f, getPredictText(pairNum),
                                             SoravaHoroTheme::textFormat(45));
  reading_->setAutoSize(engine::AutoSize::Height);
  reading_->setTouchable(false);
  reading_->setY(
      std::round(kReadingTop * engine::TextField::textScale()));  // the heading grows with large text
  addChild(reading_);
}
