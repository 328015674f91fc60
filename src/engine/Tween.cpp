/*
 * Changes values over time. The easing functions turn linear progress into a curve, and a Tween
 * uses that curve to move each of its properties from a start value, read when its delay has
 * passed, to an end value. A Juggler owns tweens, delayed calls and other animated objects and
 * passes elapsed time to them. Callbacks may add or remove objects in the middle of a step, so
 * removal only empties a slot, and the list is compacted once the outermost step has ended.
 */
#include "engine/Tween.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace engine {

// [SECTION] Easing

namespace {
float easeIn(float r) {
  return r * r * r;
}
float easeOut(float r) {
  // The ease-in curve turned round: at 0.5 the cube of -0.5 plus 1 gives 0.875, where easeIn gives
  // 0.125.
  const float inv = r - 1;
  return inv * inv * inv + 1;
}
constexpr float kBack = 1.70158f;
float easeInBack(float r) {
  // Drops below zero before rising: at 0.5 the result is about -0.088, so a property first moves
  // away from its end value.
  return r * r * ((kBack + 1) * r - kBack);
}
float easeOutBack(float r) {
  const float inv = r - 1;
  // Mirrors easeInBack and so overshoots: at 0.5 the result is about 1.088. Setters must cope with
  // values past the end value.
  return inv * inv * ((kBack + 1) * inv + kBack) + 1;
}
float easeOutBounce(float r) {
  // Four parabolas that meet at 1. Since s is p squared, the first reaches 1 exactly at r = 1 / p;
  // the offsets 0.75, 0.9375 and 0.984375 make the later ones meet there too. Changing one
  // constant alone opens a jump.
  constexpr float s = 7.5625f, p = 2.75f;
  if (r < 1 / p) return s * r * r;
  if (r < 2 / p) {
    r -= 1.5f / p;
    return s * r * r + 0.75f;
  }
  if (r < 2.5f / p) {
    r -= 2.25f / p;
    return s * r * r + 0.9375f;
  }
  r -= 2.625f / p;
  return s * r * r + 0.984375f;
}
template <typename In, typename Out>
float combine(float r, In in, Out out) {
  // Each half runs a whole curve at double speed and half height. For EaseInOut at 0.75,
  // easeOut(0.5) is 0.875, which becomes 0.9375.
  return r < 0.5f ? 0.5f * in(r * 2) : 0.5f * out(r * 2 - 1) + 0.5f;
}
}  // namespace

float applyEase(Ease ease, float r) {
  r = std::clamp(r, 0.0f, 1.0f);
  switch (ease) {
    case Ease::Linear:
      return r;
    case Ease::EaseIn:
      return easeIn(r);
    case Ease::EaseOut:
      return easeOut(r);
    case Ease::EaseInOut:
      return combine(r, easeIn, easeOut);
    case Ease::EaseOutIn:
      return combine(r, easeOut, easeIn);
    case Ease::EaseInBack:
      return easeInBack(r);
    case Ease::EaseOutBack:
      return easeOutBack(r);
    case Ease::EaseInOutBack:
      return combine(r, easeInBack, easeOutBack);
    case Ease::EaseOutElastic: {
      // The ends are returned exactly: at 1 the formula would still be about 0.0005 too high, and
      // the property would stop just beside its end value.
      if (r == 0 || r == 1) return r;
      constexpr float p = 0.3f, s = p / 4;
      return std::pow(2.0f, -10 * r) * std::sin((r - s) * (2 * std::numbers::pi_v<float>) / p) + 1;
    }
    case Ease::EaseOutBounce:
      return easeOutBounce(r);
  }
  return r;
}

// [SECTION] Tween

Tween::Tween(const std::shared_ptr<DisplayObject>& target, double time, Ease ease)
    : target_(target),
      rawTarget_(target.get()),
      hasTarget_(target != nullptr),
      totalTime_(std::max(0.0001, std::isfinite(time) ? time : 0.0)),
      ease_(ease) {}

