/*
 * Keeps the open pop-ups in one shared state, oldest first, each with a removal listener and, when
 * modal, an overlay added just before it so that it lies underneath. Closing only animates a
 * pop-up and takes it off its parent; the removed-from-stage event then leads to onPopUpRemoved,
 * which clears the records, so a pop-up removed by other code is forgotten the same way. Until
 * that event a closing pop-up still counts as one. A stage or a root must be set first, or
 * addPopUp does nothing.
 */
#include "manager/AnimPopUpManager.h"

#include "core/Log.h"
#include "engine/Image.h"
#include "engine/Stage.h"
#include "engine/Tween.h"

#include <algorithm>
#include <stdexcept>

namespace {

constexpr float kOffstageY = -300;
constexpr float kOverlayAlpha = 0.5f;
// Shared by the overlay's fade and the pop-up's slide so that they start together; opening ends
// after 0.1 + 0.5 = 0.6 seconds.
constexpr double kOpenDelay = 0.1;

// popUps shares ownership, which keeps the raw addresses used as map keys valid. Whatever takes a
// pop-up out of the list must also drop its entries in both maps, or a later object at the same
// address would inherit them.
struct State {
  engine::Stage* stage = nullptr;
  engine::Container* root = nullptr;
  std::vector<engine::DisplayObjectPtr> popUps;
  std::map<const engine::DisplayObject*, core::Subscription> removedListeners;
  std::map<const engine::DisplayObject*, engine::DisplayObjectPtr> overlays;
  AnimPopUpManager::OverlayFactory overlayFactory;
  MessageBoxFactory messageBoxFactory;
  std::shared_ptr<PopUpMessageBox> msgPopup;
  // While set, onPopUpRemoved does nothing, so setRoot and shutdown can walk popUps without the
  // list shrinking under them.
  bool ignoreRemoval = false;
  core::Subscription resizeListener;
};

State& state() {
  static State s;
  return s;
}

engine::Container* parentContainer() {
  State& s = state();
  return s.root ? s.root : s.stage;
}

// Null without a stage; closing then finishes at once instead of animating.
engine::Juggler* juggler() {
  return state().stage ? &state().stage->juggler() : nullptr;
}

void stopTweens(engine::DisplayObject* object) {
  if (auto* j = juggler(); j && object) j->removeTweens(object);
}

void resizeOverlays() {
  State& s = state();
  if (!s.stage) return;
  for (auto& [popUp, overlay] : s.overlays) {
    overlay->setWidth(s.stage->stageWidth());
    overlay->setHeight(s.stage->stageHeight());
  }
}

// Switching on twice keeps the one subscription. Both directions need the stage pointer still set.
void watchStage(bool on) {
  State& s = state();
  if (!s.stage) return;
  if (on && !s.resizeListener.active()) {
    s.resizeListener =
        core::Subscription(*s.stage, engine::events::kResize, [](core::Event&) { resizeOverlays(); });
  } else if (!on) {
    s.resizeListener.reset();
  }
}

// An open pop-up left the stage, for whatever reason: it is no longer a pop-up.
void onPopUpRemoved(engine::DisplayObject* popUp) {
  State& s = state();
  if (s.ignoreRemoval) return;
  auto it =
      std::find_if(s.popUps.begin(), s.popUps.end(), [popUp](const auto& p) { return p.get() == popUp; });
  if (it == s.popUps.end()) return;
  engine::DisplayObjectPtr keep = *it;  // the caller may hold the only other reference
  s.removedListeners.erase(popUp);
  s.popUps.erase(it);

  if (auto o = s.overlays.find(popUp); o != s.overlays.end()) {
    engine::DisplayObjectPtr overlay = o->second;
    s.overlays.erase(o);
    // The lambda holds the overlay, which has just left the map, alive until it runs.
    auto finish = [overlay] {
      stopTweens(overlay.get());
      // removePopUp's own finish step may already have removed or disposed the overlay by the time
      // this runs, hence both checks. An overlay is disposed here even when its pop-up is kept.
      if (overlay->parent()) overlay->removeFromParent(false);
      if (!overlay->isDisposed()) overlay->dispose();
    };
    // The overlay goes at the next frame tick, so a closing animation's last step has run.
    if (auto* j = juggler())
      j->delayCall(0, finish);
    else
      finish();
  }
  if (s.popUps.empty()) watchStage(false);
}

// A pop-up still listed while it closes, taken back before it opens again.
void forgetClosing(engine::DisplayObject* popUp) {
  State& s = state();
  // Also drops the slide-out's completion step, which would otherwise take the reopened pop-up off
  // the stage.
  stopTweens(popUp);
  s.removedListeners.erase(popUp);
  if (auto o = s.overlays.find(popUp); o != s.overlays.end()) {
    engine::DisplayObjectPtr overlay = o->second;
    s.overlays.erase(o);
    stopTweens(overlay.get());
    if (overlay->parent()) overlay->removeFromParent(false);
    if (!overlay->isDisposed()) overlay->dispose();
  }
  s.popUps.erase(
      std::remove_if(s.popUps.begin(), s.popUps.end(), [popUp](const auto& p) { return p.get() == popUp; }),
      s.popUps.end());
  if (s.popUps.empty()) watchStage(false);
}

}  // namespace

