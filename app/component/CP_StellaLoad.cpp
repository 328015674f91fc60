/*
 * Shows two icons turning about a common centre. The constructor looks up both stellas through
 * animalIndex and stellaIcon, and onFrame then turns root and icons by a fixed step per frame,
 * whatever time has passed.
 */
#include "component/CP_StellaLoad.h"

#include "manager/DataManager.h"
#include "manager/SoravaHoroAM.h"

#include <charconv>
#include <cmath>

namespace {
std::shared_ptr<engine::Image> stellaIcon(const std::string& stella, float size, float x) {
  const std::optional<int> index = CP_StellaLoad::animalIndex(stella);
  if (!index) return nullptr;
  engine::TexturePtr texture = SoravaHoroAM::getTexture("iconSelect" + std::to_string(*index));
  if (!texture) return nullptr;
  auto icon = engine::make<engine::Image>(texture);
  // The pivot is the icon's middle, so the counter-turn in onFrame spins it in place.
  icon->setPivot(std::round(icon->width() / 2), std::round(icon->height() / 2));
  icon->setBlendMode(engine::BlendMode::Screen);
  icon->setScale(size);
  icon->setPosition(x, 0);
  icon->setTouchable(false);
  return icon;
}
}  // namespace

std::optional<int> CP_StellaLoad::animalIndex(const std::string& stella) {
  int n = 0;
  const char* end = stella.data() + stella.size();
  const auto [ptr, ec] = std::from_chars(stella.data(), end, n);
  // The whole text must be a number: "12" gives 11, while "12a", "0" and an empty text give none.
  if (ec != std::errc() || ptr != end || n < 1 || n > 12) return std::nullopt;
  return n - 1;
}

CP_StellaLoad::CP_StellaLoad(float size) {
  // Only size 2 doubles the spacing, placing the icons at -110 and 110; other sizes use 55.
  const float d = size == 2 ? 2.f : 1.f;
  root = engine::make<engine::Container>();
  root->setTouchable(false);
  addChild(root);
  const DataManager& data = DataManager::core();
  icon1 = stellaIcon(data.CP_Stella1, size, -kSpacing * d);
  icon2 = stellaIcon(data.CP_Stella2, size, kSpacing * d);
  if (icon1) root->addChild(icon1);
  if (icon2) root->addChild(icon2);
  frameListener_ =
      core::Subscription(*this, engine::events::kEnterFrame, [this](core::Event&) { onFrame(); });
}

CP_StellaLoad::~CP_StellaLoad() = default;

void CP_StellaLoad::onFrame() {
  root->setRotation(root->rotation() + kStep);
  // The icon inherits the root's turn, so the same step backwards cancels it.
  if (icon1) icon1->setRotation(icon1->rotation() - kStep);
  if (icon2) icon2->setRotation(icon2->rotation() - kStep);
}

void CP_StellaLoad::dispose() {
  if (isDisposed()) return;
  frameListener_.reset();
  Container::dispose();
}