Tween& Tween::animate(TweenProperty property, float endValue) {
  // A tween without a target ignores property animations; it can still run on the getter and
  // setter overload.
  if (!hasTarget_ || !std::isfinite(endValue)) return *this;
  // The closures hold a weak pointer, so a tween does not keep its target alive.
  std::weak_ptr<DisplayObject> w = target_;
  auto get = [w, property]() -> float {
    auto t = w.lock();
    if (!t) return 0;
    switch (property) {
      case TweenProperty::X:
        return t->x();
      case TweenProperty::Y:
        return t->y();
      case TweenProperty::ScaleX:
      // Scale has a single start value and takes it from the horizontal scale.
      case TweenProperty::Scale:
        return t->scaleX();
      case TweenProperty::ScaleY:
        return t->scaleY();
      case TweenProperty::Rotation:
        return t->rotation();
      case TweenProperty::Alpha:
        return t->alpha();
      case TweenProperty::PivotX:
        return t->pivotX();
      case TweenProperty::PivotY:
        return t->pivotY();
      case TweenProperty::Width:
        return t->width();
      case TweenProperty::Height:
        return t->height();
    }
    return 0;
  };
  auto set = [w, property](float v) {
    auto t = w.lock();
    if (!t) return;
    switch (property) {
      case TweenProperty::X:
        t->setX(v);
        break;
      case TweenProperty::Y:
        t->setY(v);
        break;
      case TweenProperty::ScaleX:
        t->setScaleX(v);
        break;
      case TweenProperty::ScaleY:
        t->setScaleY(v);
        break;
      case TweenProperty::Scale:
        t->setScale(v);
        break;
      case TweenProperty::Rotation:
        t->setRotation(v);
        break;
      case TweenProperty::Alpha:
        t->setAlpha(v);
        break;
      case TweenProperty::PivotX:
        t->setPivotX(v);
        break;
      case TweenProperty::PivotY:
        t->setPivotY(v);
        break;
      case TweenProperty::Width:
        t->setWidth(v);
        break;
      case TweenProperty::Height:
        t->setHeight(v);
        break;
    }
  };
  // The start value 0 only fills the place until advanceOnce reads the real one, so the tween
  // picks up whatever value the property has when the delay ends.
  props_.push_back({std::move(get), std::move(set), 0, endValue});
  return *this;
}

Tween& Tween::animate(std::function<float()> get, std::function<void(float)> set, float endValue) {
  // An empty function or a non-finite end value is dropped without an error, and the chain of
  // calls goes on.
  if (get && set && std::isfinite(endValue)) props_.push_back({std::move(get), std::move(set), 0, endValue});
  return *this;
}

Tween& Tween::moveTo(float x, float y) {
  animate(TweenProperty::X, x);
  return animate(TweenProperty::Y, y);
}
Tween& Tween::fadeTo(float alpha) {
  return animate(TweenProperty::Alpha, alpha);
}
Tween& Tween::scaleTo(float scale) {
  return animate(TweenProperty::Scale, scale);
}

Tween& Tween::setDelay(double seconds) {
  if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
  // Until the tween starts, currentTime_ is minus the delay still to run. With a delay of 2 and
  // 0.5 seconds gone it is -1.5; a new delay of 3 makes it -2.5, so the time already waited still
  // counts. A tween that has started keeps its position.
  if (currentCycle_ < 0) currentTime_ = currentTime_ + delay_ - seconds;
  delay_ = seconds;
  return *this;
}

Tween& Tween::setRepeatCount(int count) {
  // 0 means repeat endlessly, and a negative count becomes 0. Otherwise the count is the total
  // number of passes, including the first.
  repeatCount_ = std::max(0, count);
  return *this;
}
Tween& Tween::setReverse(bool reverse) {
  reverse_ = reverse;
  return *this;
}
Tween& Tween::onStart(std::function<void()> fn) {
  onStart_ = std::move(fn);
  return *this;
}
Tween& Tween::onUpdate(std::function<void()> fn) {
  onUpdate_ = std::move(fn);
  return *this;
}
Tween& Tween::onComplete(std::function<void()> fn) {
  onComplete_ = std::move(fn);
  return *this;
}

bool Tween::targetGone() const {
  // A tween made without a target is driven by its own functions and cannot lose one.
  if (!hasTarget_) return false;
  auto t = target_.lock();
  return !t || t->isDisposed();
}

bool Tween::isComplete() const {
  return done_ || targetGone();
}

