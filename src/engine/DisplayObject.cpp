/*
 * Keeps a tree of display objects: each node stores position, pivot, scale, rotation and alpha,
 * and derives its matrix from them on demand. Containers own their children through shared
 * pointers, while a child only points back at its parent, so attaching and detaching must change
 * both sides together. Coordinates travel up the parent chain by multiplying matrices and come
 * down again through inverses; bounds, sizes and hit tests rest on this. Adding and removing run
 * listeners that may change the tree, so positions and parents are looked up again after events.
 * Disposal cancels tweens through the stage, which is reachable only while the parent chain is
 * intact.
 */
#include "engine/DisplayObject.h"

#include "engine/Painter.h"
#include "engine/Stage.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace engine {

// [SECTION] Touch helpers (Events.h)

Point Touch::locationIn(const DisplayObject& space) const {
  return space.globalToLocal(location());
}

namespace {
// A token that was never set (a touch made by hand, in a test) does not count as expired.
bool gone(const std::weak_ptr<void>& token) {
  const std::weak_ptr<void> unset;
  // An unset weak_ptr is equivalent in owner order to any other empty one, so both comparisons are
  // false. A token that was set keeps its owner identity even after expiry, which tells the two
  // cases apart.
  const bool everSet = token.owner_before(unset) || unset.owner_before(token);
  return everSet && token.expired();
}
}  // namespace

// Returns the first touch whose target is the given object or one of its descendants, found by
// walking up from the touch's target. The expiry check has to come before that walk, which
// dereferences the target. The result points into touches_.
const Touch* TouchEvent::getTouch(const DisplayObject& target, std::optional<TouchPhase> phase) const {
  for (const Touch& t : touches_) {
    if (!t.target || gone(t.targetAlive)) continue;
    if (phase && t.phase != *phase) continue;
    for (const DisplayObject* o = t.target; o; o = o->parent()) {
      if (o == &target) return &t;
    }
  }
  return nullptr;
}

// [SECTION] DisplayObject

namespace {
bool finite(float v) {
  return std::isfinite(v);
}

void broadcast(const DisplayObjectPtr& root, const char* type) {
  // Collect first: listeners may change the tree.
  std::vector<DisplayObjectPtr> all;
  all.push_back(root);
  // Walks by index because push_back may reallocate the list while it grows. The shared pointers
  // keep each object alive until its turn, even if an earlier listener drops it from the tree.
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (auto* c = dynamic_cast<Container*>(all[i].get())) {
      for (const auto& child : c->children()) all.push_back(child);
    }
  }
  for (const auto& o : all) {
    if (!o->isDisposed()) o->dispatchEventWith(type, false);
  }
}
}  // namespace

DisplayObject::DisplayObject() = default;
DisplayObject::~DisplayObject() = default;

void DisplayObject::setX(float v) {
  // NaN and infinity are ignored and the old value stays, so they can't spread through the
  // matrices of the whole subtree. The other setters for position, pivot and scale do the same.
  if (finite(v)) x_ = v;
}
void DisplayObject::setY(float v) {
  if (finite(v)) y_ = v;
}
void DisplayObject::setPosition(float x, float y) {
  setX(x);
  setY(y);
}
void DisplayObject::setPivotX(float v) {
  if (finite(v)) pivotX_ = v;
}
void DisplayObject::setPivotY(float v) {
  if (finite(v)) pivotY_ = v;
}
void DisplayObject::setPivot(float x, float y) {
  setPivotX(x);
  setPivotY(y);
}
// Measures in the object's own space, so scale and rotation play no part: bounds at (10, 0) of 100
// x 40 give the pivot (60, 20). x and y stay as they are, so a changed pivot shifts the object
// within its parent.
void DisplayObject::alignPivotToCenter() {
  const Rect b = bounds(this);
  setPivot(b.x + b.width / 2, b.y + b.height / 2);
}
void DisplayObject::setScaleX(float v) {
  if (finite(v)) scaleX_ = v;
}
void DisplayObject::setScaleY(float v) {
  if (finite(v)) scaleY_ = v;
}
void DisplayObject::setScale(float v) {
  setScaleX(v);
  setScaleY(v);
}
void DisplayObject::setRotation(float radians) {
  if (!finite(radians)) return;
  constexpr float pi = std::numbers::pi_v<float>;
  // fmod keeps the sign and leaves a value between -2 pi and 2 pi, so one correction is enough to
  // reach the range above -pi up to pi. For example, 3 pi / 2 becomes -pi / 2.
  radians = std::fmod(radians, 2 * pi);
  if (radians <= -pi) radians += 2 * pi;
  if (radians > pi) radians -= 2 * pi;
  rotation_ = radians;
}
void DisplayObject::setAlpha(float v) {
  // Tested apart from the clamp, which would let NaN through; infinities simply end at 0 or 1.
  if (std::isnan(v)) return;
  alpha_ = std::clamp(v, 0.0f, 1.0f);
}

