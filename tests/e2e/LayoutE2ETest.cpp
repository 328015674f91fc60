// The layout check over every screen and pop-up, in the states the tours reach, with the app's own binary
// against the reference service, in phone and desktop window sizes and with large text: no text
// collides, leaves its box or scrolls under a fixed one, and none is drawn too small in the window; and
// a screen reader is told something of each, with every control it can act on labelled.

#include "AppDriver.h"
#include "LayoutCheck.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using e2e::App;
using nlohmann::json;

struct Window {
  int width, height;
  bool largeText = false;  // the reader's large-text setting on
};

std::string sizeName(const Window& w) {
  return std::to_string(w.width) + "x" + std::to_string(w.height);
}

std::string walkName(const Window& w) {
  return sizeName(w) + (w.largeText ? "large" : "");
}

void PrintTo(const Window& w, std::ostream* os) {
  *os << walkName(w);
}

// The node drawn last (topmost) below `node` for which `match` holds.
const json* findLast(const json& node, const std::function<bool(const json&)>& match) {
  const json* hit = match(node) ? &node : nullptr;
  if (node.contains("children"))
    for (const json& child : node["children"])
      if (const json* h = findLast(child, match)) hit = h;
  return hit;
}

// Latin letters in a text, the brand name aside.
bool hasLatin(std::string text) {
  for (std::size_t at; (at = text.find("SoravaHoro")) != std::string::npos;) text.erase(at, 10);
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); });
}

class LayoutWalk {
 public:
  // textScale: the large-text setting's; glyphs' side bearings grow with it.
  LayoutWalk(App& app, std::string window, float textScale = 1)
      : app_(app), window_(std::move(window)), textScale_(textScale) {}

  // After the first failure the walk stops (a missed tap would lead it astray).
  void ok(const std::string& command) {
    if (!::testing::Test::HasFailure()) app_.ok(command);
  }

  // Runs the check on what is shown now, and what a screen reader would be told of it.
  void check(const std::string& state, const layoutcheck::Options& options = {}) {
    if (::testing::Test::HasFailure()) return;
    const json d = app_.dump();
    ++checks_;
    const std::string where = window_ + " " + d.value("screen", "?") + " (" + state + ")";
    layoutcheck::Options scaled = options;
    scaled.boxTolerance = std::ceil(scaled.boxTolerance * textScale_);
    for (const layoutcheck::Finding& f : layoutcheck::check(d, where, scaled))
      if (keys_.insert(f.key).second) findings_.push_back(f.message);  // each fault once, where first seen
    // Every text a user sees is Thai: no Latin letters but the brand's.
    std::set<std::string> shown;
    if (d.contains("tree")) e2e::collectTexts(d["tree"], shown);
    for (const std::string& text : shown)
      if (hasLatin(text) && keys_.insert("latin " + text).second)
        findings_.push_back(where + ": a text in Latin letters: \"" + text + "\"");
    for (const std::string& f : semanticFaults(d.value("semantics", json::array())))
      if (keys_.insert(f).second) findings_.push_back(where + ": " + f);
  }

  // Every control a tap acts on has a label, every label is plain Thai (the fonts' private-use forms
  // are not readable), every pop-up is a dialog, and the screen says something.
  static std::vector<std::string> semanticFaults(const json& semantics) {
    std::vector<std::string> faults;
    int texts = 0;
    std::function<void(const json&)> visit = [&](const json& nodes) {
      for (const json& n : nodes) {
        const std::string role = n.value("role", ""), label = n.value("label", ""),
                          name = n.value("name", "");
        if (role.empty()) faults.push_back("a node without a role (" + name + ")");
        if (n.value("actionable", false) && label.empty())
          faults.push_back("an unlabelled " + role + " (" + name + ")");
        for (std::size_t i = 0; i + 2 < label.size(); ++i)
          if (static_cast<unsigned char>(label[i]) == 0xEF &&
              (static_cast<unsigned char>(label[i + 1]) & 0xFC) == 0x9C) {
            faults.push_back("a label in presentation forms: " + label);
            break;
          }
        if (!label.empty()) ++texts;
        if (n.contains("children")) visit(n["children"]);
      }
    };
    visit(semantics);
    if (texts == 0) faults.push_back("nothing for a reader");
    return faults;
  }

