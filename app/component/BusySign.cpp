/*
 * Draws a ring of beads and lets a gold lead run round it while frames arrive. The constructor
 * places the beads once; after that advance only recolours them, so the chase is a change of
 * colour and alpha, not of position.
 */
#include "component/BusySign.h"

#include "engine/Events.h"
#include "theme/SoravaHoroTheme.h"

#include <cmath>
#include <numbers>

namespace {
constexpr float kBead = 10;
constexpr std::uint32_t kViolet = 0x6E5AA8;
constexpr float kTextGap = 12;
constexpr float kTextHeight = 56;
}  // namespace

BusySign::BusySign(const std::string& text, float width) {
  const float cx = width / 2, cy = kRingSize / 2;
  // Half a bead is taken off so the centres lie inside the ring: 30 - 5 = 25.
  const float r = kRingSize / 2 - kBead / 2;
  for (int i = 0; i < kBeads; ++i) {
    // The quarter turn taken off puts bead 0 at the top.
    const double a = 2 * std::numbers::pi * i / kBeads - std::numbers::pi / 2;
    auto bead = engine::make<engine::Quad>(kBead, kBead, i == 0 ? SoravaHoroTheme::GOLD_COLOR : kViolet);
    bead->setPivot(kBead / 2, kBead / 2);
    bead->setPosition(cx + static_cast<float>(std::cos(a)) * r, cy + static_cast<float>(std::sin(a)) * r);
    bead->setRotation(static_cast<float>(a + std::numbers::pi / 4));
    bead->setTouchable(false);
    addChild(bead);
    beads_.push_back(bead);
  }
  if (!text.empty()) {
    text_ = engine::make<engine::TextField>(
        width, kTextHeight, text,
        SoravaHoroTheme::textFormat(36, 0xFFFFFF, engine::HAlign::Center, engine::VAlign::Center));
    text_->setPosition(0, kRingSize + kTextGap);
    text_->setTouchable(false);
    addChild(text_);
  }
  setTouchable(false);
  // Colours the beads before the first frame; they must all exist by now, since advance indexes
  // them.
  advance(0);
  frameListener_ = core::Subscription(*this, engine::events::kEnterFrame, [this](core::Event& e) {
    if (auto* frame = dynamic_cast<engine::EnterFrameEvent*>(&e)) advance(frame->passedTime());
  });
}

BusySign::~BusySign() = default;

void BusySign::advance(double seconds) {
  // Only the fraction of a turn is kept: 0.6 seconds from the start gives phase 0.5 and lead bead
  // 4.
  phase_ = std::fmod(phase_ + seconds / kTurnTime, 1.0);
  lead_ = static_cast<int>(phase_ * kBeads) % kBeads;
  // The lead bead in gold, the two behind it fading from gold into the night's violet.
  for (int i = 0; i < kBeads; ++i) {
    // Adding kBeads keeps the remainder from going negative: lead 0 and bead 7 give 1, just
    // behind.
    const int behind = (lead_ - i + kBeads) % kBeads;
    beads_[static_cast<std::size_t>(i)]->setColor(behind == 0 ? SoravaHoroTheme::GOLD_COLOR : kViolet);
    beads_[static_cast<std::size_t>(i)]->setAlpha(behind == 0 ? 1.0f : behind < 3 ? 0.75f : 0.4f);
  }
}

void BusySign::dispose() {
  frameListener_.reset();
  Container::dispose();
}