DisplayObject* Tween::target() const {
  if (!hasTarget_ || target_.expired()) return nullptr;
  // The raw pointer is handed out only while the weak one has not expired. It also serves as an
  // identity to compare with in Juggler.
  return const_cast<DisplayObject*>(rawTarget_);
}

void Tween::advanceTime(double seconds) {
  if (!std::isfinite(seconds)) return;
  // A zero-length endless tween would carry time over for ever; bound the loop.
  for (int guard = 0; seconds > 0 && guard < 10000; ++guard) {
    double carry = 0;
    advanceOnce(seconds, carry);
    // Time left over from a finished pass is spent on the next one; a carry of 0 ends the loop.
    seconds = carry;
  }
}

void Tween::advanceOnce(double seconds, double& carry) {
  carry = 0;
  if (done_) return;
  if (targetGone()) {
    done_ = true;
    return;
  }
  const double previous = currentTime_;
  // During the delay currentTime_ is negative, so the rest includes the wait: 1 second of delay
  // before a 2 second tween gives 3.
  const double rest = totalTime_ - currentTime_;
  // At 0.8 of a 1 second pass, a step of 0.5 leaves 0.3 for the next pass, so repeats do not drift
  // with the frame rate.
  carry = seconds > rest ? seconds - rest : 0;
  currentTime_ += seconds;
  if (currentTime_ <= 0) {  // still in the delay
    carry = 0;
    return;
  }
  if (currentTime_ > totalTime_) currentTime_ = totalTime_;

  // The callbacks below may cancel this tween or dispose its target; every step checks again.
  if (currentCycle_ < 0 && previous <= 0 && currentTime_ > 0) {
    // Set before onStart runs, so a setDelay call from that callback no longer shifts the time.
    currentCycle_ = 0;
    // Read once, on the first pass only. Later passes reuse these values; reading again would make
    // a repeat start from the end value.
    for (Prop& p : props_) p.start = p.get();
    if (onStart_) {
      // Calls a copy, because the callback may replace onStart_ and would otherwise destroy the
      // function that is running.
      auto fn = onStart_;
      fn();
      if (done_ || targetGone()) {
        done_ = true;
        carry = 0;
        return;
      }
    }
  }

  const double ratio = currentTime_ / totalTime_;
  const bool reversed = reverse_ && (currentCycle_ % 2 == 1);
  // Odd passes run backwards when reverse is set. Progress is flipped before easing, so the way
  // back retraces the same curve: 0.25 is eased as 0.75.
  const float eased = applyEase(ease_, static_cast<float>(reversed ? 1.0 - ratio : ratio));
  for (Prop& p : props_) p.set(p.start + (p.end - p.start) * eased);
  if (onUpdate_) {
    auto fn = onUpdate_;
    fn();
    if (done_ || targetGone()) {
      done_ = true;
      carry = 0;
      return;
    }
  }

  if (previous < totalTime_ && currentTime_ >= totalTime_) {
    // With a count of 3, the first two passes end here and lower it to 2 and then 1; the third
    // completes the tween.
    if (repeatCount_ == 0 || repeatCount_ > 1) {
      currentTime_ = 0;
      ++currentCycle_;
      if (repeatCount_ > 1) --repeatCount_;
    } else {
      // Marked done before the callback, which therefore already sees a completed tween.
      done_ = true;
      carry = 0;
      if (onComplete_) {
        auto fn = onComplete_;
        fn();
      }
    }
  }
}

// [SECTION] Juggler

namespace {
// Runs a function once after a delay, then reports itself complete so that the juggler drops it.
class DelayedCall final : public Animatable {
 public:
  DelayedCall(std::uint64_t id, double delay, std::function<void()> fn)
      : id_(id), remaining_(delay), fn_(std::move(fn)) {}
  void advanceTime(double seconds) override {
    if (done_) return;
    remaining_ -= seconds;
    if (remaining_ <= 0) {
      done_ = true;
      // Moved into a local, so whatever the function captured is released as soon as the call is
      // over.
      auto fn = std::move(fn_);
      if (fn) fn();
    }
  }
  bool isComplete() const override { return done_; }
  std::uint64_t id() const { return id_; }

