/*
 * Runs a headless 720 by 1280 engine through text commands and checks both the reply strings and
 * what the commands did to the stage. The fixture builds a new engine on a manual clock for each
 * test, with one root holding a button, a text label and a text-input target. A test then makes a
 * ScriptPlayer over that engine and feeds it single commands, or a whole file through play.
 * Listeners and a screen probe installed during setup share the fixture's members with the tests,
 * so a test reads counters to see input arrive and changes fields to imitate the application
 * moving between screens.
 */
#include "core/Clock.h"
#include "engine/Image.h"
#include "engine/Script.h"
#include "engine/TextField.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace engine {
namespace {

namespace fs = std::filesystem;

// A named class, as the application's controls report themselves.
class Button final : public Quad {
 public:
  // The size matters to the input tests: placed at (100, 200), the button covers x 100 to 300 and
  // y 200 to 300, so points such as (150, 250) hit it.
  Button() : Quad(200, 100, 0x3366CC) {}
  std::string className() const override { return "TapButton"; }
  bool isEnabled() const override { return enabled; }
  bool enabled = true;
};

class Field final : public Quad, public TextInputTarget {
 public:
  Field() : Quad(10, 10) {}
  // Appends, so characters delivered one at a time or as a whole string end up as the same text.
  void insertText(const std::string& s) override { text += s; }
  void keyPressed(Key) override {}
  void focusLost() override {}
  std::string text;
};

class ScriptTest : public ::testing::Test {
 protected:
  // Declared ahead of the engine, which is given its address. Members are destroyed in reverse
  // order, so the clock outlives the engine.
  core::ManualClock clock;
  std::unique_ptr<Engine> engine;
  std::shared_ptr<Button> button;
  std::shared_ptr<TextField> label;
  std::shared_ptr<Field> field;
  int taps = 0, moves = 0;
  std::string screenId = "initial";
  bool transitioning = false;
  // Output folder for one test process. The process id in its name keeps test processes running
  // side by side from deleting each other's files.
  fs::path shots;