// The stage is not owned and must outlive the link, which lasts until shutdown() or another call
// here.
void AnimPopUpManager::attachStage(engine::Stage* stage) {
  state().stage = stage;
}

// The size is provisional, as addPopUp stretches the quad to the stage, and the overlay starts
// invisible because addPopUp fades it in to kOverlayAlpha.
engine::DisplayObjectPtr AnimPopUpManager::defaultOverlayFactory() {
  auto quad = engine::make<engine::Quad>(100.0f, 100.0f, 0x000000);
  quad->setAlpha(0);
  return quad;
}

void AnimPopUpManager::addPopUp(const engine::DisplayObjectPtr& popUp, bool isModal, bool isCentered,
                                bool animate, OverlayFactory customOverlayFactory) {
  State& s = state();
  engine::Container* parent = parentContainer();
  if (!popUp || !parent) return;
  // Reopened while it slides out: cancel the slide-out (and its removal at the end), take back its old
  // overlay, and keep one entry.
  if (isPopUp(popUp.get())) forgetClosing(popUp.get());

  if (isModal) {
    // The call's own factory wins, then the one set for all pop-ups, then the plain black quad.
    OverlayFactory factory = customOverlayFactory ? customOverlayFactory
                             : s.overlayFactory   ? s.overlayFactory
                                                  : OverlayFactory(&AnimPopUpManager::defaultOverlayFactory);
    engine::DisplayObjectPtr overlay = factory();
    if (s.stage) {
      overlay->setWidth(s.stage->stageWidth());
      overlay->setHeight(s.stage->stageHeight());
    }
    parent->addChild(overlay);
    s.overlays[popUp.get()] = overlay;
    if (auto* j = juggler()) {
      engine::DisplayObject* raw = overlay.get();
      j->tween(overlay, TRANSITION_TIME, engine::Ease::EaseOut)
          .setDelay(kOpenDelay)
          .fadeTo(kOverlayAlpha)
          .onComplete([raw] { stopTweens(raw); });
    }
  }

  // A screen reader reads a pop-up as a dialog over the screen.
  if (popUp->semanticRole() == engine::SemanticRole::None)
    popUp->setSemanticRole(engine::SemanticRole::Dialog);
  s.popUps.push_back(popUp);
  parent->addChild(popUp);
  engine::DisplayObject* raw = popUp.get();
  // Subscribed after addChild, so a removal event raised while the pop-up moves over from an
  // earlier parent does not count as closing.
  s.removedListeners[raw] = core::Subscription(*popUp, engine::events::kRemovedFromStage,
                                               [raw](core::Event&) { onPopUpRemoved(raw); });
  if (s.popUps.size() == 1) watchStage(true);

  if (isCentered) centerPopUp(*popUp);
  if (animate) {
    popUp->setAlpha(0);
    // Taken before the pop-up is moved off the stage. On a stage 960 high, a centred pop-up 400
    // high slides from -300 to (960 - 400) / 2 = 280; one that is not centred ends at 0, whatever
    // its y was before.
    const float targetY = isCentered ? popUp->y() : 0.0f;
    popUp->setY(kOffstageY);
    if (auto* j = juggler()) {
      j->tween(popUp, TRANSITION_TIME, engine::Ease::EaseOut)
          .setDelay(kOpenDelay)
          .animate(engine::TweenProperty::Y, targetY)
          .fadeTo(1)
          .onComplete([raw] { stopTweens(raw); });
    }
  }
}

