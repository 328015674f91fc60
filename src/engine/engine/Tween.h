#pragma once
// Tweens and jugglers (clocks). A juggler advances what it holds by the time it is given; the stage's
// juggler is advanced by each frame's elapsed time, and an object may own a juggler of its own and advance
// it itself (an independent animation clock). Tweens hold their target weakly: a target that is gone ends
// its tweens silently.

#include "engine/DisplayObject.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace engine {

enum class Ease {
  Linear,
  EaseIn,     // cubic
  EaseOut,    // cubic
  EaseInOut,  // cubic
  EaseOutIn,
  EaseInBack,
  EaseOutBack,
  EaseInOutBack,
  EaseOutElastic,
  EaseOutBounce,
};
float applyEase(Ease ease, float ratio);

enum class TweenProperty { X, Y, ScaleX, ScaleY, Scale, Rotation, Alpha, PivotX, PivotY, Width, Height };

class Animatable {
 public:
  virtual ~Animatable() = default;
  virtual void advanceTime(double seconds) = 0;
  virtual bool isComplete() const = 0;
};

class Tween : public Animatable {
 public:
  // target may be null for a tween of plain values (animate with a getter and a setter).
  Tween(const std::shared_ptr<DisplayObject>& target, double time, Ease ease = Ease::Linear);

  // Each property's start value is read when the tween starts (after its delay).
  Tween& animate(TweenProperty property, float endValue);
  // Any value through a getter and a setter.
  Tween& animate(std::function<float()> get, std::function<void(float)> set, float endValue);
  Tween& moveTo(float x, float y);
  Tween& fadeTo(float alpha);
  Tween& scaleTo(float scale);

  Tween& setDelay(double seconds);
  // 1: once (default); 0: without end.
  Tween& setRepeatCount(int count);
  // With repeats: every other cycle runs backwards (back and forth).
  Tween& setReverse(bool reverse);
  Tween& onStart(std::function<void()> fn);
  Tween& onUpdate(std::function<void()> fn);
  Tween& onComplete(std::function<void()> fn);

  void advanceTime(double seconds) override;
  bool isComplete() const override;
  DisplayObject* target() const;  // nullptr when gone
  double currentTime() const { return currentTime_; }
  double totalTime() const { return totalTime_; }

 private:
  struct Prop {
    std::function<float()> get;
    std::function<void(float)> set;
    float start = 0, end = 0;
  };
  bool targetGone() const;
  void advanceOnce(double seconds, double& carry);

  std::weak_ptr<DisplayObject> target_;
  const DisplayObject* rawTarget_;
  bool hasTarget_;
  double totalTime_, currentTime_ = 0, delay_ = 0;
  Ease ease_;
  int repeatCount_ = 1;
  int currentCycle_ = -1;  // -1 until started
  bool reverse_ = false, done_ = false;
  std::vector<Prop> props_;
  std::function<void()> onStart_, onUpdate_, onComplete_;
  friend class Juggler;
};

using TweenPtr = std::shared_ptr<Tween>;

class Juggler : public Animatable {
 public:
  // Creates a tween, adds it and returns it for configuration.
  Tween& tween(const std::shared_ptr<DisplayObject>& target, double time, Ease ease = Ease::Linear);
  void add(std::shared_ptr<Animatable> object);
  void remove(const Animatable* object);
  // Cancels every tween of target (none of their completion actions run).
  void removeTweens(const DisplayObject* target);
  bool containsTweens(const DisplayObject* target) const;
  bool contains(const Animatable* object) const;
  // Objects held and not yet complete.
  std::size_t size() const;
  void purge();
  // Calls fn once after the delay; returns an id for removeDelayedCall.
  std::uint64_t delayCall(double seconds, std::function<void()> fn);
  void removeDelayedCall(std::uint64_t id);

  // Safe when objects add or remove others (or themselves) while being advanced.
  void advanceTime(double seconds) override;
  bool isComplete() const override { return false; }
  double elapsedTime() const { return elapsed_; }

 private:
  void compact();
  std::vector<std::shared_ptr<Animatable>> objects_;  // null slots are removed after advancing
  double elapsed_ = 0;
  int depth_ = 0;  // > 0 while advancing
  std::uint64_t nextCallId_ = 1;
};

}  // namespace engine