 private:
  std::uint64_t id_;
  double remaining_;
  std::function<void()> fn_;
  bool done_ = false;
};
}  // namespace

Tween& Juggler::tween(const std::shared_ptr<DisplayObject>& target, double time, Ease ease) {
  auto t = std::make_shared<Tween>(target, time, ease);
  objects_.push_back(t);
  // The juggler holds the only lasting owner made here, so the reference is good only until the
  // tween completes or is removed.
  return *t;
}

void Juggler::add(std::shared_ptr<Animatable> object) {
  // Adding the juggler to itself would make advanceTime recurse without end, and a duplicate would
  // be advanced twice per step.
  if (!object || object.get() == this || contains(object.get())) return;
  objects_.push_back(std::move(object));
}

// A tween taken out of its juggler is cancelled: if it is running one of its callbacks right now, it
// stops there.
void Juggler::remove(const Animatable* object) {
  for (auto& o : objects_) {
    if (o.get() != object) continue;
    if (auto* t = dynamic_cast<Tween*>(o.get())) t->done_ = true;
    // Only the slot is emptied, because erasing it would shift the indices of an advanceTime that
    // is still running.
    o.reset();
  }
  compact();
}

void Juggler::removeTweens(const DisplayObject* target) {
  if (!target) return;
  for (auto& o : objects_) {
    // Compares addresses, so it also finds tweens whose target can no longer be locked.
    if (auto* t = dynamic_cast<Tween*>(o.get()); t && t->hasTarget_ && t->rawTarget_ == target) {
      t->done_ = true;
      o.reset();
    }
  }
  compact();
}

bool Juggler::containsTweens(const DisplayObject* target) const {
  if (!target) return false;
  for (const auto& o : objects_) {
    if (auto* t = dynamic_cast<Tween*>(o.get());
        t && t->hasTarget_ && t->rawTarget_ == target && !t->isComplete())
      return true;
  }
  return false;
}

bool Juggler::contains(const Animatable* object) const {
  return std::any_of(objects_.begin(), objects_.end(), [&](const auto& o) { return o.get() == object; });
}

// Counts unfinished objects only, so it can be smaller than the list while a step is running.
std::size_t Juggler::size() const {
  return static_cast<std::size_t>(
      std::count_if(objects_.begin(), objects_.end(), [](const auto& o) { return o && !o->isComplete(); }));
}

void Juggler::purge() {
  for (auto& o : objects_) {
    if (auto* t = dynamic_cast<Tween*>(o.get())) t->done_ = true;
    o.reset();
  }
  compact();
}

std::uint64_t Juggler::delayCall(double seconds, std::function<void()> fn) {
  const std::uint64_t id = nextCallId_++;
  // A zero, negative or non-finite delay fires on the next step, even one of 0 seconds, and not
  // inside this call.
  objects_.push_back(std::make_shared<DelayedCall>(id, std::isfinite(seconds) ? seconds : 0, std::move(fn)));
  return id;
}

void Juggler::removeDelayedCall(std::uint64_t id) {
  for (auto& o : objects_) {
    if (auto* d = dynamic_cast<DelayedCall*>(o.get()); d && d->id() == id) o.reset();
  }
  compact();
}

void Juggler::advanceTime(double seconds) {
  if (!std::isfinite(seconds) || seconds < 0) return;
  elapsed_ += seconds;
  // A callback may advance this juggler again; the depth keeps compact from erasing until the
  // outermost call is done.
  ++depth_;
  // Objects added while advancing start with the next step.
  const std::size_t count = objects_.size();
  // Uses an index rather than an iterator, since a callback that adds an object may reallocate the
  // list.
  for (std::size_t i = 0; i < count && i < objects_.size(); ++i) {
    std::shared_ptr<Animatable> o = objects_[i];  // survives its own removal
    if (!o) continue;
    if (!o->isComplete()) o->advanceTime(seconds);
    // The slot is compared again because a callback may already have emptied it.
    if (o->isComplete() && i < objects_.size() && objects_[i] == o) objects_[i].reset();
  }
  --depth_;
  compact();
}

void Juggler::compact() {
  if (depth_ > 0) return;
  objects_.erase(std::remove(objects_.begin(), objects_.end(), nullptr), objects_.end());
}

}  // namespace engine
