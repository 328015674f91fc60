/*
 * Checks how a dispatcher treats its listeners: order, event data, changes made while a dispatch
 * is running, bubbling along a parent chain, and lifetime. The listeners record into local vectors
 * and counters captured by reference, and the expectations read these once the dispatch has
 * returned. Node supplies the chain that bubbling follows, and the Subscription test covers both
 * orders of death, handle first and dispatcher first.
 */
#include "core/EventDispatcher.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Keeps the parent as a plain public pointer, so a test can link or cut the chain at will. It owns
// nothing, and a null parent ends the chain.
class Node : public core::EventDispatcher {
 public:
  Node* parent = nullptr;

 protected:
  core::EventDispatcher* bubbleParent() const override { return parent; }
};

TEST(EventDispatcher, ListenersRunInOrderWithData) {
  core::EventDispatcher d;
  std::vector<std::string> seen;
  d.addEventListener("changescreen", [&](core::Event& e) { seen.push_back("a:" + e.get("targetscreen")); });
  // The event carries no such key, and get() then gives an empty string, hence the bare "b:"
  // expected below.
  d.addEventListener("changescreen", [&](core::Event& e) { seen.push_back("b:" + e.get("missing")); });
  d.addEventListener("other", [&](core::Event&) { seen.push_back("other"); });
  d.dispatchEventWith("changescreen", false, {{"targetscreen", "brc_main"}});
  EXPECT_EQ(seen, (std::vector<std::string>{"a:brc_main", "b:"}));
}

TEST(EventDispatcher, RemovalDuringDispatchIsSafeAndTakesEffect) {
  core::EventDispatcher d;
  int first = 0, second = 0, added = 0;
  core::ListenerId secondId = 0;
  // Both ids are captured by reference and read only when the dispatch runs, by which time
  // secondId has been filled in below.
  core::ListenerId firstId = d.addEventListener("x", [&](core::Event&) {
    ++first;
    d.removeEventListener(firstId);   // itself
    d.removeEventListener(secondId);  // a later one: must not run
    d.addEventListener("x", [&](core::Event&) { ++added; });
  });
  secondId = d.addEventListener("x", [&](core::Event&) { ++second; });
  d.dispatchEventWith("x");
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 0);
  EXPECT_EQ(added, 0);  // added during the dispatch: waits for the next one
  d.dispatchEventWith("x");
  EXPECT_EQ(first, 1);
  EXPECT_EQ(added, 1);
  d.removeEventListener(firstId);  // removing twice is harmless
  d.removeEventListener(12345);
}

TEST(EventDispatcher, DestroyingTheDispatcherInsideItsListenerStopsTheDispatch) {
  auto d = std::make_unique<core::EventDispatcher>();
  int later = 0;
  // Destroys its own dispatcher while dispatchEventWith is still on the stack, so that call must
  // not go on to the second listener.
  d->addEventListener("complete", [&](core::Event&) {
    d->removeAllEventListeners();
    d.reset();
  });
  d->addEventListener("complete", [&](core::Event&) { ++later; });
  d->dispatchEventWith("complete");
  EXPECT_EQ(d, nullptr);
  EXPECT_EQ(later, 0);
}

TEST(EventDispatcher, BubblesToParentsAndStopsOnRequest) {
  Node root, mid, leaf;
  mid.parent = &root;
  leaf.parent = &mid;
  std::vector<std::string> seen;
  leaf.addEventListener("t", [&](core::Event& e) { seen.push_back(e.target() == &leaf ? "leaf" : "?"); });
  mid.addEventListener("t", [&](core::Event& e) { seen.push_back(e.currentTarget() == &mid ? "mid" : "?"); });
  root.addEventListener("t", [&](core::Event&) { seen.push_back("root"); });

  leaf.dispatchEventWith("t", true);
  EXPECT_EQ(seen, (std::vector<std::string>{"leaf", "mid", "root"}));

  seen.clear();
  leaf.dispatchEventWith("t", false);
  EXPECT_EQ(seen, (std::vector<std::string>{"leaf"}));

  seen.clear();
  // Registered after mid's recording listener, which still logs "mid"; stopping here only keeps
  // the event from root.
  mid.addEventListener("t", [&](core::Event& e) { e.stopPropagation(); });
  leaf.dispatchEventWith("t", true);
  EXPECT_EQ(seen, (std::vector<std::string>{"leaf", "mid"}));
}

TEST(EventDispatcher, ParentDestroyedWhileBubblingIsSkipped) {
  auto root = std::make_unique<Node>();
  Node leaf;
  auto mid = std::make_unique<Node>();
  mid->parent = root.get();
  leaf.parent = mid.get();
  int rootCalls = 0;
  leaf.addEventListener("t", [&](core::Event&) {
    // Cleared before mid dies, so leaf is not left pointing at a destroyed node.
    leaf.parent = nullptr;
    mid.reset();
  });
  root->addEventListener("t", [&](core::Event&) { ++rootCalls; });
  leaf.dispatchEventWith("t", true);
  EXPECT_EQ(rootCalls, 1);  // the path was fixed before the listeners ran
}

TEST(Subscription, RemovesOnScopeExitAndSurvivesDispatcherDeath) {
  core::EventDispatcher d;
  int calls = 0;
  {
    core::Subscription s(d, "x", [&](core::Event&) { ++calls; });
    d.dispatchEventWith("x");
  }
  d.dispatchEventWith("x");
  EXPECT_EQ(calls, 1);

  core::Subscription s2;
  {
    core::EventDispatcher gone;
    // The subscription held by s2 outlives the dispatcher it refers to, which dies at the closing
    // brace.
    s2 = core::Subscription(gone, "x", [](core::Event&) {});
    EXPECT_TRUE(s2.active());
  }
  EXPECT_FALSE(s2.active());
  s2.reset();  // must not touch the dead dispatcher
}

}  // namespace
