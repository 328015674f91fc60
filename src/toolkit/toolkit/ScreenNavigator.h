#pragma once
// Shows one screen at a time, by id. Each showing creates a fresh screen from the id's factory; with a
// transition, the new screen comes in over the old one ("transitionStart"), and when the transition ends
// the old screen is removed and disposed and "transitionComplete" follows. Showing a screen while a
// transition runs first finishes that transition (its old screen disposed, its "transitionComplete"
// dispatched), then starts the new one. Without a previous screen or without a transition the change is
// immediate and "transitionComplete" is dispatched at once.
//
// Events a screen dispatches (such as "changescreen") reach the handlers registered with its id while it
// is the active screen; the device's back key (KeyEvent Back on the stage) reaches the active screen's
// backButtonHandler. The navigator is as large as the stage unless given a size.

#include "toolkit/Control.h"
#include "toolkit/FadeSlideTransition.h"
#include "toolkit/Screen.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace toolkit {

using ScreenFactory = std::function<ScreenPtr()>;
using ScreenEventHandler = std::function<void(core::Event&)>;
// Event type -> handler.
using ScreenEvents = std::map<std::string, ScreenEventHandler>;

class ScreenNavigator : public Control {
 public:
  static constexpr const char* kStyleKind = "ScreenNavigator";

  ScreenNavigator();
  ~ScreenNavigator() override;

  // A later registration of an id replaces the earlier one (the shown screen stays).
  void addScreen(const std::string& id, ScreenFactory factory, ScreenEvents events = {});
  void removeScreen(const std::string& id);
  bool hasScreen(const std::string& id) const;

  // Creates and shows the screen; nullptr (and nothing changes) for an unknown id or a factory that
  // gives nothing.
  Screen* showScreen(const std::string& id);
  // Removes and disposes every screen at once.
  void clearScreen();

  const std::string& activeScreenId() const { return activeId_; }
  Screen* activeScreen() const { return active_.get(); }
  bool isTransitionActive() const { return transitionActive_; }
  // Jumps to the end of a running transition.
  void finishTransition();

  const std::shared_ptr<Transition>& transition() const { return transition_; }
  // nullptr: changes are immediate.
  void setTransition(std::shared_ptr<Transition> transition) { transition_ = std::move(transition); }

  const char* styleKind() const override { return kStyleKind; }
  void dispose() override;

 protected:
  void draw() override;
  void onStageChanged(engine::Stage* stage) override;

 private:
  struct Entry {
    ScreenFactory factory;
    ScreenEvents events;
  };

  void advance(double seconds);
  void onKey(core::Event& event);
  void unrouteActive();
  void listenToKeys(engine::Stage* stage);
  void stopListeningToKeys();

  std::map<std::string, Entry> screens_;
  std::shared_ptr<Transition> transition_;
  ScreenPtr active_;
  std::string activeId_;
  std::vector<core::ListenerId> routed_;
  ScreenPtr old_;
  bool transitionActive_ = false;
  double elapsed_ = 0;
  core::EventDispatcher* keySource_ = nullptr;
  std::weak_ptr<void> keySourceAlive_;
  core::ListenerId keyListener_ = 0;
};

using ScreenNavigatorPtr = std::shared_ptr<ScreenNavigator>;

}  // namespace toolkit
