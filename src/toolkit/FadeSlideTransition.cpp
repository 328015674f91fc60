/*
 * Fades the old screen out in place while the new one slides in sideways; finish() sets the
 * resting position and full opacity.
 */
#include "toolkit/FadeSlideTransition.h"

#include <algorithm>
#include <cmath>

namespace toolkit {

FadeSlideTransition::FadeSlideTransition(double duration, engine::Ease ease, From from)
    : duration_(std::max(0.0, duration)), ease_(ease), from_(from) {}

void FadeSlideTransition::update(engine::DisplayObject* oldScreen, engine::DisplayObject* newScreen,
                                 float ratio, float width, float /*height*/) {
  ratio = std::clamp(ratio, 0.f, 1.f);
  if (oldScreen) oldScreen->setAlpha(1 - ratio);
  if (newScreen) {
    // With width 320 and ratio 0.25 the new screen stands 240 away, right or left by from_.
    const float offset = std::round(width * (1 - ratio));
    newScreen->setX(from_ == From::Right ? offset : -offset);
  }
}

void FadeSlideTransition::finish(engine::DisplayObject* newScreen) {
  if (newScreen) {
    newScreen->setX(0);
    newScreen->setAlpha(1);
  }
}

}  // namespace toolkit