// Measured in the parent's space, so the object's own scale and rotation count. Without a parent
// this is the global space.
float DisplayObject::width() const {
  return bounds(parent_).width;
}
float DisplayObject::height() const {
  return bounds(parent_).height;
}

void DisplayObject::setWidth(float w) {
  if (!finite(w)) return;
  // A zero scale measures as zero width and gives no ratio to work from, so it is reset first. For
  // an unrotated object at scale 2 that measures 200, asking for 50 gives 2 * 50 / 200 = 0.5.
  if (scaleX_ == 0) scaleX_ = 1;
  const float actual = width();
  if (actual != 0) setScaleX(scaleX_ * w / actual);
}

void DisplayObject::setHeight(float h) {
  if (!finite(h)) return;
  if (scaleY_ == 0) scaleY_ = 1;
  const float actual = height();
  if (actual != 0) setScaleY(scaleY_ * h / actual);
}

// Climbs to the top of the parent chain; null when that top is not a Stage, as in a detached
// subtree.
Stage* DisplayObject::stage() const {
  const DisplayObject* o = this;
  while (o->parent_) o = o->parent_;
  return dynamic_cast<Stage*>(const_cast<DisplayObject*>(o));
}

Matrix DisplayObject::transformationMatrix() const {
  Matrix m;
  if (rotation_ == 0) {
    m.a = scaleX_;
    m.d = scaleY_;
  } else {
    const float cs = std::cos(rotation_), sn = std::sin(rotation_);
    m.a = scaleX_ * cs;
    m.b = scaleX_ * sn;
    m.c = -scaleY_ * sn;
    m.d = scaleY_ * cs;
  }
  // Chosen so that the pivot lands exactly on (x_, y_) after scaling and rotating. With x 100,
  // pivot 10 and scale 2, tx is 80, and the pivot maps to 10 * 2 + 80 = 100.
  m.tx = x_ - pivotX_ * m.a - pivotY_ * m.c;
  m.ty = y_ - pivotX_ * m.b - pivotY_ * m.d;
  return m;
}

Matrix DisplayObject::transformationMatrixTo(const DisplayObject* targetSpace) const {
  if (targetSpace == this) return {};
  Matrix m = transformationMatrix();
  const DisplayObject* p = parent_;
  while (p && p != targetSpace) {
    m = m.then(p->transformationMatrix());
    p = p->parent_;
  }
  if (p == targetSpace) return m;  // an ancestor, or the global space (nullptr)
  // The climb ran past the root without meeting the target, so m now leads to global space; the
  // target's inverse leads down from there. targetSpace can't be null here, as that case returned
  // above.
  return m.then(targetSpace->transformationMatrixTo(nullptr).inverted());
}

Point DisplayObject::localToGlobal(Point p) const {
  return transformationMatrixTo(nullptr).transform(p);
}
Point DisplayObject::globalToLocal(Point p) const {
  return transformationMatrixTo(nullptr).inverted().transform(p);
}