  // Taps the middle of the topmost object named `name`, or the topmost text or control showing `text`.
  void tapNamed(const std::string& name) {
    tapOn([&](const json& n) { return n.value("name", "") == name; }, name);
  }
  void tapText(const std::string& text) {
    tapOn([&](const json& n) { return n.value("text", "") == text && n.value("kind", "") != "text"; }, text);
  }

  // Drags the scroll area under (x, y0) up by y0 - y1 at a time, checking after each step (the list
  // may still be moving: every frame's layout counts), until `last` shows or after `steps` steps. The
  // list may go on moving for a while: wait before tapping on it.
  void scrollThrough(const std::string& state, const std::string& last, int x, int y0, int y1, int steps) {
    check(state + ", top");
    for (int i = 0; i < steps; ++i) {
      ok("drag " + std::to_string(x) + " " + std::to_string(y0) + " " + std::to_string(x) + " " +
         std::to_string(y1) + " 0.2");
      ok("frames 6");
      check(state + ", scrolled " + std::to_string(i + 1));
      if (::testing::Test::HasFailure()) return;
      if (!last.empty() && app_.texts().count(last)) break;
    }
  }

  // Runs frames, ten at a time and at most `steps` times, until the object named `name` shows a text.
  void untilNamedShowsText(const std::string& name, int steps = 300) {
    for (int i = 0; i < steps && !::testing::Test::HasFailure(); ++i) {
      const json d = app_.dump();
      const json* n = d.contains("tree")
                          ? findLast(d["tree"],
                                     [&](const json& j) {
                                       return j.value("name", "") == name && !j.value("text", "").empty();
                                     })
                          : nullptr;
      if (n) return;
      ok("frames 10");
    }
    ADD_FAILURE() << name << " shows no text";
  }

  void untilText(const std::string& text, int seconds = 30) {
    ok("until " + text + " " + std::to_string(seconds));
  }

  int checks() const { return checks_; }
  const std::vector<std::string>& findings() const { return findings_; }

 private:
  void tapOn(const std::function<bool(const json&)>& match, const std::string& what) {
    if (::testing::Test::HasFailure()) return;
    const json d = app_.dump();
    const json* n = d.contains("tree") ? findLast(d["tree"], match) : nullptr;
    if (!n) {
      ADD_FAILURE() << "nothing to tap: " << what << " on " << d.value("screen", "?");
      return;
    }
    const auto& b = (*n)["bounds"];
    const double x = std::clamp(b[0].get<double>() + b[2].get<double>() / 2, 1.0, 719.0);
    const double y = std::clamp(b[1].get<double>() + b[3].get<double>() / 2, 1.0, 1279.0);
    ok("tap " + std::to_string(std::lround(x)) + " " + std::to_string(std::lround(y)));
  }

  App& app_;
  std::string window_;
  float textScale_ = 1;
  int checks_ = 0;
  std::set<std::string> keys_;
  std::vector<std::string> findings_;
};

class LayoutE2ETest : public e2e::E2EFixture, public ::testing::WithParamInterface<Window> {
 protected:
  LayoutE2ETest() : e2e::E2EFixture("soravahoro-layout-") {}
};

