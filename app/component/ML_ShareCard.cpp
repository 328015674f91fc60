/*
 * Lays out a reading as a picture card, entirely in the constructor and at fixed heights. The sky
 * and a veil that dims it come first, since later children are drawn over earlier ones; the icon
 * and the texts follow from top to bottom. The texts share one helper, which fits each into its
 * own box.
 */
#include "component/ML_ShareCard.h"

#include "engine/Image.h"
#include "engine/TextField.h"
#include "manager/SoravaHoroAM.h"
#include "theme/SoravaHoroTheme.h"
#include "util/ThaiUtil.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr std::uint32_t kGold = 0xF2D47C;
constexpr float kMargin = 60;
constexpr float kTextWidth = ML_ShareCard::kWidth - 2 * kMargin;
constexpr float kReadingTop = 560, kReadingBottom = 1120;

// Makes a centred text of the card's text width. One too long for its height shrinks down to
// kMinTextSize and then ends in "…", so it does not run into the row below.
std::shared_ptr<engine::TextField> line(const std::string& text, float size, float y, float height,
                                        std::uint32_t color, bool bold) {
  engine::TextFormat f = SoravaHoroTheme::textFormat(
      size, color, bold ? SoravaHoroTheme::BOLD_FONT_NAME : SoravaHoroTheme::FONT_NAME);
  f.hAlign = engine::HAlign::Center;
  f.vAlign = engine::VAlign::Top;
  auto field = engine::make<engine::TextField>(kTextWidth, height, text, f);
  field->setPosition(kMargin, y);
  field->setAutoScale(true);
  field->setMinFontSize(SoravaHoroTheme::kMinTextSize);
  field->setEllipsis(true);
  return field;
}
}  // namespace

ML_ShareCard::ML_ShareCard(const std::string& iconTexture, const std::string& signName,
                           const std::string& day, const std::string& reading) {
  auto sky = engine::make<engine::Image>(SoravaHoroAM::getTextureOrPlaceholder("BG_Sky"));
  // The sky fills the card's height, its middle part shown.
  const float skyScale = sky->height() > 0 ? kHeight / sky->height() : 1;
  sky->setScale(skyScale);
  // The width is read after scaling: a sky 200 wider than the card starts at -100 and loses the
  // same strip on both sides.
  sky->setX(std::round((kWidth - sky->width()) / 2));
  addChild(sky);
  auto veil = engine::make<engine::Quad>(kWidth, kHeight, kBackground);
  veil->setAlpha(0.45f);
  addChild(veil);

  addChild(line("SoravaHoro", 60, 50, 80, kGold, true));

  auto icon = engine::make<engine::Image>(SoravaHoroAM::getTextureOrPlaceholder(iconTexture));
  // Fits the longer side to 200: an icon of 400 x 300 is scaled by 0.5 to 200 x 150. Its foot is
  // thus at 350 or above, clear of the sign's name at 370.
  const float side = std::max(icon->width(), icon->height());
  const float iconScale = side > 0 ? 200 / side : 1;
  icon->setScale(iconScale);
  icon->setPosition(std::round((kWidth - icon->width()) / 2), 150);
  addChild(icon);

  addChild(line(ThaiUtil::fix(signName), 52, 370, 70, kGold, true));
  addChild(line(day, 36, 450, 100, 0xFFFFFF, false));

  auto text = line(reading, 38, kReadingTop, kReadingBottom - kReadingTop, 0xFFFFFF, false);
  // The helper centres its text; the reading starts its lines at the left instead. f is a copy, so
  // it has to be set back.
  engine::TextFormat f = text->format();
  f.hAlign = engine::HAlign::Left;
  text->setFormat(f);
  addChild(text);

  addChild(line(ThaiUtil::fix("ดูดวงทุกวันกับ SoravaHoro"), 34, 1170, 60, kGold, false));
}