DisplayObject* DisplayObject::hitTest(Point local) {
  if (!visible_ || !touchable_) return nullptr;
  return bounds(this).contains(local) ? this : nullptr;
}

void DisplayObject::removeFromParent(bool dispose) {
  if (parent_) {
    parent_->removeChild(this, dispose);
  } else if (dispose) {
    this->dispose();
  }
}

void DisplayObject::dispose() {
  if (disposed_) return;
  // Set before anything else, so a repeated or nested call returns at once.
  disposed_ = true;
  if (Stage* s = stage()) s->juggler().removeTweens(this);
  removeAllEventListeners();
}

core::EventDispatcher* DisplayObject::bubbleParent() const {
  return parent_;
}

void DisplayObject::setParent(Container* parent) {
  parent_ = parent;
}

// [SECTION] Container

Container::Container() = default;

Container::~Container() {
  for (auto& c : children_) c->parent_ = nullptr;
}

DisplayObject* Container::addChild(DisplayObjectPtr child) {
  return addChildAt(std::move(child), numChildren());
}

// Refuses null, itself and its own ancestors. A child already here is only reordered, with no
// events; one from elsewhere is first removed from its old parent, which runs that parent's
// removal listeners.
DisplayObject* Container::addChildAt(DisplayObjectPtr child, int index) {
  if (!child || child.get() == this) return nullptr;
  if (auto* c = dynamic_cast<Container*>(child.get()); c && c->contains(this)) return nullptr;  // a cycle
  if (child->parent_ == this) {
    setChildIndex(child.get(), index);
    return child.get();
  }
  if (child->parent_) child->parent_->removeChild(child.get(), false);
  if (child->parent_) return nullptr;  // a listener put it elsewhere again
  // Clamped only now, because listeners run by the removal may have changed the number of
  // children.
  index = std::clamp(index, 0, numChildren());
  children_.insert(children_.begin() + index, child);
  child->setParent(this);
  Stage* s = stage();
  if (s) child->onStageChanged(s);
  child->dispatchEventWith(events::kAdded, true);
  // The stage is checked again because a listener of the previous event may have moved or removed
  // the child.
  if (s && child->stage() == s) broadcast(child, events::kAddedToStage);
  return child.get();
}

DisplayObjectPtr Container::removeChild(DisplayObject* child, bool dispose) {
  const int i = getChildIndex(child);
  if (i < 0) return nullptr;
  return removeChildAt(i, dispose);
}

// Sends the removal events while the child is still attached, so listeners can still reach its
// parent and stage. The local shared pointer keeps the child alive after the erase.
DisplayObjectPtr Container::removeChildAt(int index, bool dispose) {
  if (index < 0 || index >= numChildren()) return nullptr;
  DisplayObjectPtr child = children_[static_cast<std::size_t>(index)];
  child->dispatchEventWith(events::kRemoved, true);
  Stage* s = stage();
  if (s) broadcast(child, events::kRemovedFromStage);
  // Listeners may have moved it already.
  const int now = getChildIndex(child.get());
  if (now >= 0) {
    // Must happen before the parent is cleared: the dispose() below finds no stage afterwards.
    if (dispose && s) s->juggler().removeTweens(child.get());
    children_.erase(children_.begin() + now);
    child->setParent(nullptr);
    if (s) child->onStageChanged(nullptr);
  }
  if (dispose) child->dispose();
  return child;
}

void Container::removeChildren(bool dispose) {
  while (!children_.empty()) {
    const std::size_t before = children_.size();
    removeChildAt(numChildren() - 1, dispose);
    if (children_.size() >= before) break;  // a listener keeps adding
  }
}

DisplayObject* Container::getChildAt(int index) const {
  if (index < 0 || index >= numChildren()) return nullptr;
  return children_[static_cast<std::size_t>(index)].get();
}