TEST_P(LayoutE2ETest, NoTextCollidesOnAnyScreenOrPopUp) {
  const Window window = GetParam();
  const std::string host = startService();
  App app(host, dir_, {"--screen", sizeName(window)});
  LayoutWalk walk(app, walkName(window), window.largeText ? 1.25f : 1.0f);
  // A pop-up stands still 0.6 s after it was opened; closing it takes 0.5 s.
  const std::string popUpShown = "wait 0.6", popUpGone = "wait 0.55";

  // Start-up and the hub.
  if (window.largeText) walk.ok("largetext on");
  walk.ok("screen initial 30");
  walk.ok("frames 3");
  walk.check("splash");
  walk.ok("screen chooseastro 30");
  walk.ok("wait 1");
  walk.check("hub");

  // The lucky number: entry, its messages, the info pop-up, the reading page and the share question.
  walk.tapNamed("choice1");
  walk.ok("frames 2");
  walk.check("registering");
  walk.ok("screen brc_main 30");
  walk.check("empty entry");
  walk.tapNamed("predict");
  walk.ok("frames 2");
  walk.check("no number message");
  walk.tapText("ตกลง");
  walk.tapNamed("number");
  walk.ok("type 081234567");
  walk.tapNamed("predict");
  walk.ok("frames 2");
  walk.check("short number message");
  walk.tapText("ตกลง");
  walk.tapNamed("number");
  walk.ok("type 8");
  walk.check("number typed");
  walk.tapNamed("info");
  walk.ok(popUpShown);
  walk.scrollThrough("info pop-up", "", 360, 900, 300, 2);
  walk.tapNamed("close");
  walk.ok(popUpGone);
  walk.tapNamed("predict");
  walk.ok("screen brc_predict 30");
  walk.ok("frames 10");
  walk.scrollThrough("reading", "ออกแบบเบอร์", 360, 1200, 300, 40);
  walk.ok("wait 1.5");
  walk.tapText("แชร์บนเฟซบุ๊ก");
  walk.ok("frames 2");
  walk.check("share question");
  walk.tapText("ยกเลิก");
  walk.tapNamed("info");
  walk.ok(popUpShown);
  walk.check("info pop-up");
  walk.tapNamed("close");
  walk.ok(popUpGone);
  walk.ok("key back");
  walk.ok("screen brc_main 30");

  // The designer, reached by its screen id: the wishes step (which fits without scrolling), its sum
  // message and the result.
  layoutcheck::Options whole;
  whole.scrollAreasMayCut = false;
  walk.ok("changescreen brc_wangber");
  walk.ok("screen brc_wangber 30");
  walk.check("wishes", whole);
  for (auto [input, value] : std::vector<std::pair<const char*, const char*>>{
           {"weight0", "30"}, {"weight1", "20"}, {"weight2", "25"}, {"weight6", "35"}}) {
    walk.tapNamed(input);
    walk.ok(std::string("type ") + value);
  }
  walk.ok("key enter");
  walk.check("wishes over 100", whole);
  walk.tapNamed("next");
  walk.ok("frames 2");
  walk.check("sum message");
  walk.tapText("ตกลง");
  walk.tapNamed("weight6");
  walk.ok("key backspace");
  walk.ok("key backspace");
  walk.ok("type 25");
  walk.ok("key enter");
  walk.check("wishes at 100", whole);
  walk.tapNamed("next");
  walk.untilText("เบอร์มือถือ");
  walk.ok("frames 2");
  walk.scrollThrough("result", "", 360, 1000, 500, 1);
  walk.ok("key back");
  walk.ok("screen brc_main 30");
  walk.ok("key back");
  walk.ok("screen chooseastro 30");

  // The daily horoscope in its three readings: the wheel and the credit of each; for the first, the
  // prediction, the share question, the history and its credit, and a clip chosen there.
  for (int fid = 1; fid <= 3; ++fid) {
    const std::string reading = "reading " + std::to_string(fid);
    walk.tapNamed("choice" + std::to_string(fid + 1));
    walk.ok("screen ml_main 30");
    walk.untilNamedShowsText("clipname");
    walk.ok("wait 0.5");
    walk.check(reading + " wheel");
    walk.tapNamed("icon3");
    walk.ok("wait 0.5");
    walk.check(reading + " sign chosen");
    walk.tapNamed("info");
    walk.ok(popUpShown);
    walk.check(reading + " credit");
    walk.tapNamed("close");
    walk.ok(popUpGone);
    if (fid > 1) {
      walk.ok("key back");
      walk.ok("screen chooseastro 30");
      continue;
    }
    walk.tapNamed("disc");
    walk.ok(popUpShown);
    walk.scrollThrough(reading + " prediction", "", 360, 900, 300, 2);
    walk.tapNamed("share");
    walk.ok("frames 2");
    walk.check(reading + " share question");
    walk.tapText("ยกเลิก");
    walk.tapNamed("close");
    walk.ok(popUpGone);
    walk.tapNamed("history");
    walk.ok("screen ml_history 30");
    walk.check(reading + " history");
    walk.tapNamed("info");
    walk.ok(popUpShown);
    walk.check(reading + " history credit");
    walk.tapNamed("close");
    walk.ok(popUpGone);
    walk.tapNamed("clip2");
    walk.ok("screen ml_main 30");
    walk.ok(popUpShown);
    walk.check(reading + " prediction of a clip from the history");
    walk.tapNamed("close");
    walk.ok(popUpGone);
    walk.tapNamed("history");
    walk.ok("screen ml_history 30");
    walk.scrollThrough(reading + " history", "", 360, 1200, 300, 3);
    walk.ok("drag 360 300 360 1200 0.2");
    walk.ok("drag 360 300 360 1200 0.2");
    walk.ok("drag 360 300 360 1200 0.2");
    walk.ok("wait 1.5");
    walk.tapNamed("clip0");  // the newest clip opens its prediction too
    walk.ok("screen ml_main 30");
    walk.ok(popUpShown);
    walk.check(reading + " prediction of the newest clip");
    walk.ok("key back");  // closes the prediction
    walk.ok(popUpGone);
    walk.check(reading + " wheel after back over the prediction");
    walk.ok("key back");
    walk.ok("screen chooseastro 30");
  }

  // The couple match: entry, its message, the picker, the circling pair, the reading.
  walk.tapNamed("choice5");
  walk.ok("screen cp_main 30");
  walk.check("couple entry");
  walk.tapNamed("next");
  walk.ok("frames 2");
  walk.check("couple missing dates message");
  walk.tapText("ตกลง");
  walk.tapNamed("date1");
  walk.ok(popUpShown);
  walk.check("date picker");
  walk.tapNamed("set");
  walk.ok(popUpGone);
  walk.tapNamed("date2");
  walk.ok(popUpShown);
  walk.tapNamed("down");
  walk.ok("wait 0.5");
  walk.tapNamed("set");
  walk.ok(popUpGone);
  walk.check("couple dates chosen");
  walk.tapNamed("next");
  walk.ok("frames 2");
  walk.check("couple asking");
  walk.ok("frames 22");
  walk.check("couple circling");
  walk.ok("screen cp_predict 30");
  walk.scrollThrough("couple reading", "", 360, 1200, 300, 6);
  walk.tapNamed("info");
  walk.ok(popUpShown);
  walk.check("couple info");
  walk.tapNamed("close");
  walk.ok(popUpGone);

  // What the hub keeps for the member: its pop-up, the reminder's time picker, the forget-me question.
  walk.ok("changescreen chooseastro");
  walk.ok("screen chooseastro 30");
  walk.tapNamed("member");
  walk.ok(popUpShown);
  walk.check("member pop-up");
  walk.tapNamed("reminder");
  walk.ok(popUpShown);
  walk.check("reminder time picker");
  walk.tapNamed("set");
  walk.ok(popUpGone);
  walk.tapNamed("member");
  walk.ok(popUpShown);
  walk.check("member pop-up with a reminder");
  walk.tapNamed("forget");
  walk.ok("frames 2");
  walk.check("forget-me question");
  walk.tapText("ยกเลิก");

  // The registration screen, reached by its screen id.
  walk.ok("changescreen register");
  walk.ok("screen register 30");
  walk.check("registration");
  walk.tapNamed("register");
  walk.ok("frames 2");
  walk.check("registration message");
  walk.tapText("ตกลง");
  walk.tapNamed("name");
  walk.ok("type สมหญิง รักดี");
  walk.tapNamed("date");
  walk.ok(popUpShown);
  walk.check("registration picker");
  walk.tapNamed("set");
  walk.ok(popUpGone);
  walk.check("registration filled");

  EXPECT_EQ(app.quit(), 0);

  // The next start without the service: the hub with its note and retry, a kept reading with its day.
  service_.reset();
  App offline(host, dir_, {"--screen", sizeName(window)});
  LayoutWalk away(offline, sizeName(window));
  away.ok("screen chooseastro 60");
  away.check("offline hub");
  away.tapNamed("choice2");
  away.ok("screen ml_main 30");
  away.ok("wait 1");
  away.check("offline wheel");
  away.tapNamed("disc");
  away.ok(popUpShown);
  away.check("offline kept reading");

  std::vector<std::string> findings = walk.findings();
  findings.insert(findings.end(), away.findings().begin(), away.findings().end());
  std::ostringstream all;
  for (const std::string& f : findings) all << "\n  " << f;
  EXPECT_TRUE(findings.empty()) << findings.size() << " layout faults in " << walk.checks() + away.checks()
                                << " checks:" << all.str();
  EXPECT_EQ(offline.quit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Windows, LayoutE2ETest,
                         ::testing::Values(Window{720, 1280}, Window{1080, 1920}, Window{900, 700},
                                           Window{1080, 2400}, Window{720, 1280, true},
                                           Window{1080, 2400, true}),
                         [](const ::testing::TestParamInfo<Window>& p) { return "w" + walkName(p.param); });

}  // namespace
