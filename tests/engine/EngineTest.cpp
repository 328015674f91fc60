// The engine with SDL's offscreen driver: frame order, lifecycle, keys, text input, pointer mapping.

#include "core/Clock.h"
#include "core/TimerQueue.h"
#include "engine/Engine.h"
#include "engine/Image.h"
#include "platform/Services.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace engine {
namespace {

// Points at the running test's log, so that the fake network and the probe write into the same
// list as the test's listeners and their order can be compared. It is null outside a test, which
// is why both writers check it.
std::vector<std::string>* gLog = nullptr;

// A network that never carries anything: transfers get id 0 and their callbacks are not called.
// Its one visible effect is the word "network" at each pump, which marks the services step of a
// frame.
class FakeHttp final : public platform::HttpClient {
 public:
  platform::TransferId start(platform::HttpRequest,
                             std::function<void(const platform::HttpOutcome&)>) override {
    return 0;
  }
  platform::TransferId startPicture(std::string,
                                    std::function<void(const platform::PictureOutcome&)>) override {
    return 0;
  }
  void abort(platform::TransferId) override {}
  void pump() override {
    if (gLog) gLog->push_back("network");
  }
  std::size_t activeCount() const override { return 0; }
  void waitForActivity(int) override {}
};

// Keeps the requests as plain flags. The engine's run loop learns of an exit through
// exitRequested, so setting the flag in the middle of a frame is enough to end it.
class FakeApp final : public platform::AppControl {
 public:
  void exitApp() override { exit = true; }
  bool exitRequested() const override { return exit; }
  void setKeepAwake(bool k) override { awake = k; }
  bool keepAwake() const override { return awake; }
  bool exit = false, awake = false;
};

// Logs when it is drawn.
class Probe final : public Quad {
 public:
  Probe() : Quad(10, 10) {}
  void render(Painter& p) override {
    // Counted even when no log is set, so a test can compare the number of draws before and after
    // a pause.
    ++renders;
    if (gLog) gLog->push_back("render");
    Quad::render(p);
  }
  int renders = 0;
};

class EngineTest : public ::testing::Test {
 protected:
  core::ManualClock clock;
  // Built on the clock, so the clock has to be declared before it.
  core::TimerQueue timers{clock};
  FakeHttp http;
  FakeApp app;
  std::vector<std::string> log;

