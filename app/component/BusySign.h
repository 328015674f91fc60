#pragma once
// The app's sign that something is on its way: a ring of gold and violet beads of the night palette that
// chase round on the stage's clock (frame time), beside an optional Thai line. It only shows; the owner
// adds it while it waits and removes it when the answer or the failure comes.

#include "engine/DisplayObject.h"
#include "engine/Image.h"
#include "engine/TextField.h"

#include <memory>
#include <string>
#include <vector>

class BusySign : public engine::Container {
 public:
  static constexpr float kRingSize = 60;
  static constexpr int kBeads = 8;
  // One turn of the chase, in seconds.
  static constexpr double kTurnTime = 1.2;

  // width: the whole sign's (the ring centred above the text when there is one).
  explicit BusySign(const std::string& text = "", float width = kRingSize);
  ~BusySign() override;

  // The bead that leads, 0 to kBeads - 1: moves on with the frames.
  int leadBead() const { return lead_; }

  std::string className() const override { return "BusySign"; }
  void dispose() override;

 private:
  void advance(double seconds);

  std::vector<std::shared_ptr<engine::Quad>> beads_;
  std::shared_ptr<engine::TextField> text_;
  double phase_ = 0;
  int lead_ = 0;
  core::Subscription frameListener_;
};
