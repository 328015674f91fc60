// The screen navigator: fresh screens, the fade-and-slide transition, disposal at its end, event routing
// and the back key.
#include "TestSupport.h"

#include "toolkit/Events.h"
#include "toolkit/ScreenNavigator.h"

namespace toolkit::testing {
namespace {

// Takes the navigator through changes of screen and watches what it creates, shows, disposes and
// reports. The screens made here count themselves in and out of an outside counter, and the
// fixture keeps only weak references to them, so that a screen's end can be seen. showScreen()
// makes the new screen active at once, while the old one stays on the stage until the transition
// ends, which seconds() brings about by moving time on. Further tests change screens or drop the
// navigator from within its own callbacks, or take the stage down first or as its last owner.
class CountingScreen : public Screen {
 public:
  explicit CountingScreen(int* live) : live_(live) { ++*live_; }
  // Counts destruction, not disposal: a disposed screen still counts while someone holds it, so
  // tests reset their own pointers before they check the number.
  ~CountingScreen() override { --*live_; }
  void initialize() override { ++initialized; }
  int initialized = 0;

 private:
  int* live_;
};

class NavigatorTest : public StageTest {
 protected:
  void SetUp() override {
    navigator_ = engine::make<ScreenNavigator>();
    stage_->addChild(navigator_);
    // Each id points to a string literal, so the copies kept by the lambdas stay valid after the
    // loop.
    for (const char* id : {"a", "b", "c"}) {
      navigator_->addScreen(id,
                            [this, id] {
                              auto s = std::make_shared<CountingScreen>(&live_);
                              created_.push_back(s);
                              s->backButtonHandler = [this, id] { backs_.push_back(id); };
                              return s;
                            },
                            {{toolkit::events::kChangeScreen,
                              [this](core::Event& e) { requests_.push_back(e.get("targetscreen")); }}});
    }
    navigator_->addEventListener(events::kTransitionComplete, [this](core::Event&) { ++completes_; });
  }

  // Gives the latest screen made by the factories for a, b and c, or null if it has been
  // destroyed. At least one must have been made, as back() on an empty vector is undefined. The
  // returned pointer keeps the screen readable after the navigator has disposed it.
  std::shared_ptr<CountingScreen> last() const { return created_.back().lock(); }