void AnimPopUpManager::removePopUp(const engine::DisplayObjectPtr& popUp, bool dispose, bool animate) {
  removePopUp(popUp.get(), dispose, animate);
}

// With animation the pop-up stays listed until the slide-out ends, so a second call in that time
// does not throw but starts the closing again with the new dispose setting.
void AnimPopUpManager::removePopUp(engine::DisplayObject* popUp, bool dispose, bool animate) {
  State& s = state();
  auto it =
      std::find_if(s.popUps.begin(), s.popUps.end(), [popUp](const auto& p) { return p.get() == popUp; });
  if (it == s.popUps.end()) throw std::invalid_argument("Display object is not a pop-up.");
  // Holds the pop-up through finish, where the removal event erases its list entry.
  engine::DisplayObjectPtr keep = *it;

  engine::DisplayObjectPtr overlay;
  if (auto o = s.overlays.find(popUp); o != s.overlays.end()) {
    overlay = o->second;
    stopTweens(overlay.get());
    if (auto* j = juggler()) j->tween(overlay, TRANSITION_TIME, engine::Ease::EaseOut).fadeTo(0);
  }
  // Ends a slide-in still running, which would pull y and alpha the other way.
  stopTweens(popUp);

  auto finish = [keep, overlay, dispose] {
    // When not animated, this cancels the overlay fade started a moment ago.
    if (overlay) stopTweens(overlay.get());
    // Raises the event that runs onPopUpRemoved; the list entry goes there, not here.
    keep->removeFromParent(dispose);
    if (overlay && overlay->parent()) overlay->removeFromParent(dispose);
  };
  engine::Juggler* j = juggler();
  if (animate && j) {
    j->tween(keep, TRANSITION_TIME, engine::Ease::EaseOut)
        .animate(engine::TweenProperty::Y, kOffstageY)
        .fadeTo(0)
        .onComplete(finish);
  } else {
    finish();
  }
  if (s.msgPopup && s.msgPopup.get() == popUp) s.msgPopup.reset();
}

void AnimPopUpManager::removeAllPopUp(bool dispose, bool animate) {
  // A copy, because closing without animation erases from the list during the loop. Each one is
  // checked again, as closing one may take another with it and removePopUp throws for an unlisted
  // object.
  std::vector<engine::DisplayObjectPtr> open = state().popUps;
  for (const auto& popUp : open)
    if (isPopUp(popUp.get())) removePopUp(popUp, dispose, animate);
}

// A pop-up already sliding out to be kept is still listed, so its closing starts again, this time
// with disposal.
void AnimPopUpManager::disposePopUp(const engine::DisplayObjectPtr& popUp, bool animate) {
  if (!popUp) return;
  if (isPopUp(popUp.get()))
    removePopUp(popUp, true, animate);
  else if (!popUp->isDisposed())
    popUp->dispose();
}

std::shared_ptr<PopUpMessageBox> AnimPopUpManager::ShowMessageBox(const std::string& message,
                                                                  std::function<void()> onOK,
                                                                  std::function<void()> onCancel) {
  State& s = state();
  // The old box may have left the stage by other means, which does not clear msgPopup, so it is
  // closed only if still listed.
  if (s.msgPopup) {
    std::shared_ptr<PopUpMessageBox> old = s.msgPopup;
    s.msgPopup.reset();
    if (isPopUp(old.get())) removePopUp(old, true, true);
  }
  if (!s.messageBoxFactory) {
    core::debugLog("AnimPopUpManager: no message box factory; \"" + message + "\" not shown");
    return nullptr;
  }
  std::shared_ptr<PopUpMessageBox> box = s.messageBoxFactory(message, std::move(onOK), std::move(onCancel));
  box->setText(message);
  s.msgPopup = box;
  // The box appears in place at once; only its overlay fades in.
  addPopUp(box, true, true, false);
  return box;
}

