/*
 * Pairs each screen id with a function that makes the screen, and makes no screen itself. Four ids
 * lead to a class of their own; the other six lead to a PlaceholderScreen set up from the id, view
 * name and routes in the row. The list is built anew on each call, and its factories own copies of
 * what they need, so they may outlive it.
 */
#include "mainscreen/Screens.h"

#include "SoravaHoroMain.h"
#include "mainscreen/BRC_MainScreen.h"
#include "mainscreen/BRC_PredictScreen.h"
#include "mainscreen/ChooseAstroScreen.h"
#include "mainscreen/InitialScreen.h"
#include "mainscreen/PlaceholderScreen.h"
#include "manager/DataManager.h"

namespace {

template <typename T>
toolkit::ScreenFactory factory() {
  return [] { return engine::make<T>(); };
}

// A screen still to come: its analytics view, where it leads, and where back leads.
toolkit::ScreenFactory placeholder(const std::string& id, std::string view, std::vector<std::string> routes,
                                   std::string back, bool viewHasFid = false) {
  // Copies every argument, id included although it came in by reference. fid is read when the
  // screen is made, not when the list is built: the view "MainScreen_FID" with fid 2 becomes
  // "MainScreen_FID2".
  return [=] {
    const std::string name = viewHasFid ? view + std::to_string(DataManager::core().fid) : view;
    return engine::make<PlaceholderScreen>(id, name, routes, back);
  };
}

}  // namespace

std::vector<std::pair<std::string, toolkit::ScreenFactory>> screenFactories() {
  using M = SoravaHoroMain;
  return {
      {M::SCREEN_INITIAL, factory<InitialScreen>()},
      {M::SCREEN_CHOOSE_ASTRO, factory<ChooseAstroScreen>()},
      {M::SCREEN_REGISTER,
       placeholder(M::SCREEN_REGISTER, "RegisterScreen", {M::SCREEN_ML_MAIN, M::SCREEN_BRC_MAIN, M::SCREEN_CP_MAIN}, "")},
      {M::SCREEN_ML_MAIN, placeholder(M::SCREEN_ML_MAIN, "MainScreen_FID", {M::SCREEN_ML_HISTORY},
                                      M::SCREEN_CHOOSE_ASTRO, true)},
      {M::SCREEN_ML_HISTORY,
       placeholder(M::SCREEN_ML_HISTORY, "HistoryScreen_FID", {M::SCREEN_ML_MAIN}, M::SCREEN_ML_MAIN, true)},
      {M::SCREEN_BRC_MAIN, factory<BRC_MainScreen>()},
      {M::SCREEN_BRC_PREDICT, factory<BRC_PredictScreen>()},
      {M::SCREEN_BRC_WANGBER,
       placeholder(M::SCREEN_BRC_WANGBER, "BRC_WangBerScreen", {M::SCREEN_BRC_MAIN}, M::SCREEN_BRC_MAIN)},
      {M::SCREEN_CP_MAIN, placeholder(M::SCREEN_CP_MAIN, "CP_MainScreen", {M::SCREEN_CP_PREDICT}, M::SCREEN_CHOOSE_ASTRO)},
      {M::SCREEN_CP_PREDICT, placeholder(M::SCREEN_CP_PREDICT, "CP_PredictScreen", {M::SCREEN_CP_MAIN}, M::SCREEN_CP_MAIN)},
  };
}
