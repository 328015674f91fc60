#pragma once
// Screen transitions. A transition is told where it stands (a ratio from 0 to 1, already eased) and moves
// the two screens accordingly; the navigator runs the clock.

#include "engine/DisplayObject.h"
#include "engine/Tween.h"

namespace toolkit {

class Transition {
 public:
  virtual ~Transition() = default;
  virtual double duration() const = 0;
  virtual engine::Ease ease() const { return engine::Ease::Linear; }
  // Places both screens at ratio 0..1 (eased); size is the navigator's. oldScreen may be null.
  virtual void update(engine::DisplayObject* oldScreen, engine::DisplayObject* newScreen, float ratio,
                      float width, float height) = 0;
  // Leaves the new screen in its resting place.
  virtual void finish(engine::DisplayObject* newScreen) = 0;
};

// The old screen fades out while the new one slides in from the side.
class FadeSlideTransition : public Transition {
 public:
  enum class From { Right, Left };

  explicit FadeSlideTransition(double duration = 0.3, engine::Ease ease = engine::Ease::EaseOut,
                               From from = From::Right);

  double duration() const override { return duration_; }
  engine::Ease ease() const override { return ease_; }
  From from() const { return from_; }
  void setFrom(From from) { from_ = from; }

  void update(engine::DisplayObject* oldScreen, engine::DisplayObject* newScreen, float ratio, float width,
              float height) override;
  void finish(engine::DisplayObject* newScreen) override;

 private:
  double duration_;
  engine::Ease ease_;
  From from_;
};

}  // namespace toolkit