void AnimPopUpManager::HideMessageBox() {
  State& s = state();
  if (!s.msgPopup) return;
  std::shared_ptr<PopUpMessageBox> box = s.msgPopup;
  s.msgPopup.reset();
  if (isPopUp(box.get())) removePopUp(box, true, false);
}

// True for a pop-up that is sliding out as well.
bool AnimPopUpManager::isPopUp(const engine::DisplayObject* popUp) {
  const auto& list = state().popUps;
  return std::any_of(list.begin(), list.end(), [popUp](const auto& p) { return p.get() == popUp; });
}

bool AnimPopUpManager::isTopLevelPopUp(const engine::DisplayObject* popUp) {
  const auto& list = state().popUps;
  return !list.empty() && list.back().get() == popUp;
}

// Needs a stage; with only a root set, the position is left alone. On a stage 640 wide, a pop-up
// 400 wide gets x = 120.
void AnimPopUpManager::centerPopUp(engine::DisplayObject& popUp) {
  State& s = state();
  if (!s.stage) return;
  // Controls lay themselves out when asked for their size.
  popUp.setX((s.stage->stageWidth() - popUp.width()) / 2);
  popUp.setY((s.stage->stageHeight() - popUp.height()) / 2);
}

engine::Container* AnimPopUpManager::root() {
  return state().root;
}

// Moves the open pop-ups to the new parent without closing them; null moves them back to the
// stage. If there is no stage either, they stay listed but off the display until a later call
// provides a parent.
void AnimPopUpManager::setRoot(engine::Container* newRoot) {
  State& s = state();
  if (newRoot == s.root) return;
  const bool wasIgnoring = s.ignoreRemoval;
  s.ignoreRemoval = true;
  for (const auto& popUp : s.popUps) {
    if (auto o = s.overlays.find(popUp.get()); o != s.overlays.end()) o->second->removeFromParent(false);
    popUp->removeFromParent(false);
  }
  s.ignoreRemoval = wasIgnoring;
  s.root = newRoot;
  engine::Container* parent = parentContainer();
  if (!parent) return;
  // Oldest first, each overlay just before its pop-up, which restores the stacking order.
  for (const auto& popUp : s.popUps) {
    if (auto o = s.overlays.find(popUp.get()); o != s.overlays.end()) parent->addChild(o->second);
    parent->addChild(popUp);
  }
}

const AnimPopUpManager::OverlayFactory& AnimPopUpManager::overlayFactory() {
  return state().overlayFactory;
}
void AnimPopUpManager::setOverlayFactory(OverlayFactory factory) {
  state().overlayFactory = std::move(factory);
}
// This is the live list: copy it before a loop that closes pop-ups.
const std::vector<engine::DisplayObjectPtr>& AnimPopUpManager::popUps() {
  return state().popUps;
}

// Null for a pop-up that is not modal or has already gone.
engine::DisplayObject* AnimPopUpManager::overlayOf(const engine::DisplayObject* popUp) {
  auto& overlays = state().overlays;
  auto it = overlays.find(popUp);
  return it == overlays.end() ? nullptr : it->second.get();
}

void AnimPopUpManager::setMessageBoxFactory(MessageBoxFactory factory) {
  state().messageBoxFactory = std::move(factory);
}

// Not an owning pointer: it is null once the box starts to close, so do not store it.
PopUpMessageBox* AnimPopUpManager::msg_popup() {
  return state().msgPopup.get();
}

void AnimPopUpManager::shutdown() {
  State& s = state();
  s.ignoreRemoval = true;
  for (const auto& popUp : s.popUps) {
    s.removedListeners.erase(popUp.get());
    popUp->removeFromParent(true);
  }
  for (auto& [p, overlay] : s.overlays) overlay->removeFromParent(true);
  // Must come before the state is replaced, as watchStage returns early once the stage pointer is
  // null.
  watchStage(false);
  MessageBoxFactory factory = std::move(s.messageBoxFactory);  // a setting of the run, not a pop-up
  // Also clears ignoreRemoval, the root and the overlay factory, so a later run must call
  // attachStage again.
  s = State{};
  s.messageBoxFactory = std::move(factory);
}