  void SetUp() override {
    Fonts::registerFamily("DB Ozone X", SH_TLWG_DIR "/Waree.ttf", SH_TLWG_DIR "/Waree-Bold.ttf");
    EngineOptions o;
    o.headless = true;
    o.stageWidth = 720;
    o.stageHeight = 1280;
    o.virtualClock = &clock;
    engine = std::make_unique<Engine>(o, makePlatformBackend(o.window()));
    // The order of the addChild calls is relied on by the dump tests, which find the button at
    // index 0, the label at 1 and the field at 2.
    engine->createRoot([this](Engine&) {
      auto root = make<Container>();
      button = make<Button>();
      button->setPosition(100, 200);
      button->addEventListener(events::kTouch, [this](core::Event& e) {
        auto& te = static_cast<TouchEvent&>(e);
        // Counts events whose touch on the button has ended, so a whole press, move and release
        // adds one tap however many moves it had.
        if (te.getTouch(*button, TouchPhase::Ended)) ++taps;
        if (te.getTouch(*button, TouchPhase::Moved)) ++moves;
      });
      root->addChild(button);
      // Shaped: "ไม่สามารถ" with the lowered tone form.
      label = make<TextField>(400, 60, "\u0E44\u0E21\uF70A\u0E2A\u0E32\u0E21\u0E32\u0E23\u0E16");
      label->setPosition(100, 400);
      root->addChild(label);
      field = make<Field>();
      root->addChild(field);
      return root;
    });
    // The probe builds its answer from the members at each call, so a test can change screenId or
    // transitioning while a script command is waiting.
    engine->setScreenProbe([this] { return ScreenState{screenId, transitioning}; });
    shots = fs::path(SH_ENGINE_TEST_OUTPUT) / ("shots_" + std::to_string(::getpid()));
  }
  // remove_all treats a folder that does not exist as nothing to remove, so tests that write no
  // files need no special case.
  void TearDown() override { fs::remove_all(shots); }
};

TEST_F(ScriptTest, FramesWaitAndInput) {
  ScriptPlayer p(*engine, shots.string());
  EXPECT_EQ(p.execute("frames 3"), "ok frames 3");
  // A scripted frame lasts 1/60 s, so three frames put the clock at 0.05 s.
  EXPECT_NEAR(engine->time(), 3.0 / 60, 1e-9);
  EXPECT_EQ(p.execute("wait 0.5"), "ok wait 0.5");
  // Half a second is 30 frames, added to the 3 already run: 33/60 = 0.55 s.
  EXPECT_NEAR(engine->time(), 33.0 / 60, 1e-9);
  // A moment of the stage's clock, whatever ran before it; one already past is refused.
  EXPECT_EQ(p.execute("at 1.5"), "ok at 1.5");
  EXPECT_NEAR(engine->time(), 1.5, 1e-9);
  // The moment already reached is still accepted and runs no further time; only an earlier one is
  // an error.
  EXPECT_EQ(p.execute("at 1.5"), "ok at 1.5");
  EXPECT_NEAR(engine->time(), 1.5, 1e-9);
  // Uses a temporary player on the same engine. It sees the same clock at 1.5 s, while its failure
  // stays out of p, whose anyFailed must be false at the end.
  EXPECT_EQ(ScriptPlayer(*engine, shots.string()).execute("at 1"), "error at: the stage's clock is past 1");
  EXPECT_EQ(p.execute("tap 150 250"), "ok tap 150 250");
  EXPECT_EQ(taps, 1);
  // Three commands make one gesture that stays inside the button, so taps rises by one, from 1 to
  // 2.
  EXPECT_EQ(p.execute("press 150 250"), "ok press 150 250");
  EXPECT_EQ(p.execute("move 160 260"), "ok move 160 260");
  EXPECT_EQ(p.execute("release 160 260"), "ok release 160 260");
  EXPECT_EQ(taps, 2);
  // Clears what the earlier gestures counted, so the check below sees the drag alone.
  moves = 0;
  EXPECT_EQ(p.execute("drag 110 210 290 210 0.5"), "ok drag 110 210 290 210");
  // A drag of 0.5 s at 60 frames a second gives 30 moves, one per frame. Both ends lie inside the
  // button, so the release counts as a tap too.
  EXPECT_EQ(moves, 30);
  EXPECT_EQ(taps, 3);
  // Typed text goes to the focused target, so focus has to be set before the type command.
  engine->stage().setFocus(field.get());
  EXPECT_EQ(p.execute("type 0812345678"), "ok type 0812345678");
  EXPECT_EQ(field->text, "0812345678");
  int backs = 0;
  engine->stage().addEventListener(events::kKeyDown, [&](core::Event& e) {
    if (static_cast<KeyEvent&>(e).key() == Key::Back) ++backs;
  });
  EXPECT_EQ(p.execute("key back"), "ok key back");
  EXPECT_EQ(backs, 1);
  EXPECT_FALSE(p.anyFailed());
}

TEST_F(ScriptTest, BadCommandsAnswerWithErrors) {
  ScriptPlayer p(*engine, shots.string());
  EXPECT_EQ(p.execute(""), "");
  EXPECT_EQ(p.execute("# a comment"), "");
  // Covers unknown names, missing or malformed arguments, move and release with no press before
  // them, and shot names containing a path separator.
  for (const char* bad : {"bogus", "frames", "frames -1", "frames x", "tap 1", "move 1 2", "release 1 2",
                          "key nothing", "shot ../escape", "shot a/b", "shot", "drag 1 2 3", "type"}) {
    // rfind with position 0 can match only at the start of the string, so this is a prefix test.
    // The other tests use the same form.
    EXPECT_EQ(p.execute(bad).rfind("error", 0), 0u) << bad;
  }
  EXPECT_TRUE(p.anyFailed());
  // The shots folder sits directly in the output folder, so this is where "../escape" would have
  // landed.
  EXPECT_FALSE(fs::exists(fs::path(SH_ENGINE_TEST_OUTPUT) / "escape.png"));
}

TEST_F(ScriptTest, ProgramCommandsAddToTheBuiltInOnes) {
  ScriptPlayer p(*engine, shots.string());
  std::string got;
  p.addCommand("changescreen", [&](std::string_view rest) {
    got = std::string(rest);
    return std::string("ok changescreen");
  });
  // Would answer with an error if it took over the built-in command, which both the reply and
  // anyFailed below would show.
  p.addCommand("frames", [](std::string_view) { return std::string("error replaced"); });
  EXPECT_EQ(p.execute("changescreen register"), "ok changescreen");
  EXPECT_EQ(got, "register");
  EXPECT_EQ(p.execute("frames 1"), "ok frames 1");  // built-in commands stay
  EXPECT_FALSE(p.anyFailed());
}

TEST_F(ScriptTest, UntilAndScreenWaitForTheApplication) {
  ScriptPlayer p(*engine, shots.string());
  EXPECT_EQ(p.execute("until ไม่สามารถ"), "ok until ไม่สามารถ");  // plain text finds the shaped one
  // Quotes keep a text with a space in one argument, and 0.1 is the time limit. The label has no
  // space in it, so the wait runs out.
  EXPECT_EQ(p.execute("until \"ไม่ สามารถ\" 0.1").rfind("error", 0), 0u);
  label->setVisible(false);
  EXPECT_EQ(p.execute("until ไม่ 0.1").rfind("error", 0), 0u);
  label->setVisible(true);

  // The screen name already matches from the start, so only the transition flag can hold the
  // command back.
  transitioning = true;
  screenId = "chooseastro";
  int frames = 0;
  engine->stage().addEventListener(events::kEnterFrame, [&](core::Event&) {
    // Ends the transition on the tenth frame, well within the 5 s limit. A command that ignored
    // the flag would return with fewer than 10 frames counted.
    if (++frames == 10) transitioning = false;
  });
  EXPECT_EQ(p.execute("screen chooseastro 5"), "ok screen chooseastro");
  EXPECT_GE(frames, 10);
  const std::string miss = p.execute("screen ml_main 0.05");
  EXPECT_EQ(miss.rfind("error", 0), 0u);
  // The error names the screen that is showing, not just the one asked for.
  EXPECT_NE(miss.find("chooseastro"), std::string::npos);
}

TEST_F(ScriptTest, DumpGivesTheVisibleTreeAsJson) {
  button->enabled = false;
  auto hidden = make<Quad>(5, 5);
  hidden->setVisible(false);
  engine->stage().addChild(hidden);
  ScriptPlayer p(*engine, shots.string());
  const std::string reply = p.execute("dump");
  ASSERT_EQ(reply.rfind("ok ", 0), 0u);
  // The JSON must stay on one line, because play writes one reply per line.
  EXPECT_EQ(reply.find('\n'), std::string::npos);
  const auto j = nlohmann::json::parse(reply.substr(3));
  EXPECT_EQ(j["screen"], "initial");
  EXPECT_EQ(j["transitioning"], false);
  const auto& stage = j["tree"];
  ASSERT_EQ(stage["children"].size(), 1u);  // the hidden quad is left out
  const auto& root = stage["children"][0];
  ASSERT_EQ(root["children"].size(), 3u);
  const auto& b = root["children"][0];
  EXPECT_EQ(b["kind"], "quad");
  EXPECT_EQ(b["class"], "TapButton");
  // Position and size on the stage, as x, y, width, height.
  EXPECT_EQ(b["bounds"], nlohmann::json::array({100, 200, 200, 100}));
  EXPECT_EQ(b["enabled"], false);
  EXPECT_EQ(b["touchable"], true);
  const auto& t = root["children"][1];
  EXPECT_EQ(t["kind"], "text");
  EXPECT_EQ(t["text"], "ไม่สามารถ");  // mapped back to plain Thai
  EXPECT_EQ(t["alpha"], 1);
}

TEST_F(ScriptTest, DumpTellsALayoutCheckWhereTextsAreDrawnAndWhatClips) {
  label->setScale(2);
  auto clipped = make<Container>();
  clipped->setPosition(10, 20);
  clipped->setClipRect(Rect{0, 0, 300, 150});
  engine->stage().addChild(clipped);
  auto add = make<Quad>(5, 5);
  add->setBlendMode(BlendMode::Add);
  engine->stage().addChild(add);
  ScriptPlayer p(*engine, shots.string());
  const auto j = nlohmann::json::parse(p.execute("dump").substr(3));
  // The headless window is the stage itself.
  EXPECT_EQ(j["viewport"], nlohmann::json::parse(R"({"x":0,"y":0,"width":720,"height":1280,"scale":1})"));
  const auto& t = j["tree"]["children"][0]["children"][1];
  EXPECT_EQ(t["size"], 12);
  EXPECT_EQ(t["formatSize"], 12);
  EXPECT_EQ(t["scale"], nlohmann::json::array({2, 2}));
  // The glyphs on the stage: inside the scaled box, a line's worth.
  const Rect ink = label->inkBounds();
  const auto& drawn = t["ink"];
  // inkBounds is in the label's own coordinates. With the label at (100, 400) and scale 2, a point
  // at x = 3 in the label would be at 100 + 2 * 3 = 106 on the stage.
  EXPECT_NEAR(drawn[0].get<float>(), 100 + 2 * ink.x, 0.01);
  EXPECT_NEAR(drawn[1].get<float>(), 400 + 2 * ink.y, 0.01);
  EXPECT_NEAR(drawn[3].get<float>(), 2 * ink.height, 0.01);
  ASSERT_EQ(t["lines"].size(), 1u);
  EXPECT_EQ(t["lines"][0], drawn);
  // The clip is reported in stage coordinates: the local rectangle starting at (0, 0) is shifted
  // by the container's position (10, 20), and its size is unchanged.
  EXPECT_EQ(j["tree"]["children"][1]["clip"], nlohmann::json::array({10, 20, 300, 150}));
  EXPECT_FALSE(j["tree"]["children"][0].contains("clip"));
  EXPECT_EQ(j["tree"]["children"][2]["blend"], "add");
  EXPECT_FALSE(j["tree"]["children"][0].contains("blend"));
}

TEST_F(ScriptTest, ShotWritesTheStage) {
  ScriptPlayer p(*engine, shots.string());
  const std::string reply = p.execute("shot first");
  ASSERT_EQ(reply.rfind("ok shot ", 0), 0u) << reply;
  // Drops the 8 characters of "ok shot ", leaving the path of the written file.
  const std::string path = reply.substr(8);
  EXPECT_EQ(fs::path(path).filename(), "first.png");
  core::Bitmap b;
  ASSERT_TRUE(AssetStore::decodePicture(path, b, nullptr));
  EXPECT_EQ(b.width, 720);
  EXPECT_EQ(b.height, 1280);

  // The second argument divides the size: 720 by 1280 becomes 360 by 640. Zero and non-numbers are
  // refused below.
  const std::string half = p.execute("shot half 2");
  ASSERT_EQ(half.rfind("ok shot ", 0), 0u) << half;
  ASSERT_TRUE(AssetStore::decodePicture(half.substr(8), b, nullptr));
  EXPECT_EQ(b.width, 360);
  EXPECT_EQ(b.height, 640);
  EXPECT_EQ(p.execute("shot bad 0").rfind("error", 0), 0u);
  EXPECT_EQ(p.execute("shot bad x").rfind("error", 0), 0u);
}

TEST_F(ScriptTest, PlaysAFileWithOneReplyPerCommand) {
  // The folder must exist first, since ofstream does not create directories.
  fs::create_directories(shots);
  const fs::path good = shots / "good.txt", bad = shots / "bad.txt";
  // The temporary stream closes at the end of the statement, so the file is complete before it is
  // played. The comment and blank line give no reply, and quit stops play before the last 100
  // frames.
  std::ofstream(good) << "# start\nframes 2\n\ntap 150 250\nquit\nframes 100\n";
  std::ofstream(bad) << "frames 1\nnonsense\nframes 1\n";
  std::ostringstream out;
  {
    ScriptPlayer p(*engine, shots.string());
    EXPECT_EQ(p.play(good.string(), out), 0);
    EXPECT_TRUE(p.quitRequested());
  }
  EXPECT_EQ(out.str(), "ok frames 2\nok tap 150 250\nok quit\n");
  std::ostringstream out2;
  // A new player, so the quit requested in the first one does not carry over.
  ScriptPlayer q(*engine, shots.string());
  EXPECT_EQ(q.play(bad.string(), out2), 1);  // goes on after the failure, fails at the end
  EXPECT_EQ(out2.str(), "ok frames 1\nerror unknown command: nonsense\nok frames 1\n");
  std::ostringstream out3;
  EXPECT_EQ(q.play((shots / "missing.txt").string(), out3), 1);
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

// Unnamed namespaces in one translation unit are the same namespace, so the fixture above is
// visible in this reopened block.
TEST_F(ScriptTest, StatsReportThePicturesResidentOnTheGpuAndTheProcessMemory) {
  ScriptPlayer p(*engine, shots.string());
  EXPECT_TRUE(engine->options().finishFrames);  // the script mode finishes every frame
  core::Bitmap b;
  b.width = 40;
  b.height = 30;
  // Four bytes per pixel: 40 * 30 * 4 = 4800 bytes, the amount the GPU figures below are compared
  // with.
  b.pixels.assign(40 * 30 * 4, 200);
  fs::create_directories(shots);
  const std::string file = (shots / "BG_Test.png").string();
  ASSERT_TRUE(AssetStore::savePng(b, file, nullptr));
  // The picture has to be on disk and its folder set as the root before the queue is loaded by
  // bare file name.
  engine->assets().setRootFolder(shots.string());
  engine->assets().enqueue("BG_Test.png");
  engine->assets().loadQueue({});
  ASSERT_EQ(p.execute("frames 1"), "ok frames 1");

  auto stats = [&] {
    const std::string reply = p.execute("stats");
    EXPECT_EQ(reply.rfind("ok {", 0), 0u) << reply;
    return nlohmann::json::parse(reply.substr(3));
  };
  auto listed = [](const nlohmann::json& s, const std::string& entry) {
    // Searches the list instead of taking a fixed index, as other pictures may be resident too. An
    // entry is the name without extension, followed by the size.
    for (const auto& e : s["pictures"])
      if (e == entry) return true;
    return false;
  };
  const nlohmann::json loaded = stats();
  EXPECT_TRUE(listed(loaded, "BG_Test 40x30"));
  EXPECT_EQ(loaded["textures"].get<std::size_t>(), loaded["pictures"].size());
  EXPECT_GE(loaded["gpuBytes"].get<std::size_t>(), 40u * 30 * 4);
  EXPECT_GT(loaded["heapBytes"].get<std::size_t>(), 0u);
  EXPECT_GT(loaded["residentBytes"].get<std::size_t>(), 0u);
  EXPECT_GE(loaded["peakResidentBytes"].get<std::size_t>(), loaded["residentBytes"].get<std::size_t>());

  engine->assets().removeTexture("BG_Test");
  const nlohmann::json freed = stats();
  EXPECT_FALSE(listed(freed, "BG_Test 40x30"));
  // Removing the picture must lower the total by exactly its 4800 bytes, with no frame run in
  // between.
  EXPECT_EQ(freed["gpuBytes"].get<std::size_t>(), loaded["gpuBytes"].get<std::size_t>() - 40u * 30 * 4);
  EXPECT_EQ(p.execute("stats now"), "error stats: takes no arguments");
}

}  // namespace
}  // namespace engine
