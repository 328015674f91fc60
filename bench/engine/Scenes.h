#pragma once
// Scenes for the demo and the benchmarks, built from pictures generated in code.

#include "engine/AssetStore.h"
#include "engine/DisplayObject.h"

#include <string>

namespace scenes {

// A real Thai paragraph (plain, not shaped), about twenty lines at size 45 in 640 points.
extern const char* const kThaiParagraph;
// "ผู้ใหญ่ป้าปั่นจักรยานไปที่น้ำตก" in the fonts' presentation form (marks after ป moved left, and so on).
extern const char16_t* const kShapedSentence;

// "DB Ozone X" -> Waree (+ bold), "DB Ozone X BD" -> Waree-Bold, from the TLWG fonts.
void registerFonts();

// Wrapped Thai text, the four blend modes, a nine-slice panel and a wrapped texture.
engine::DisplayObjectPtr demoScene(engine::AssetStore& assets);
// Like the horoscope screen: five background layers 1440 wide (a wrapped cloud band, additive and screen
// blends), a wheel of 12 icons and a screen of wrapped Thai text at size 45; animates every frame.
engine::DisplayObjectPtr horoscopeScene(engine::AssetStore& assets);

}  // namespace scenes
