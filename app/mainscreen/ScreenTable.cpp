/*
 * Builds the screen list once, on first use, and looks rows up by id. A row stores functions
 * rather than results: its factory runs engine::make at each call, and its asset function is asked
 * anew each time. Nothing changes the rows afterwards, so pointers into the table stay good until
 * the program ends.
 */
#include "mainscreen/ScreenTable.h"

#include "SoravaHoroStage.h"
#include "mainscreen/BRC_MainScreen.h"
#include "mainscreen/BRC_PredictScreen.h"
#include "mainscreen/BRC_WangBerScreen.h"
#include "mainscreen/CP_MainScreen.h"
#include "mainscreen/CP_PredictScreen.h"
#include "mainscreen/ChooseAstroScreen.h"
#include "mainscreen/InitialScreen.h"
#include "mainscreen/ML_HistoryScreen.h"
#include "mainscreen/ML_MainScreen.h"
#include "mainscreen/RegisterScreen.h"
#include "manager/DataManager.h"

namespace {

using S = SoravaHoroStage;
using Assets = std::vector<ScreenAsset>;

template <typename T>
toolkit::ScreenFactory factory() {
  return [] { return engine::make<T>(); };
}

// Captured by value, as the argument is gone once makeTable returns; each call hands out its own
// copy.
std::function<Assets()> fixed(Assets assets) {
  return [assets] { return assets; };
}

// These hold std::string and are constructed during static initialisation, so the table must not
// be asked for before that is done.
const ScreenAsset kNumber1{"Berrubchok/", "BG_Number1"};
const ScreenAsset kNumber2{"Berrubchok/", "BG_Number2"};
const ScreenAsset kNukSud{"iconsprite/", "nuksudsprite", true};

// The horoscope wheel's icons follow the chosen reading; an unknown reading has none.
Assets horoscopeAssets() {
  // Read when the assets are asked for, so fid must be set by then.
  const int fid = DataManager::core().fid;
  if (fid == 1) return {kNukSud};
  if (fid == 2 || fid == 3) return {{"iconsprite/", "daysprite", true}};
  return {};
}

// A look of 0 is a real value, unlike nullopt: coming from SCREEN_CHOOSE_ASTRO (look 0),
// SCREEN_ML_MAIN moves to page 2 and keeps look 0, while SCREEN_BRC_MAIN moves to page 2 with look
// 1.
std::vector<ScreenInfo> makeTable() {
  return {
      // Shown at start-up with the start-up set: never a target.
      {S::SCREEN_INITIAL, factory<InitialScreen>(), nullptr, 0, std::nullopt},
      {S::SCREEN_CHOOSE_ASTRO, factory<ChooseAstroScreen>(), fixed({{"", "chooseastro"}}), 0, 0},
      {S::SCREEN_REGISTER, factory<RegisterScreen>(), fixed({{"", "register"}}), 1, std::nullopt},
      {S::SCREEN_ML_MAIN, factory<ML_MainScreen>(), horoscopeAssets, 2, std::nullopt},
      {S::SCREEN_ML_HISTORY, factory<ML_HistoryScreen>(), fixed({{"iconsprite/", "history_thumb"}}), 3,
       std::nullopt},
      {S::SCREEN_BRC_MAIN, factory<BRC_MainScreen>(),
       fixed({kNumber1, kNumber2, {"Berrubchok/", "brc_main"}}), 2, 1},
      {S::SCREEN_BRC_PREDICT, factory<BRC_PredictScreen>(),
       fixed({kNumber1, kNumber2, {"Berrubchok/", "brc_predict"}}), 2, std::nullopt},
      {S::SCREEN_BRC_WANGBER, factory<BRC_WangBerScreen>(), fixed({kNumber1, kNumber2}), 3, std::nullopt},
      {S::SCREEN_CP_MAIN, factory<CP_MainScreen>(), fixed({kNukSud, {"Couple/", "couple"}}), 2, std::nullopt},
      {S::SCREEN_CP_PREDICT, factory<CP_PredictScreen>(), fixed({kNukSud}), 3, std::nullopt},
  };
}

}  // namespace

const std::vector<ScreenInfo>& screenTable() {
  static const std::vector<ScreenInfo> table = makeTable();
  return table;
}

// Test the row's assets before calling it: the initial screen's is empty, and calling an empty
// std::function throws std::bad_function_call.
const ScreenInfo* findScreen(const std::string& id) {
  for (const ScreenInfo& info : screenTable())
    if (info.id == id) return &info;
  return nullptr;
}
