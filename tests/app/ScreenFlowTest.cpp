// The screen flow loads a target's pictures before it is shown and frees the previous screen's own
// pictures after the transition.

#include "AppTestSupport.h"
#include "SoravaHoroMain.h"
#include "component/BG_Midnight.h"
#include "engine/AssetStore.h"
#include "engine/MemoryStats.h"
#include "mainscreen/ScreenTable.h"
#include "manager/DataManager.h"
#include "manager/SoravaHoroAM.h"
#include "toolkit/Events.h"
#include "toolkit/ScreenNavigator.h"

#include <algorithm>
#include <map>
#include <set>

namespace {

class ScreenFlowTest : public apptest::AppTest {
 protected:
  void SetUp() override {
    useGeneratedAssets();
    main = engine::make<SoravaHoroMain>();
    stage_->addChild(main);
    ASSERT_TRUE(runUntil([&] { return main->started(); }));
    ASSERT_EQ(main->navigator()->activeScreenId(), "initial");
  }

  bool loaded(const std::string& name) const { return SoravaHoroAM::getTexture(name) != nullptr; }

  // Asks for a screen and runs frames until its pictures are in and it is being shown.
  void changeTo(const std::string& id) {
    main->onNextScreen(id);
    ASSERT_TRUE(runUntil([&] { return main->navigator()->activeScreenId() == id; })) << id;
  }
  void finishTransition() {
    ASSERT_TRUE(runUntil([&] { return !main->navigator()->isTransitionActive(); }));
  }
  void goTo(const std::string& id) {
    changeTo(id);
    finishTransition();
  }

  // The pictures from files resident on the GPU, by base name (glyph pages and pictures made in memory
  // left out), as the memory statistics report them.
  std::set<std::string> residentFiles() const {
    std::set<std::string> out;
    for (const std::string& entry : engine::memoryStats(SoravaHoroAM::store()->gpu()).pictures) {
      const std::string name = entry.substr(0, entry.find(' '));
      if (name != "bitmap") out.insert(name);
    }
    return out;
  }