  void SetUp() override {
    gLog = &log;
    // The services hold pointers to the fixture's members. They are installed before a test builds
    // its engine and taken out in TearDown while those members still exist.
    platform::Services s;
    s.clock = &clock;
    s.timers = &timers;
    s.http = &http;
    s.app = &app;
    platform::installServices(s);
  }
  void TearDown() override {
    platform::installServices({});
    gLog = nullptr;
  }
  EngineOptions options(int w = 0, int h = 0) {
    EngineOptions o;
    o.headless = true;
    o.stageWidth = 720;
    o.stageHeight = 1280;
    // The same clock drives the timers, so one frame moves the engine's time and the timers' time
    // together.
    o.virtualClock = &clock;
    o.screenWidth = w;
    o.screenHeight = h;
    return o;
  }
  static void push(const SDL_Event& e) {
    // SDL_PushEvent takes a pointer to a non-const event, hence the copy. It returns 1 only when
    // the event was queued; 0 means an event filter dropped it.
    SDL_Event copy = e;
    ASSERT_EQ(SDL_PushEvent(&copy), 1) << SDL_GetError();
  }
  static void pushKey(SDL_Scancode sc, SDL_Keycode sym, bool repeat = false) {
    // Zeroed first, so that fields a test does not set have a known value.
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = sc;
    e.key.keysym.sym = sym;
    e.key.repeat = repeat ? 1 : 0;
    push(e);
  }
  static void pushType(Uint32 type) {
    SDL_Event e{};
    e.type = type;
    push(e);
  }
};

TEST_F(EngineTest, FrameRunsEventsThenServicesThenClocksThenRender) {
  const EngineOptions opts = options();
  Engine e(opts, makePlatformBackend(opts.window()));
  auto probe = make<Probe>();
  e.createRoot([&](Engine&) { return probe; });
  e.stage().addEventListener(events::kKeyDown, [&](core::Event&) { log.push_back("event"); });
  e.stage().addEventListener(events::kEnterFrame, [&](core::Event&) { log.push_back("clock"); });
  // Due at once, so it runs in the very frame that handles the key.
  timers.setTimeout(0, [&] { log.push_back("timer"); });
  pushKey(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
  // Everything was queued beforehand, so this single frame has to produce all five words, each
  // from one step. Input comes first, so a key press can affect what the same frame draws.
  e.frame();
  EXPECT_EQ((std::vector<std::string>{"event", "network", "timer", "clock", "render"}), log);
}

TEST_F(EngineTest, VirtualClockAdvancesOneSixtiethPerFrame) {
  const EngineOptions opts = options();
  Engine e(opts, makePlatformBackend(opts.window()));
  bool fired = false;
  timers.setTimeout(500, [&] { fired = true; });
  // Thirty frames of 1000 / 60 ms make 500 ms. The last of them checks its timers before the clock
  // moves on from about 483 ms, so the timer is not due yet.
  e.runFrames(30);
  EXPECT_NEAR(clock.nowMs(), 500, 1e-6);
  EXPECT_FALSE(fired);  // due now, runs in the services step of the next frame
  e.frame();
  EXPECT_TRUE(fired);
  EXPECT_NEAR(e.time(), 31.0 / 60, 1e-9);
}

TEST_F(EngineTest, BackgroundStopsFramesAndOneReturnStartsThem) {
  const EngineOptions opts = options();
  Engine e(opts, makePlatformBackend(opts.window()));
  auto probe = make<Probe>();
  e.createRoot([&](Engine&) { return probe; });
  std::vector<bool> changes;
  e.setLifecycleHandler([&](bool fg) { changes.push_back(fg); });
  // One normal frame first, so that the time and the draw count below are taken from a running
  // engine.
  e.frame();
  const double t = e.time();
  const int renders = probe->renders;

  pushType(SDL_APP_WILLENTERBACKGROUND);
  pushType(SDL_APP_WILLENTERBACKGROUND);  // lost twice: still one wait
  bool timerRan = false;
  // Set while the engine is about to pause, to show that the services step still runs in the
  // background.
  timers.setTimeout(0, [&] { timerRan = true; });
  e.runFrames(5);
  EXPECT_FALSE(e.isRunning());
  EXPECT_DOUBLE_EQ(e.time(), t);  // tweens and enterFrame paused
  EXPECT_EQ(probe->renders, renders);
  EXPECT_TRUE(timerRan);  // the network and timers go on

  // A single return ends the pause although two departures were pushed: the engine keeps a state,
  // not a count.
  pushType(SDL_APP_DIDENTERFOREGROUND);
  e.frame();
  EXPECT_TRUE(e.isRunning());
  EXPECT_GT(e.time(), t);
  EXPECT_EQ(probe->renders, renders + 1);
  // The handler hears changes of state, so the repeated departure is reported once.
  EXPECT_EQ((std::vector<bool>{false, true}), changes);

  // The desktop's minimise and restore do the same.
  SDL_Event w{};
  w.type = SDL_WINDOWEVENT;
  w.window.event = SDL_WINDOWEVENT_MINIMIZED;
  push(w);
  e.frame();
  EXPECT_FALSE(e.isRunning());
  w.window.event = SDL_WINDOWEVENT_RESTORED;
  push(w);
  e.frame();
  EXPECT_TRUE(e.isRunning());
}

TEST_F(EngineTest, DeviceKeysArriveAsStageKeys) {
  const EngineOptions opts = options();
  Engine e(opts, makePlatformBackend(opts.window()));
  std::vector<Key> keys;
  e.stage().addEventListener(events::kKeyDown,
                             [&](core::Event& ev) { keys.push_back(static_cast<KeyEvent&>(ev).key()); });
  pushKey(SDL_SCANCODE_AC_BACK, SDLK_AC_BACK);
  pushKey(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
  pushKey(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, true);  // a held key's repeats are not more presses
  pushKey(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE);
  pushKey(SDL_SCANCODE_RETURN, SDLK_RETURN);
  pushKey(SDL_SCANCODE_A, SDLK_a);
  e.frame();
  // Six presses give four keys. The Android back key and Escape both arrive as Back, while the
  // repeat and the letter A bring nothing; letters reach the application as text input instead.
  EXPECT_EQ((std::vector<Key>{Key::Back, Key::Back, Key::Backspace, Key::Enter}), keys);
}

// Stands in for a text field: a quad, so that it can be on the stage, and a text target that
// records what the engine passes on.
class Input final : public Quad, public TextInputTarget {
 public:
  Input() : Quad(100, 40) {}
  void insertText(const std::string& s) override { text += s; }
  void keyPressed(Key k) override { keys.push_back(k); }
  void focusLost() override { ++lost; }
  std::string text;
  std::vector<Key> keys;
  int lost = 0;
};

TEST_F(EngineTest, TextInputFollowsTheFocus) {
  const EngineOptions opts = options();
  Engine e(opts, makePlatformBackend(opts.window()));
  auto input = make<Input>();
  e.stage().addChild(input);
  EXPECT_FALSE(SDL_IsTextInputActive());
  e.stage().setFocus(input.get());
  // Focus alone switches SDL's text input on, before any frame runs. On a phone this is what
  // brings up the on-screen keyboard.
  EXPECT_TRUE(SDL_IsTextInputActive());
  SDL_Event t{};
  t.type = SDL_TEXTINPUT;
  // SDL 2 keeps the text in a fixed array of 32 bytes inside the event, so only short strings may
  // be copied this way.
  std::strcpy(t.text.text, "08");
  push(t);
  pushKey(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE);
  e.frame();
  EXPECT_EQ(input->text, "08");
  // Backspace reaches the focused target as a key and not as text, so the field itself has to
  // delete the character.
  EXPECT_EQ((std::vector<Key>{Key::Backspace}), input->keys);
  e.stage().setFocus(nullptr);
  EXPECT_FALSE(SDL_IsTextInputActive());
  // Clearing the focus tells the old target exactly once.
  EXPECT_EQ(input->lost, 1);
}

TEST_F(EngineTest, PointerMapsThroughTheViewport) {
  const EngineOptions opts = options(1080, 2160);
  Engine e(opts,
           makePlatformBackend(opts.window()));  // viewport 1080 x 1920 at (0, 120), 1.5 pixels per point
  // The smaller ratio wins: 1080 / 720 = 1.5 against 2160 / 1280 = 1.6875. The stage is then 1920
  // pixels high, and (2160 - 1920) / 2 = 120 remain above it.
  EXPECT_EQ(e.viewport().y, 120);
  auto target = make<Quad>(720, 1280);
  std::vector<Point> began;
  std::vector<int> ids;
  target->addEventListener(events::kTouch, [&](core::Event& ev) {
    for (const Touch& t : static_cast<TouchEvent&>(ev).touches()) {
      if (t.phase == TouchPhase::Began) {
        began.push_back(t.location());
        ids.push_back(t.id);
      }
    }
  });
  e.stage().addChild(target);
  // The offscreen window has no high-density scaling: window points are screen pixels.
  const float k = 1;
  SDL_Event m{};
  m.type = SDL_MOUSEBUTTONDOWN;
  m.button.button = SDL_BUTTON_LEFT;
  // On the stage this is 540 / 1.5 = 360 across and (270 - 120) / 1.5 = 100 down.
  m.button.x = static_cast<int>(540 * k);
  m.button.y = static_cast<int>(270 * k);
  push(m);
  m.type = SDL_MOUSEBUTTONUP;
  push(m);
  SDL_Event synthetic = m;  // SDL's mouse copy of a finger: ignored
  synthetic.type = SDL_MOUSEBUTTONDOWN;
  synthetic.button.which = SDL_TOUCH_MOUSEID;
  push(synthetic);
  SDL_Event f{};
  f.type = SDL_FINGERDOWN;
  f.tfinger.fingerId = 77;
  // SDL gives finger positions as fractions of the window: 0.25 * 1080 / 1.5 = 180 and (0.5 * 2160
  // - 120) / 1.5 = 640.
  f.tfinger.x = 0.25f;
  f.tfinger.y = 0.5f;
  push(f);
  e.frame();
  // Three presses were pushed, and the copy of the finger must not count. Otherwise one tap on a
  // touch screen would act twice.
  ASSERT_EQ(began.size(), 2u);
  EXPECT_NEAR(began[0].x, 360, 1);
  EXPECT_NEAR(began[0].y, 100, 1);
  EXPECT_EQ(ids[0], 0);  // the mouse is finger 0
  EXPECT_NEAR(began[1].x, 180, 1);
  EXPECT_NEAR(began[1].y, 640, 1);
  // SDL's finger numbers are mapped so that none falls on the mouse's 0.
  EXPECT_NE(ids[1], 0);
}

TEST_F(EngineTest, TheWheelArrivesAtTheStageInStagePointsAsTheSystemDirectsIt) {
  const EngineOptions opts = options(1080, 2160);
  Engine e(opts, makePlatformBackend(opts.window()));  // 1.5 pixels per point, the stage from y 120
  auto target = make<Quad>(720, 1280);
  std::vector<float> deltas;
  std::vector<Point> where;
  target->addEventListener(events::kWheel, [&](core::Event& ev) {
    auto& w = static_cast<WheelEvent&>(ev);
    deltas.push_back(w.deltaY());
    where.push_back(w.location());
  });
  e.stage().addChild(target);
  SDL_Event w{};
  w.type = SDL_MOUSEWHEEL;
  // SDL counts turning away from the user as positive, so -1 has to come out as a positive delta
  // on the stage.
  w.wheel.y = -1;
  w.wheel.preciseY = -1;  // towards the user: on towards the end
  w.wheel.mouseX = 540;
  w.wheel.mouseY = 270;
  push(w);
  w.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;  // "natural" scrolling: already in the user's direction
  w.wheel.y = 1;
  // The whole-number y says 1 and the precise value 0.5. The expected half delta shows that the
  // precise one is used, and its opposite sign that the flipped flag does not turn the direction
  // round again.
  w.wheel.preciseY = 0.5f;  // a trackpad's half notch back
  push(w);
  e.frame();
  ASSERT_EQ(deltas.size(), 2u);
  EXPECT_GT(deltas[0], 0);
  EXPECT_FLOAT_EQ(deltas[1], -deltas[0] / 2);
  // The pointer goes through the same viewport mapping as a touch: (540, 270) becomes (360, 100).
  EXPECT_NEAR(where[0].x, 360, 1);
  EXPECT_NEAR(where[0].y, 100, 1);
}

TEST_F(EngineTest, AResizedWindowRefitsTheStage) {
  EngineOptions o = options(540, 960);
  o.headless = false;
  o.hiddenWindow = true;  // resizable, as the desktop window
  Engine e(o, makePlatformBackend(o.window()));
  // Both sides give the same ratio here, 540 / 720 = 960 / 1280 = 0.75, so the stage fills the
  // window without margins.
  EXPECT_FLOAT_EQ(e.viewport().scale, 0.75f);
  SDL_Window* window = SDL_GL_GetCurrentWindow();  // the renderer's
  ASSERT_NE(window, nullptr);
  // Turned on its side, the height becomes the limit: 540 / 1280 is about 0.42, which leaves
  // margins at the left and right.
  SDL_SetWindowSize(window, 960, 540);
  e.frame();
  EXPECT_EQ(e.screenWidth(), 960);
  EXPECT_EQ(e.viewport().height, 540);
  // Worked out from the viewport's own width, since 720 * 540 / 1280 = 303.75 is no whole number
  // of pixels.
  EXPECT_EQ(e.viewport().x, (960 - e.viewport().width) / 2);
  // The read-back has to follow the new window size too, not the size at the start.
  const core::Bitmap screen = e.readScreen();
  EXPECT_EQ(screen.width, 960);
  EXPECT_EQ(screen.height, 540);
}

TEST_F(EngineTest, RunEndsWhenTheApplicationAsksToExit) {
  const EngineOptions opts = options();
  Engine e(opts, makePlatformBackend(opts.window()));
  int frames = 0;
  const int status = e.run([&](Engine&) {
    auto root = make<Container>();
    root->addEventListener(events::kEnterFrame, [&](core::Event&) {
      // The request comes from inside the third frame. No fourth frame may start, so the count
      // stays at 3 when run returns.
      if (++frames == 3) app.exitApp();
    });
    return root;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(frames, 3);
}

TEST(EngineOptions, ParsesItsArgumentsAndLeavesTheRest) {
  std::vector<std::string> args{"--script", "x.txt", "--screen", "1080x2160", "--headless", "--no-vsync"};
  EngineOptions o;
  std::string error;
  ASSERT_TRUE(EngineOptions::parseArgs(args, o, &error)) << error;
  EXPECT_EQ(o.screenWidth, 1080);
  EXPECT_EQ(o.screenHeight, 2160);
  EXPECT_TRUE(o.headless);
  EXPECT_FALSE(o.vsync);
  // Recognised options are taken out of the list in place, and the rest keep their order for the
  // application's own parser.
  EXPECT_EQ((std::vector<std::string>{"--script", "x.txt"}), args);
  // A lone number, a missing width, a third number and letters are malformed. 10x10 is well
  // formed, so there the size itself is refused.
  for (const char* bad : {"1080", "x1920", "10x10", "1080x1920x3", "axb"}) {
    std::vector<std::string> a{"--screen", bad};
    EXPECT_FALSE(EngineOptions::parseArgs(a, o, &error)) << bad;
  }
  // An option at the end of the list without its value is an error, not a fallback to the default
  // size.
  std::vector<std::string> missing{"--screen"};
  EXPECT_FALSE(EngineOptions::parseArgs(missing, o, &error));
}

}  // namespace
}  // namespace engine
