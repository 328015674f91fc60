/*
 * Shows one registered screen at a time and swaps screens, animated or at once. showScreen() makes
 * the screen, connects its events and adds it as a child; enter-frame events then drive advance()
 * until finishTransition() removes the old one. active_ is the current screen, and old_ is set
 * only while a transition runs. The stage's back key goes to the active screen's handler.
 */
#include "toolkit/ScreenNavigator.h"

#include "core/Log.h"
#include "engine/Stage.h"
#include "toolkit/Events.h"

#include <algorithm>

namespace toolkit {

ScreenNavigator::ScreenNavigator() : transition_(std::make_shared<FadeSlideTransition>()) {
  addEventListener(engine::events::kEnterFrame, [this](core::Event& e) {
    if (auto* frame = dynamic_cast<engine::EnterFrameEvent*>(&e)) advance(frame->passedTime());
  });
}

ScreenNavigator::~ScreenNavigator() {
  // The stage's key listener captures this, so it must not outlive the navigator.
  stopListeningToKeys();
}

void ScreenNavigator::addScreen(const std::string& id, ScreenFactory factory, ScreenEvents events) {
  // Registering an id again replaces its entry; a screen already showing keeps the handlers copied
  // when it was shown.
  screens_[id] = Entry{std::move(factory), std::move(events)};
}

void ScreenNavigator::removeScreen(const std::string& id) {
  screens_.erase(id);
}

bool ScreenNavigator::hasScreen(const std::string& id) const {
  return screens_.count(id) != 0;
}

// Returns nullptr when no screen could be made, or when a listener has already replaced the new
// one. A running transition is finished first, in a loop because its completion event can start
// another.
Screen* ScreenNavigator::showScreen(const std::string& id) {
  if (isDisposed()) return nullptr;
  auto it = screens_.find(id);
  if (it == screens_.end() || !it->second.factory) {
    core::debugLog("ScreenNavigator: no screen registered as \"" + id + "\"");
    return nullptr;
  }
  // Copies: handlers and factories may register screens while they run.
  const Entry entry = it->second;
  while (transitionActive_) finishTransition();

  // Called before the current screen is touched, so a factory that returns null leaves that screen
  // in place.
  ScreenPtr screen = entry.factory();
  if (!screen) {
    core::debugLog("ScreenNavigator: the factory of \"" + id + "\" made no screen");
    return nullptr;
  }
  screen->screenId_ = id;
  screen->owner_ = this;

  // The previous screen stops talking to the outside and taking touches at once.
  unrouteActive();
  // Moved out only after unrouteActive(), which needs active_ to remove the old listeners.
  ScreenPtr previous = std::move(active_);
  if (previous) previous->setTouchable(false);
  active_ = screen;
  activeId_ = id;
  for (const auto& [type, handler] : entry.events) {
    if (!handler) continue;
    routed_.push_back(screen->addEventListener(type, [fn = handler](core::Event& e) { fn(e); }));
  }

  validate();
  // Needed besides validate(), which skips draw() when the navigator is already valid. The screen
  // thus has its size before addChild can initialise it.
  screen->setSize(actualWidth(), actualHeight());
  const bool animate = previous && transition_ && transition_->duration() > 0;
  if (animate) {
    old_ = previous;
    transitionActive_ = true;
    elapsed_ = 0;
    // Puts both screens in their starting positions before the new one is added, so it is not
    // drawn at its resting place first.
    transition_->update(old_.get(), screen.get(), 0, actualWidth(), actualHeight());
  }
  auto alive = aliveToken();
  addChild(screen);  // the screen initialises here when the navigator is on the stage
  if (alive.expired() || active_ != screen) return active_ == screen ? screen.get() : nullptr;
  if (animate) {
    dispatchEventWith(events::kTransitionStart);
    return active_ == screen ? screen.get() : nullptr;
  }
  // Without animation the end state is set directly, and listeners still get the start and
  // complete events in that order.
  if (transition_) transition_->finish(screen.get());
  if (previous) removeChild(previous.get(), true);
  if (alive.expired()) return nullptr;
  dispatchEventWith(events::kTransitionStart);
  if (alive.expired()) return nullptr;
  dispatchEventWith(events::kTransitionComplete);
  return active_ == screen ? screen.get() : nullptr;
}

void ScreenNavigator::finishTransition() {
  if (!transitionActive_) return;
  // The flag is cleared and old_ emptied before anything that can run listeners, so a nested call
  // returns at once and a new transition can begin.
  transitionActive_ = false;
  ScreenPtr old = std::move(old_);
  if (transition_) {
    transition_->update(old.get(), active_.get(), 1, actualWidth(), actualHeight());
    transition_->finish(active_.get());
  }
  auto alive = aliveToken();
  if (old) removeChild(old.get(), true);
  if (alive.expired()) return;
  dispatchEventWith(events::kTransitionComplete);
}

// Drops a running transition without sending kTransitionComplete. The members are emptied before
// the children are removed, so code run by the removal finds no active screen.
void ScreenNavigator::clearScreen() {
  transitionActive_ = false;
  unrouteActive();
  ScreenPtr old = std::move(old_);
  ScreenPtr active = std::move(active_);
  activeId_.clear();
  if (old) removeChild(old.get(), true);
  if (active) removeChild(active.get(), true);
}

void ScreenNavigator::unrouteActive() {
  if (active_) {
    for (core::ListenerId id : routed_) active_->removeEventListener(id);
  }
  routed_.clear();
}

void ScreenNavigator::advance(double seconds) {
  if (!transitionActive_) return;
  // Negative frame times count as zero. With a duration of 0.5 and 0.1 elapsed, a frame of 0.15
  // gives 0.25 / 0.5 = 0.5, which is then eased. A missing transition or zero duration gives 1 and
  // finishes, so transition_ is set at the update below.
  elapsed_ += std::max(0.0, seconds);
  const double duration = transition_ ? transition_->duration() : 0;
  const double ratio = duration > 0 ? std::min(1.0, elapsed_ / duration) : 1.0;
  if (ratio >= 1) {
    finishTransition();
    return;
  }
  transition_->update(old_.get(), active_.get(),
                      engine::applyEase(transition_->ease(), static_cast<float>(ratio)), actualWidth(),
                      actualHeight());
}

void ScreenNavigator::draw() {
  float w = 0, h = 0;
  if (engine::Stage* s = stage()) {
    w = s->stageWidth();
    h = s->stageHeight();
  }
  setActualSize(w, h);
  // Both screens follow a size change, also in the middle of a transition.
  if (active_) active_->setSize(actualWidth(), actualHeight());
  if (old_) old_->setSize(actualWidth(), actualHeight());
}

void ScreenNavigator::onStageChanged(engine::Stage* stage) {
  Control::onStageChanged(stage);
  if (stage) {
    listenToKeys(stage);
    // The size comes from the stage, so a new stage calls for a new layout.
    invalidate();
  } else {
    stopListeningToKeys();
  }
}

void ScreenNavigator::listenToKeys(engine::Stage* stage) {
  // Leaves at most one key listener, even when the stage changes directly to another.
  stopListeningToKeys();
  keySource_ = stage;
  keySourceAlive_ = stage->aliveToken();
  keyListener_ = stage->addEventListener(engine::events::kKeyDown, [this](core::Event& e) { onKey(e); });
}

void ScreenNavigator::stopListeningToKeys() {
  // keySource_ is a plain pointer; the token tells whether the stage still exists before it is
  // used.
  if (keySource_ && !keySourceAlive_.expired()) keySource_->removeEventListener(keyListener_);
  keySource_ = nullptr;
  keySourceAlive_.reset();
  keyListener_ = 0;
}

void ScreenNavigator::onKey(core::Event& event) {
  auto* key = dynamic_cast<engine::KeyEvent*>(&event);
  if (!key || key->key() != engine::Key::Back || isDisposed()) return;
  ScreenPtr screen = active_;  // kept alive while its handler runs
  if (!screen || !screen->backButtonHandler) return;
  // Copied, since the handler may replace backButtonHandler while it runs.
  auto handler = screen->backButtonHandler;
  handler();
}

void ScreenNavigator::dispose() {
  if (isDisposed()) return;
  // Keys stop first, then the screens are removed while the base is still undisposed.
  stopListeningToKeys();
  clearScreen();
  Control::dispose();
}

}  // namespace toolkit