  ScreenNavigatorPtr navigator_;
  std::vector<std::weak_ptr<CountingScreen>> created_;
  std::vector<std::string> backs_, requests_;
  int live_ = 0;
  int completes_ = 0;
};

TEST_F(NavigatorTest, FirstScreenShowsAtOnceSizedToTheStage) {
  Screen* a = navigator_->showScreen("a");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(navigator_->activeScreenId(), "a");
  EXPECT_FALSE(navigator_->isTransitionActive());
  // With no old screen to replace, the change ends within the call, and its completion is reported
  // all the same.
  EXPECT_EQ(completes_, 1);
  EXPECT_EQ(last()->initialized, 1);
  EXPECT_FLOAT_EQ(a->width(), 720);
  EXPECT_FLOAT_EQ(a->height(), 1280);
  EXPECT_EQ(a->screenId(), "a");
  EXPECT_EQ(a->owner(), navigator_.get());
}

TEST_F(NavigatorTest, TransitionFadesTheOldSlidesInTheNewAndDisposesTheOldAtTheEnd) {
  navigator_->showScreen("a");
  auto a = last();
  navigator_->showScreen("b");
  auto b = last();
  EXPECT_TRUE(navigator_->isTransitionActive());
  EXPECT_EQ(navigator_->activeScreenId(), "b");
  EXPECT_EQ(live_, 2);
  EXPECT_EQ(completes_, 1);
  EXPECT_FLOAT_EQ(b->x(), 720);  // comes from the right
  // This step lands inside the transition; the 0.2 seconds further down carry it past its end.
  seconds(0.15);
  EXPECT_GT(a->alpha(), 0);
  EXPECT_LT(a->alpha(), 1);
  EXPECT_GT(b->x(), 0);
  EXPECT_LT(b->x(), 720);
  EXPECT_TRUE(a->isOnStage());
  // The leaving screen takes no more touches, though it is still on the stage.
  EXPECT_FALSE(a->touchable());
  seconds(0.2);
  EXPECT_FALSE(navigator_->isTransitionActive());
  EXPECT_EQ(completes_, 2);
  EXPECT_TRUE(a->isDisposed());
  EXPECT_FALSE(a->isOnStage());
  EXPECT_FLOAT_EQ(b->x(), 0);
  EXPECT_FLOAT_EQ(b->alpha(), 1);
  // The test holds the last reference to the old screen; once that goes, only b is counted.
  a.reset();
  EXPECT_EQ(live_, 1);
}

TEST_F(NavigatorTest, EveryShowingMakesAFreshScreen) {
  navigator_->showScreen("a");
  // Used as an address only, since this screen is destroyed before the second "a" is made. In the
  // usual library implementations the weak references in created_ hold on to storage from
  // make_shared, so the new screen cannot land on the same address.
  Screen* first = navigator_->activeScreen();
  seconds(0.5);
  navigator_->showScreen("b");
  seconds(0.5);
  navigator_->showScreen("a");
  seconds(0.5);
  EXPECT_EQ(created_.size(), 3u);
  EXPECT_NE(navigator_->activeScreen(), first);
  EXPECT_EQ(last()->initialized, 1);
  EXPECT_EQ(live_, 1);
}

TEST_F(NavigatorTest, ShowingDuringATransitionFinishesItFirst) {
  navigator_->showScreen("a");
  auto a = last();
  navigator_->showScreen("b");
  auto b = last();
  seconds(0.1);
  // The change from a to b jumps to its end first: a is disposed and b is put at x 0. Only then
  // does b begin to leave for c.
  navigator_->showScreen("c");
  EXPECT_TRUE(a->isDisposed());
  EXPECT_EQ(completes_, 2);  // the cut-short transition reported its end
  EXPECT_FALSE(b->isDisposed());
  EXPECT_FLOAT_EQ(b->x(), 0);
  EXPECT_TRUE(navigator_->isTransitionActive());
  seconds(0.35);
  EXPECT_TRUE(b->isDisposed());
  EXPECT_EQ(completes_, 3);
  EXPECT_EQ(navigator_->activeScreenId(), "c");
}

TEST_F(NavigatorTest, BackKeyReachesTheActiveScreenOnly) {
  navigator_->showScreen("a");
  stage_->keyDown(engine::Key::Back);
  navigator_->showScreen("b");
  stage_->keyDown(engine::Key::Back);  // during the transition: b is active
  stage_->keyDown(engine::Key::Enter);
  seconds(0.5);
  stage_->keyDown(engine::Key::Back);
  // One entry for each Back key: a, then b during the transition, then b after it. Enter adds
  // none.
  EXPECT_EQ(backs_, (std::vector<std::string>{"a", "b", "b"}));

  // Off the stage the navigator no longer listens.
  navigator_->removeFromParent();
  stage_->keyDown(engine::Key::Back);
  EXPECT_EQ(backs_.size(), 3u);
}

TEST_F(NavigatorTest, ChangeScreenIsRoutedFromTheActiveScreenOnly) {
  navigator_->showScreen("a");
  auto a = last();
  a->requestScreen("b");
  EXPECT_EQ(requests_, (std::vector<std::string>{"b"}));
  // Routing moves to b at once, while a is still on the stage and the transition has just begun.
  navigator_->showScreen("b");
  a->requestScreen("c");  // the leaving screen is no longer heard
  last()->requestScreen("a");
  EXPECT_EQ(requests_, (std::vector<std::string>{"b", "a"}));
}

TEST_F(NavigatorTest, AHandlerMayShowTheNextScreenAtOnce) {
  // These screens do not go into created_, so last() knows nothing of them.
  navigator_->addScreen("hop", [this] { return std::make_shared<CountingScreen>(&live_); },
                        {{toolkit::events::kChangeScreen,
                          [this](core::Event& e) { navigator_->showScreen(e.get("targetscreen")); }}});
  navigator_->showScreen("hop");
  // The handler replaces the very screen whose event is still being dispatched.
  navigator_->activeScreen()->requestScreen("b");
  EXPECT_EQ(navigator_->activeScreenId(), "b");
  seconds(0.5);
  navigator_->showScreen("hop");
  seconds(0.5);
  // A back handler that leaves: the screen is kept alive while its handler runs.
  navigator_->activeScreen()->backButtonHandler = [this] {
    // The second call cuts short the change begun by the first, so the screen that owns this
    // handler is disposed while the handler is still running.
    navigator_->showScreen("a");
    navigator_->showScreen("c");
  };
  stage_->keyDown(engine::Key::Back);
  EXPECT_EQ(navigator_->activeScreenId(), "c");
}

TEST_F(NavigatorTest, UnknownIdsChangeNothingAndClearScreenDisposesAll) {
  navigator_->showScreen("a");
  EXPECT_EQ(navigator_->showScreen("nowhere"), nullptr);
  EXPECT_EQ(navigator_->activeScreenId(), "a");
  navigator_->showScreen("b");
  auto b = last();
  // Called in the middle of the transition, so both the leaving a and the arriving b have to go.
  navigator_->clearScreen();
  EXPECT_EQ(navigator_->activeScreen(), nullptr);
  EXPECT_EQ(navigator_->activeScreenId(), "");
  EXPECT_TRUE(b->isDisposed());
  b.reset();
  EXPECT_EQ(live_, 0);
}

// A screen's initialisation, or a transition listener, may let the navigator go; showScreen must then read
// nothing of it and report no screen.
class InitHookScreen : public Screen {
 public:
  explicit InitHookScreen(std::function<void()> hook) : hook_(std::move(hook)) {}
  void initialize() override {
    // Calling an empty std::function throws, and the transitionStart round passes an empty one.
    if (hook_) hook_();
  }