DisplayObjectPtr Container::childPtr(const DisplayObject* child) const {
  for (const auto& c : children_) {
    if (c.get() == child) return c;
  }
  return nullptr;
}

int Container::getChildIndex(const DisplayObject* child) const {
  for (std::size_t i = 0; i < children_.size(); ++i) {
    if (children_[i].get() == child) return static_cast<int>(i);
  }
  return -1;
}

// The index counts positions after the child is taken out: moving A to 2 in A, B, C leaves B, C,
// then gives B, C, A.
void Container::setChildIndex(DisplayObject* child, int index) {
  const int old = getChildIndex(child);
  if (old < 0) return;
  DisplayObjectPtr keep = children_[static_cast<std::size_t>(old)];
  children_.erase(children_.begin() + old);
  index = std::clamp(index, 0, numChildren());
  children_.insert(children_.begin() + index, std::move(keep));
}

bool Container::contains(const DisplayObject* object) const {
  for (const DisplayObject* o = object; o; o = o->parent()) {
    if (o == this) return true;
  }
  return false;
}

// An empty container yields a zero-sized rectangle at its origin in the target space. Otherwise
// the first child seeds the edges, so (0, 0) isn't drawn in by mistake. Invisible children count,
// and the clip rectangle is not applied.
Rect Container::bounds(const DisplayObject* targetSpace) const {
  if (children_.empty()) {
    const Point p = transformationMatrixTo(targetSpace).transform({0, 0});
    return {p.x, p.y, 0, 0};
  }
  float l = 0, t = 0, r = 0, b = 0;
  bool any = false;
  for (const auto& c : children_) {
    const Rect cb = c->bounds(targetSpace);
    if (!any) {
      l = cb.x, t = cb.y, r = cb.right(), b = cb.bottom();
      any = true;
    } else {
      l = std::min(l, cb.x);
      t = std::min(t, cb.y);
      r = std::max(r, cb.right());
      b = std::max(b, cb.bottom());
    }
  }
  return {l, t, r - l, b - t};
}

DisplayObject* Container::hitTest(Point local) {
  if (!visible() || !touchable()) return nullptr;
  if (clipRect_ && !clipRect_->contains(local)) return nullptr;
  // Goes backwards because later children are drawn on top. Each child gets the point in its own
  // space; the container itself is not returned as a hit.
  for (int i = numChildren() - 1; i >= 0; --i) {
    DisplayObject* c = children_[static_cast<std::size_t>(i)].get();
    if (!c->visible() || !c->touchable()) continue;
    const Point p = c->transformationMatrix().inverted().transform(local);
    if (DisplayObject* hit = c->hitTest(p)) return hit;
  }
  return nullptr;
}

void Container::dispose() {
  if (isDisposed()) return;
  // Children first, while they still find the stage (their tweens are cancelled there).
  const std::vector<DisplayObjectPtr> children = children_;
  for (const auto& c : children) c->dispose();
  // Clears the back pointers before the list is dropped, since children held elsewhere outlive it.
  for (const auto& c : children_) c->setParent(nullptr);
  children_.clear();
  DisplayObject::dispose();
}

void Container::render(Painter& painter) {
  if (clipRect_) {
    painter.pushClip(*clipRect_);
    // The clip is popped on this early way out too, keeping pushes and pops paired.
    if (painter.clippedAway()) {
      painter.popClip();
      return;
    }
  }
  for (std::size_t i = 0; i < children_.size(); ++i) {
    DisplayObject* c = children_[i].get();
    if (!c->visible() || c->alpha() <= 0 || c->scaleX() == 0 || c->scaleY() == 0) continue;
    painter.pushState(c->transformationMatrix(), c->alpha(), c->blendMode());
    c->render(painter);
    painter.popState();
  }
  if (clipRect_) painter.popClip();
}

void Container::onStageChanged(Stage* stage) {
  for (std::size_t i = 0; i < children_.size(); ++i) children_[i]->onStageChanged(stage);
}

}  // namespace engine