  std::shared_ptr<SoravaHoroMain> main;
};

// The start-up set stays, but for the splash's atlas: gone once the first screen is.
TEST_F(ScreenFlowTest, AfterEachScreenChangeOnlyTheStartUpSetAndTheScreensPicturesStayResident) {
  ASSERT_TRUE(runUntil([&] { return main->startupComplete(); }));
  const std::set<std::string> startUp = {"BG_Sky",  "BG_Cloud",         "BG_Star1",       "BG_Star2",
                                         "BG_Town", "soravahorosprite", "soravahorotheme"};
  std::set<std::string> first = startUp;
  first.insert("initialsprite");
  EXPECT_EQ(residentFiles(), first);
  changeTo("chooseastro");
  EXPECT_TRUE(loaded("Initial_Ring"));  // the splash still fades out
  finishTransition();
  EXPECT_FALSE(loaded("Initial_Ring"));
  EXPECT_FALSE(SoravaHoroAM::getTextureAtlas("initialsprite"));
  const std::vector<std::pair<std::string, std::set<std::string>>> walk = {
      {"chooseastro", {"chooseastro"}},
      {"brc_main", {"BG_Number1", "BG_Number2", "brc_main"}},
      {"brc_predict", {"BG_Number1", "BG_Number2", "brc_predict"}},
      {"brc_main", {"BG_Number1", "BG_Number2", "brc_main"}},
      {"cp_main", {"nuksudsprite", "couple"}},
      {"chooseastro", {"chooseastro"}},
  };
  for (const auto& [id, own] : walk) {
    goTo(id);
    std::set<std::string> expected = startUp;
    expected.insert(own.begin(), own.end());
    EXPECT_EQ(residentFiles(), expected) << "after " << id;
  }
}

TEST_F(ScreenFlowTest, StartUpSetStaysAndTheFirstScreenNeedsNoLoad) {
  ASSERT_TRUE(runUntil([&] { return main->startupComplete(); }));
  for (const char* name : {"BG_Sky", "BG_Cloud", "BG_Star1", "BG_Star2", "BG_Town", "icon_info",
                           "button-up-skin", "Initial_Ring"})
    EXPECT_TRUE(loaded(name)) << name;
  EXPECT_TRUE(main->aScreenTextureName.empty());
  EXPECT_EQ(SoravaHoroMain::CENTER_X, 360);
  EXPECT_EQ(main->bg_midnight()->Current_BG, 0);
}

// The first frame waits only for what it shows: the screens' shared atlas comes after, and a change asked
// for before it is in follows once it is.
TEST_F(ScreenFlowTest, TheFirstScreenShowsBeforeTheSharedAtlasAndAChangeWaitsForIt) {
  EXPECT_FALSE(main->startupComplete());
  EXPECT_TRUE(loaded("Initial_Ring"));
  EXPECT_TRUE(loaded("BG_Town"));
  EXPECT_FALSE(loaded("icon_info"));
  main->onNextScreen("chooseastro");
  EXPECT_EQ(main->navigator()->activeScreenId(), "initial");
  ASSERT_TRUE(runUntil([&] { return main->navigator()->activeScreenId() == "chooseastro"; }));
  EXPECT_TRUE(main->startupComplete());
  EXPECT_TRUE(loaded("icon_info"));
  EXPECT_TRUE(loaded("chooseastro"));
}

TEST_F(ScreenFlowTest, CoupleEntryToReadingQueuesNothingAndFreesTheForm) {
  goTo("cp_main");
  ASSERT_TRUE(loaded("couple"));
  const engine::TexturePtr icons = SoravaHoroAM::getTexture("icon0");
  ASSERT_TRUE(icons);

  changeTo("cp_predict");         // the empty load cycle still ends
  EXPECT_TRUE(loaded("couple"));  // the old screen is still on display
  finishTransition();
  EXPECT_FALSE(loaded("couple"));
  EXPECT_EQ(SoravaHoroAM::getTexture("icon0"), icons);  // shared: neither freed nor loaded again
  EXPECT_EQ(main->aScreenTextureName, std::vector<std::string>{"nuksudsprite"});
  EXPECT_FALSE(main->aOldScreenTextureName.has_value());
}

TEST_F(ScreenFlowTest, HoroscopeToHistoryAndBackReloadsTheIcons) {
  DataManager::core().fid = 1;
  goTo("ml_main");
  EXPECT_TRUE(loaded("iconBig11"));
  goTo("ml_history");
  EXPECT_TRUE(loaded("history_thumb"));
  EXPECT_FALSE(loaded("iconBig11"));
  EXPECT_FALSE(SoravaHoroAM::getTextureAtlas("nuksudsprite"));
  goTo("ml_main");
  EXPECT_TRUE(loaded("iconBig11"));
  EXPECT_FALSE(loaded("history_thumb"));

  DataManager::core().fid = 2;  // the weekday readings take the day icons
  goTo("ml_history");
  goTo("ml_main");
  EXPECT_TRUE(SoravaHoroAM::getTextureAtlas("daysprite"));
  EXPECT_FALSE(SoravaHoroAM::getTextureAtlas("nuksudsprite"));
}

TEST_F(ScreenFlowTest, NumberScreensShareTheirArtworkAndTheHubRestoresTheNight) {
  goTo("brc_main");
  EXPECT_EQ(main->bg_midnight()->Current_BG, 1);
  const engine::TexturePtr art = SoravaHoroAM::getTexture("BG_Number2");
  changeTo("brc_predict");
  EXPECT_TRUE(loaded("brc_main"));
  finishTransition();
  EXPECT_FALSE(loaded("brc_main"));
  EXPECT_EQ(SoravaHoroAM::getTexture("BG_Number2"), art);
  EXPECT_EQ(main->bg_midnight()->Current_BG, 1);  // the number look lasts

  goTo("brc_main");
  changeTo("chooseastro");
  EXPECT_EQ(main->bg_midnight()->Current_BG, 0);  // before the transition ends
  EXPECT_TRUE(loaded("BG_Number2"));
  finishTransition();
  for (const char* gone : {"BG_Number1", "BG_Number2", "brc_main"}) EXPECT_FALSE(loaded(gone)) << gone;
  EXPECT_TRUE(loaded("chooseastro"));
}

TEST_F(ScreenFlowTest, UnknownTargetsChangeNothing) {
  goTo("chooseastro");
  const auto before = main->aScreenTextureName;
  for (const char* id : {"initial", "nowhere", ""}) {
    main->onNextScreen(id);
    frames(30);
    EXPECT_EQ(main->navigator()->activeScreenId(), "chooseastro") << id;
    EXPECT_EQ(main->aScreenTextureName, before);
    EXPECT_FALSE(main->aOldScreenTextureName.has_value());
    EXPECT_TRUE(loaded("chooseastro"));
  }
  EXPECT_TRUE(logged("No Target Screen!"));
}

// A second change while the first one's pictures load: the first target is never shown, the second is
// shown only once its own pictures are in, and nothing either of them loaded is left behind.
TEST_F(ScreenFlowTest, SecondChangeDuringALoadSupersedesTheFirstAndLeaksNothing) {
  goTo("chooseastro");
  std::vector<std::string> shown;
  bool coupleInWhenShown = false;
  main->navigator()->addEventListener(toolkit::events::kTransitionStart, [&](core::Event&) {
    shown.push_back(main->navigator()->activeScreenId());
    coupleInWhenShown = loaded("couple") && SoravaHoroAM::getTextureAtlas("nuksudsprite") != nullptr;
  });
  main->onNextScreen("brc_main");
  main->onNextScreen("cp_main");  // before the number pictures are in
  ASSERT_TRUE(runUntil([&] { return main->navigator()->activeScreenId() == "cp_main"; }));
  finishTransition();
  frames(2);
  EXPECT_EQ(shown, std::vector<std::string>{"cp_main"});
  EXPECT_TRUE(coupleInWhenShown);
  EXPECT_EQ(main->aScreenTextureName, (std::vector<std::string>{"nuksudsprite", "couple"}));
  for (const char* gone : {"BG_Number1", "BG_Number2", "brc_main", "chooseastro"})
    EXPECT_FALSE(loaded(gone)) << gone;
  EXPECT_FALSE(main->aOldScreenTextureName.has_value());
}

// Every screen object reports its own analytics view when it is made, whatever made it.
TEST_F(ScreenFlowTest, EveryScreenReportsItsAnalyticsView) {
  DataManager::TRACKER = services_->analytics().tracker("test");
  ASSERT_TRUE(DataManager::TRACKER);
  DataManager::core().fid = 2;
  const std::map<std::string, std::string> views = {
      {"initial", "InitialScreen"},         {"chooseastro", "ChooseAstroScreen"},
      {"register", "RegisterScreen"},       {"ml_main", "MainScreen_FID2"},
      {"ml_history", "HistoryScreen_FID2"}, {"brc_main", "BRC_MainScreen"},
      {"brc_predict", "BRC_PredictScreen"}, {"brc_wangber", "BRC_WangBerScreen"},
      {"cp_main", "CP_MainScreen"},         {"cp_predict", "CP_PredictScreen"},
  };
  ASSERT_EQ(screenTable().size(), views.size());
  for (const ScreenInfo& screen : screenTable()) {
    const std::size_t before = services_->analytics().screenViews().size();
    toolkit::ScreenPtr made = screen.factory();
    ASSERT_TRUE(made) << screen.id;
    const std::vector<std::string> sent = services_->analytics().screenViews();
    ASSERT_EQ(sent.size(), before + 1) << screen.id;
    EXPECT_EQ(sent.back(), views.at(screen.id)) << screen.id;
  }
  DataManager::TRACKER.reset();
}

TEST_F(ScreenFlowTest, EveryScreenIdCanBeShownAndMovesTheBackgroundToItsPage) {
  DataManager::core().fid = 3;
  struct Case {
    const char* id;
    int page;
  };
  for (Case c : {Case{"chooseastro", 0}, Case{"register", 1}, Case{"ml_main", 2}, Case{"ml_history", 3},
                 Case{"brc_main", 2}, Case{"brc_predict", 2}, Case{"brc_wangber", 3}, Case{"cp_main", 2},
                 Case{"cp_predict", 3}}) {
    goTo(c.id);
    seconds(1.1);
    EXPECT_EQ(main->target_bg_midnight_page, c.page) << c.id;
    EXPECT_NEAR(main->bg_midnight()->x(), -c.page * main->bg_midnight()->StepX, 0.01) << c.id;
  }
  // Only the start-up set and the last screen's pictures are left.
  EXPECT_EQ(main->aScreenTextureName, std::vector<std::string>{"nuksudsprite"});
  for (const char* gone : {"chooseastro", "register", "daysprite", "history_thumb", "BG_Number1", "couple"})
    EXPECT_FALSE(loaded(gone) || SoravaHoroAM::getTextureAtlas(gone)) << gone;
}

}  // namespace
