/*
 * Drives a display tree from outside: time, touches, wheel, keys and text come in here and go out
 * as events or calls on the object concerned. A touch gets its target from a hit test when it
 * begins, and later moves and the end follow that entry by id until it ends, is cancelled or is
 * claimed by another object. Handlers may change the tree, the touches or the focus, so state is
 * updated before dispatch and weak tokens are checked before a stored pointer is used.
 */
#include "engine/Stage.h"

#include <cmath>

namespace engine {

// Held by shared_ptr, so a touch being dispatched outlives its removal from touches_ by a handler.
struct Stage::ActiveTouch {
  Touch touch;
  DisplayObject* target = nullptr;
  std::weak_ptr<void> alive;
  bool claimed = false;
};

Stage::Stage(float width, float height) : width_(width), height_(height) {}

Stage::~Stage() = default;

void Stage::setStageSize(float width, float height) {
  if (width == width_ && height == height_) return;
  width_ = width;
  height_ = height;
  dispatchEventWith(events::kResize);
}

void Stage::advanceTime(double seconds) {
  // A bad step still counts as a frame: the juggler and the listeners run with 0 seconds.
  if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
  time_ += seconds;
  juggler_.advanceTime(seconds);

  // Collect the listeners first: handlers may change the tree.
  std::vector<std::pair<DisplayObject*, std::weak_ptr<void>>> listeners;
  std::vector<DisplayObject*> pending{this};
  while (!pending.empty()) {
    DisplayObject* o = pending.back();
    pending.pop_back();
    if (o->hasEventListener(events::kEnterFrame)) listeners.emplace_back(o, o->aliveToken());
    if (auto* c = dynamic_cast<Container*>(o)) {
      const auto& ch = c->children();
      // Pushed in reverse because the stack pops from the back: children A, B, C are visited as A
      // with its subtree, then B, then C.
      for (auto it = ch.rbegin(); it != ch.rend(); ++it) pending.push_back(it->get());
    }
  }
  for (auto& [o, alive] : listeners) {
    // The token comes first: once it has expired, o dangles and must not be touched.
    if (alive.expired() || o->isDisposed() || o->stage() != this) continue;
    EnterFrameEvent e(seconds);
    o->dispatchEvent(e);
  }
}

// [SECTION] Touches
//
// A touch's target is fixed when it begins and held weakly: a target that dies, is disposed or leaves
// the stage gets nothing more. claimTouch hands the rest of a touch to another object:
//
//   phase     original target      claimer
//   Began     Began                -
//   (claim)   Cancelled            -
//   Moved     -                    Moved
//   Ended     -                    Ended

bool Stage::targetAlive(const ActiveTouch& t) {
  return t.target && !t.alive.expired() && !t.target->isDisposed();
}

// The event lists the changed touch first, then copies of the others as Stationary, without a
// target where theirs is gone. The list is complete before dispatch, so handlers may alter
// touches_.
void Stage::dispatchTouch(int changedId, const Touch& changed, DisplayObject* to) {
  std::vector<Touch> list;
  list.reserve(touches_.size() + 1);
  list.push_back(changed);
  for (const auto& [id, t] : touches_) {
    if (id == changedId) continue;
    Touch other = t->touch;
    other.phase = TouchPhase::Stationary;
    if (!targetAlive(*t)) {
      other.target = nullptr;
      other.targetAlive.reset();
    }
    list.push_back(other);
  }
  TouchEvent e(std::move(list));
  to->dispatchEvent(e);
}

void Stage::touchBegan(int id, float x, float y) {
  // A second begin for an id still down counts as a move, which keeps its target and any claim.
  if (touches_.count(id)) {
    touchMoved(id, x, y);
    return;
  }
  DisplayObject* hit = hitTestStage({x, y});
  if (!hit) hit = this;
  auto t = std::make_shared<ActiveTouch>();
  t->target = hit;
  t->alive = hit->aliveToken();
  t->touch.id = id;
  t->touch.phase = TouchPhase::Began;
  t->touch.globalX = t->touch.previousGlobalX = x;
  t->touch.globalY = t->touch.previousGlobalY = y;
  t->touch.timestamp = time_;
  t->touch.target = hit;
  t->touch.targetAlive = t->alive;
  // Stored before dispatch, so that a Began handler can already claim the touch.
  touches_[id] = t;
  dispatchTouch(id, t->touch, hit);
}

void Stage::touchMoved(int id, float x, float y) {
  auto it = touches_.find(id);
  if (it == touches_.end()) return;
  std::shared_ptr<ActiveTouch> t = it->second;
  t->touch.previousGlobalX = t->touch.globalX;
  t->touch.previousGlobalY = t->touch.globalY;
  t->touch.globalX = x;
  t->touch.globalY = y;
  t->touch.timestamp = time_;
  t->touch.phase = TouchPhase::Moved;
  // The position above is recorded even when nobody can receive the move, so an object that claims
  // the touch later starts from current coordinates.
  if (!targetAlive(*t) || (t->target != this && t->target->stage() != this)) return;
  dispatchTouch(id, t->touch, t->target);
}

void Stage::touchEnded(int id, float x, float y) {
  auto it = touches_.find(id);
  if (it == touches_.end()) return;
  std::shared_ptr<ActiveTouch> t = it->second;
  // Removed before dispatch: an Ended handler no longer finds this touch, and claiming it there
  // does nothing.
  touches_.erase(it);
  t->touch.previousGlobalX = t->touch.globalX;
  t->touch.previousGlobalY = t->touch.globalY;
  t->touch.globalX = x;
  t->touch.globalY = y;
  t->touch.timestamp = time_;
  t->touch.phase = TouchPhase::Ended;
  if (!targetAlive(*t) || (t->target != this && t->target->stage() != this)) return;
  dispatchTouch(id, t->touch, t->target);
}

void Stage::claimTouch(int id, DisplayObject* claimer) {
  auto it = touches_.find(id);
  if (it == touches_.end() || !claimer || it->second->claimed) return;
  std::shared_ptr<ActiveTouch> t = it->second;
  // Only the first claim of a touch counts. The flag and the new target are set before the old
  // target hears of it, so a claim made from its Cancelled handler is ignored.
  t->claimed = true;
  DisplayObject* previous = targetAlive(*t) ? t->target : nullptr;
  t->target = claimer;
  t->alive = claimer->aliveToken();
  t->touch.target = claimer;
  t->touch.targetAlive = t->alive;
  if (previous && previous != claimer && (previous == this || previous->stage() == this)) {
    // A copy, since the stored touch must keep the claimer as its target. A claimer that already
    // was the target gets no Cancelled.
    Touch cancelled = t->touch;
    cancelled.phase = TouchPhase::Cancelled;
    cancelled.target = previous;
    cancelled.targetAlive = previous->aliveToken();
    dispatchTouch(id, cancelled, previous);
  }
}

bool Stage::isTouchClaimed(int id) const {
  auto it = touches_.find(id);
  return it != touches_.end() && it->second->claimed;
}

int Stage::activeTouchCount() const {
  return static_cast<int>(touches_.size());
}

void Stage::cancelTouches() {
  // Taken out first, so handlers see no active touches, and one begun by a handler lands in the
  // fresh map and is not cancelled here.
  auto all = std::move(touches_);
  touches_.clear();
  for (auto& [id, t] : all) {
    t->touch.phase = TouchPhase::Cancelled;
    if (!targetAlive(*t) || (t->target != this && t->target->stage() != this)) continue;
    dispatchTouch(id, t->touch, t->target);
  }
}

DisplayObject* Stage::hitTestStage(Point p) {
  // Right and bottom edges are outside: at width 480, x = 479.5 hits and 480 does not. The negated
  // form also rejects NaN.
  if (!(p.x >= 0 && p.y >= 0 && p.x < width_ && p.y < height_)) return nullptr;
  return Container::hitTest(p);
}

Rect Stage::bounds(const DisplayObject* targetSpace) const {
  const Rect local{0, 0, width_, height_};
  if (targetSpace == this) return local;
  return transformationMatrixTo(targetSpace).transformRect(local);
}

// [SECTION] Keys and focus

TextInputTarget* Stage::focus() const {
  // Only a target that is also a DisplayObject can be seen to have died; the owner of any other
  // target must move the focus away before destroying it.
  if (focus_ && focusIsObject_ && focusAlive_.expired()) return nullptr;
  return focus_;
}

void Stage::wheel(float x, float y, float deltaX, float deltaY) {
  DisplayObject* hit = hitTestStage({x, y});
  if (!hit) return;
  WheelEvent e({x, y}, deltaX, deltaY, time_);
  // Held while it bubbles: a listener may remove the object.
  const auto keep = hit->shared_from_this();
  hit->dispatchEvent(e);
}

void Stage::keyDown(Key key) {
  KeyEvent e(key);
  std::weak_ptr<void> alive = aliveToken();
  dispatchEvent(e);
  // A listener may have destroyed the stage, so the token is tested before any member is read.
  // Stopping propagation keeps the key from the focused input.
  if (alive.expired() || e.isPropagationStopped()) return;
  if (TextInputTarget* f = focus()) f->keyPressed(key);
}

void Stage::textInput(const std::string& utf8) {
  if (utf8.empty()) return;
  if (TextInputTarget* f = focus()) f->insertText(utf8);
}

void Stage::setFocus(TextInputTarget* target) {
  TextInputTarget* old = focus();
  if (target == old) return;
  focus_ = target;
  auto* object = dynamic_cast<DisplayObject*>(target);
  focusIsObject_ = object != nullptr;
  focusAlive_ = object ? object->aliveToken() : std::weak_ptr<void>();
  if (old) old->focusLost();
  // Read again rather than passing target, because focusLost may itself have moved the focus.
  if (focusChanged_) focusChanged_(focus());
}

void Stage::setFocusChangedHandler(std::function<void(TextInputTarget*)> handler) {
  focusChanged_ = std::move(handler);
}

core::Bitmap Stage::renderOffscreen(DisplayObject& object, std::uint32_t background) const {
  // Without a renderer installed the result is a default, empty bitmap.
  return offscreen_ ? offscreen_(object, background) : core::Bitmap{};
}

}  // namespace engine