 private:
  std::function<void()> hook_;
};

TEST(NavigatorLifetimeTest, ShowScreenReadsNothingOfANavigatorThatWentAway) {
  // The first round lets the navigator go while the new screen initialises, the second from a
  // listener at the start of the transition.
  for (bool fromTransitionStart : {false, true}) {
    SCOPED_TRACE(fromTransitionStart ? "transitionStart listener" : "screen initialisation");
    auto stage = std::make_shared<engine::Stage>(720, 1280);
    auto navigator = engine::make<ScreenNavigator>();
    // Weak, because an owning copy inside letGo would keep the navigator alive and the test would
    // show nothing.
    std::weak_ptr<ScreenNavigator> watch = navigator;
    // Drops the last owner: the stage's reference, with disposal.
    auto letGo = [&] {
      // The lock holds the navigator until removeChild() has returned, and lets it go at the end
      // of this statement. All this runs inside showScreen().
      if (auto keep = watch.lock()) stage->removeChild(keep.get(), true);
    };
    navigator->addScreen("a", [] { return std::make_shared<Screen>(); });
    navigator->addScreen("b", [&] {
      return std::make_shared<InitHookScreen>(fromTransitionStart ? std::function<void()>() : letGo);
    });
    stage->addChild(navigator);
    ASSERT_NE(navigator->showScreen("a"), nullptr);
    if (fromTransitionStart)
      navigator->addEventListener(events::kTransitionStart, [&](core::Event&) { letGo(); });
    ScreenNavigator* raw = navigator.get();
    navigator.reset();  // only the stage holds it now
    // The navigator is gone when this returns, so raw must not be used again; its end is checked
    // through the weak pointer.
    EXPECT_EQ(raw->showScreen("b"), nullptr);
    EXPECT_TRUE(watch.expired());
  }
}

TEST_F(NavigatorTest, WithoutATransitionChangesAreImmediate) {
  // With no transition set, a change completes within showScreen(): the old screen is disposed
  // before the call returns, and no time has to pass.
  navigator_->setTransition(nullptr);
  navigator_->showScreen("a");
  auto a = last();
  navigator_->showScreen("b");
  EXPECT_FALSE(navigator_->isTransitionActive());
  EXPECT_TRUE(a->isDisposed());
  EXPECT_EQ(completes_, 2);
}

}  // namespace
}  // namespace toolkit::testing

namespace toolkit::testing {
namespace {

// A stage torn down with everything still on it (the end of the application).
TEST(NavigatorTeardownTest, TheStageMayGoFirst) {
  auto stage = std::make_shared<engine::Stage>(720, 1280);
  auto navigator = engine::make<ScreenNavigator>();
  navigator->addScreen("a", [] { return std::make_shared<Screen>(); });
  stage->addChild(navigator);
  ASSERT_NE(navigator->showScreen("a"), nullptr);
  // The test still holds the navigator, which outlives its parent here and must go on working
  // without a stage.
  stage.reset();
  // Off the stage it still shows screens; they initialise when it is added again.
  EXPECT_NE(navigator->showScreen("a"), nullptr);
  EXPECT_EQ(navigator->activeScreenId(), "a");
  navigator.reset();

  // And with the stage as the navigator's last owner.
  stage = std::make_shared<engine::Stage>(720, 1280);
  navigator = engine::make<ScreenNavigator>();
  navigator->addScreen("a", [] { return std::make_shared<Screen>(); });
  stage->addChild(navigator);
  ASSERT_NE(navigator->showScreen("a"), nullptr);
  // Weak references show real destruction and do not themselves keep the navigator or its screen
  // alive.
  std::weak_ptr<ScreenNavigator> watch = navigator;
  std::weak_ptr<Screen> shown =
      std::static_pointer_cast<Screen>(navigator->activeScreen()->shared_from_this());
  navigator.reset();
  EXPECT_FALSE(watch.expired());  // the stage holds it
  // Dropping the stage releases the navigator, and the navigator in turn its screen.
  stage.reset();
  EXPECT_TRUE(watch.expired());
  EXPECT_TRUE(shown.expired());
}

}  // namespace
}  // namespace toolkit::testing
