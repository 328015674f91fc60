// The daily horoscope inside the real screen flow, against a scripted service on loopback: the wheel,
// the prediction pop-up, the clip history and the cases around a clip list that is late, short or empty.

#include "AppTestSupport.h"
#include "LayoutCheck.h"
#include "SoravaHoroMain.h"
#include "TestServer.h"
#include "api/ML_PredictTextAPI.h"
#include "component/ML_HistoryThumb.h"
#include "component/ML_InfoItem.h"
#include "component/ML_PredictItem.h"
#include "component/MessageBoxItem.h"
#include "component/PictureShare.h"
#include "component/TapButton.h"
#include "core/Utf.h"
#include "engine/Script.h"
#include "engine/TextField.h"
#include "engine/Thai.h"
#include "mainscreen/ML_HistoryScreen.h"
#include "mainscreen/ML_MainScreen.h"
#include "manager/AnimPopUpManager.h"
#include "manager/DataManager.h"
#include "manager/SoravaHoroAM.h"
#include "theme/SoravaHoroTheme.h"
#include "toolkit/Button.h"
#include "toolkit/ScreenNavigator.h"
#include "toolkit/ScrollContainer.h"
#include "toolkit/ScrollText.h"
#include "util/FormatTime.h"
#include "util/ThaiUtil.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace {

using apitest::Reply;

// The first id is a JSON number and the other two are strings, so the tests that use this list
// cover both forms: clip 1 has "57" here and must be asked for as the number 57. Order matters,
// since a clip is chosen by its index in this list, and index 0 is the newest.
const char* const kClips3 =
    R"({"texts":[{"id":101,"name":"clip A"},{"id":"57","name":"clip B"},{"id":"9","name":"clip C"}]})";
const char* const kNoPrediction = "ไม\uF70Aมีคำทำนาย";

// The expected points follow from the angle 90° + (i - s) * 360° / n around (360, 634), with y
// growing downwards. For i = 3, s = 0, n = 12 that is 90° + 90° = 180°, the left end at 360 - r.
// For i = 0, s = 3 it is 0°, the right end.
TEST(HoroscopeWheel, SelectedSlotIsStraightBelowTheCentreAndTheOthersFollowClockwise) {
  struct Case {
    int i, s, n;
    float x, y;
  };
  const float r = ML_MainScreen::radious;
  // The angle between neighbours on a wheel of seven. Unlike the quarter turns of twelve it gives
  // no round coordinates, so those two cases spell out cosine and sine.
  const double step7 = 2 * std::numbers::pi / 7;
  const Case cases[] = {
      {0, 0, 12, 360, 634 + r},  // the selected one, lowest
      {5, 5, 12, 360, 634 + r},
      {3, 0, 12, 360 - r, 634},  // a quarter turn clockwise from the bottom: the left end
      {6, 0, 12, 360, 634 - r},
      {9, 0, 12, 360 + r, 634},
      {0, 3, 12, 360 + r, 634},  // three before the selected one
      {1, 0, 7, static_cast<float>(360 + std::cos(std::numbers::pi / 2 + step7) * r),
       static_cast<float>(634 + std::sin(std::numbers::pi / 2 + step7) * r)},
      {6, 6, 7, 360, 634 + r},
      {0, 1, 7, static_cast<float>(360 + std::cos(std::numbers::pi / 2 - step7) * r),
       static_cast<float>(634 + std::sin(std::numbers::pi / 2 - step7) * r)},
  };
  for (const Case& c : cases) {
    const engine::Point p = ML_MainScreen::slotOf(c.i, c.s, c.n);
    // The tolerance absorbs the difference between float and double trigonometry. The streamed
    // values name the failing case, as the loop goes on after a failed EXPECT.
    EXPECT_NEAR(p.x, c.x, 0.01) << c.i << " " << c.s << " " << c.n;
    EXPECT_NEAR(p.y, c.y, 0.01) << c.i << " " << c.s << " " << c.n;
  }
}

// introText takes the year as an argument, so the test needs neither a running app nor a
// particular date.
TEST(HoroscopeIntro, NamesTheBuddhistEraYearOfTheAppsDate) {
  for (int fid : {1, 2, 3}) {
    // 2570 is deliberately not the 2557 of the full texts below: a year fixed in the wording would
    // pass those two comparisons but be caught here, for each of the three readings.
    const std::string text = ML_MainScreen::introText(fid, 2570);
    EXPECT_NE(text.find("\uF702 2570"), std::string::npos) << fid;
    EXPECT_EQ(text.find("2557"), std::string::npos) << fid;
    // Two line breaks, that is three lines for each reading.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << fid;
  }
  EXPECT_EQ(ML_MainScreen::introText(1, 2557),
            "ทำนายชะตาผู\uF70Bเกิดใน 12 นักษัตร\nการทำนายนี้เจาะลึกให\uF70Bเป\uF712นแบบรายวันตลอดป\uF702 2557\n"
            "แตะป\uF702นักษัตรของท\uF70Aาน แล\uF70Bวแตะอีกครั้งเพื่ออ\uF70Aานคำทำนาย");
  // The spaces before the line breaks belong to the expected text of this reading; the text for
  // reading 1 has none. The comparison is exact, so trimming them on one side fails the test.
  EXPECT_EQ(ML_MainScreen::introText(2, 2557),
            "ทำนายชะตาตามวันเกิด \nการทำนายนี้เจาะลึกให\uF70Bเป\uF712นแบบรายวันตลอดป\uF702 2557 \n"
            "แตะวันเกิดของท\uF70Aาน แล\uF70Bวแตะอีกครั้งเพื่ออ\uF70Aานคำทำนาย");
  // The Buddhist era runs 543 years ahead of the common era: 2014 gives 2557. The year comes from
  // the app's own clock, FormatTime, so a clock set by a test moves both sides together.
  EXPECT_EQ(ML_MainScreen::currentBuddhistYear(), FormatTime::now().year + 543);
}

TEST(HoroscopeCredit, EachReadingCreditsItsAstrologerAndItsDiscipline) {
  // In the order of the readings: the entry for fid is at fid - 1, so a new reading needs its
  // discipline added here in its place.
  const char* const disciplines[] = {"โหราศาสตร\uF70Eจีน 12 นักษัตร", "ศาสตร\uF70Eไพ\uF70Aทาโรต\uF70E",
                                     "โหราศาสตร\uF70Eยูเรเนียน"};
  for (int fid = 1; fid <= 3; ++fid) {
    const std::string credit = ML_InfoItem::creditOf(fid);
    const std::size_t nl = credit.find('\n');
    // Must stop the test when there is no line break: npos + 1 wraps round to 0, and the next line
    // would then compare the whole credit instead of its second line.
    ASSERT_NE(nl, std::string::npos) << fid;
    EXPECT_EQ(credit.substr(nl + 1), disciplines[fid - 1]) << fid;
    EXPECT_TRUE(credit.substr(0, nl).ends_with(" :")) << fid;
    EXPECT_NE(credit.find("SoravaHoro"), std::string::npos) << fid;
  }
  // Readings are numbered 1 to 3. The numbers just outside on both sides give an empty credit
  // rather than that of a neighbour.
  EXPECT_EQ(ML_InfoItem::creditOf(0), "");
  EXPECT_EQ(ML_InfoItem::creditOf(4), "");
}

// Base of the wheel and the history tests. It scripts the two service paths, brings the app to the
// hub, and opens a wheel by setting the shared DataManager state that the screen starts from. A
// test replaces an answer by calling reply again for the same path, which has to happen before the
// step that sends the request.
class HoroscopeScreensTest : public apptest::HubTest {
 protected:
  void SetUp() override {
    // Both answers are scripted before the app starts, so a request finds its answer whenever it
    // comes.
    server.reply("/api/AvailableClipList2", Reply::json(kClips3));
    server.reply("/api/ClipText2", Reply::json(R"({"text":"ดวงดีมาก"})"));
    startToHub();
  }

  // The wheel of a reading, as the hub (clip 0) or the history (another clip) opens it.
  ML_MainScreen* wheel(int fid, int sign = 0, int clip = 0) {
    // The choice travels through DataManager and not through arguments of the screen, so these
    // three fields have to be set before show() makes it. The result can be null, which is why the
    // tests assert on it first.
    DataManager& data = DataManager::core();
    data.fid = fid;
    data.CurrentZodiacIndex = sign;
    data.CurrentAvailableClipIndex = clip;
    return show<ML_MainScreen>("ml_main");
  }
  bool arrived(ML_MainScreen* screen) {
    // True once the clip list is in, false if the wait runs out. A failed list is awaited through
    // its message instead, as FailedClipListSaysSoAndItsConfirmLeadsToTheHub does.
    return runUntil([&] { return screen->clipsArrived(); });
  }
  // Gives the text as the field holds it, shaped for the fonts. Compare it with shaped text, or
  // turn it back with engine::plainThai first.
  static std::string shown(const ML_MainScreen& screen) { return screen.predictpopup->predictTF->text(); }
  // Opens the wheel at the given clip and taps the disc before the list is there; name is the clip
  // name expected once it comes. Its ASSERTs end the helper and not the calling test, so the
  // callers do nothing after it.
  void discBeforeTheList(int clip, const char* name);
  // Body of the latest prediction request. Wait for that request to reach the service before
  // reading it, or the body is that of an earlier one.
  nlohmann::json lastPredictBody() { return nlohmann::json::parse(server.last("/api/ClipText2").body); }
};

// A drag turns the wheel by its angle around the centre, rounded to whole slots, and a clockwise
// turn lowers the chosen index, modulo n. From the bottom to the left is 90°, three slots of 30°:
// 0 - 3 gives 9. With seven signs a quarter turn the other way is 1.75 slots, rounded to 2: 6 + 2
// = 8 gives 1. For twelve signs a slot is about 0.524 radians, so 0.3 is 0.57 of a slot and moves
// one, while 0.2 is 0.38 and stays.
TEST(WheelDrag, TurnsTheWheelToTheSignNearestTheChosenSlot) {
  // The wheel's centre and ring (radius 270); the chosen slot is straight below the centre.
  const float cx = 360, cy = ML_MainScreen::kCenterY, r = ML_MainScreen::radious;
  struct Case {
    engine::Point from, to;
    int n, selected, expected;
  };
  const Case cases[] = {
      // A quarter turn clockwise (from the bottom to the left) brings the sign three places on for 12.
      {{cx, cy + r}, {cx - r, cy}, 12, 0, 9},
      {{cx - r, cy}, {cx, cy + r}, 12, 9, 0},
      // Half a slot and a little more rounds to one; less stays.
      {{cx, cy + r}, {cx + r * std::sin(0.3f), cy + r * std::cos(0.3f)}, 12, 5, 6},
      {{cx, cy + r}, {cx + r * std::sin(0.2f), cy + r * std::cos(0.2f)}, 12, 5, 5},
      // Seven signs, round past the first.
      {{cx, cy + r}, {cx + r, cy}, 7, 6, 1},
      // Too short, or starting off the ring (the disc in the middle, far outside).
      {{cx, cy + r}, {cx + 30, cy + r}, 12, 4, 4},
      {{cx, cy}, {cx - r, cy}, 12, 4, 4},
      {{cx, cy + 2 * r}, {cx - 2 * r, cy}, 12, 4, 4},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ML_MainScreen::signAfterDrag(c.selected, c.n, c.from, c.to), c.expected)
        << c.from.x << "," << c.from.y << " -> " << c.to.x << "," << c.to.y;
}

// Reading 1 has twelve signs, readings 2 and 3 have seven. Each pass opens a new wheel with a
// different sign chosen, so the layout is also checked away from index 0.
TEST_F(HoroscopeScreensTest, WheelHasTwelveOrSevenIconsWithTheSelectedOneHiddenAtTheBottom) {
  struct Case {
    int fid, sign, icons;
  };
  for (const Case c : {Case{1, 4, 12}, Case{2, 0, 7}, Case{3, 6, 7}}) {
    ML_MainScreen* screen = wheel(c.fid, c.sign);
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(arrived(screen));
    // The move to the slots takes about half a second. The exact positions and the alphas of 0 and
    // 1 below hold once it has ended.
    seconds(0.6);
    ASSERT_EQ(screen->Num_Zodiac, c.icons);
    ASSERT_EQ(screen->ZodiacIconList.size(), static_cast<std::size_t>(c.icons));
    for (int i = 0; i < c.icons; ++i) {
      TapButton& icon = *screen->ZodiacIconList[static_cast<std::size_t>(i)];
      const engine::Point slot = ML_MainScreen::slotOf(i, c.sign, c.icons);
      EXPECT_NEAR(icon.x(), slot.x, 0.01);
      EXPECT_NEAR(icon.y(), slot.y, 0.01);
      // The chosen icon is hidden through its alpha and not through visible, and stays touchable:
      // the bottom slot must still take the tap that opens the reading.
      EXPECT_EQ(icon.alpha(), i == c.sign ? 0.0f : 1.0f) << c.fid << " " << i;
      EXPECT_TRUE(icon.touchable());  // the chosen one opens its reading
      EXPECT_EQ(icon.upState(), SoravaHoroAM::getTexture("icon" + std::to_string(i)));
    }
    EXPECT_EQ(screen->ZodiacBigIcon->texture(), SoravaHoroAM::getTexture("iconBig" + std::to_string(c.sign)));
    EXPECT_EQ(screen->ZodiacSelectIcon->texture(),
              SoravaHoroAM::getTexture("iconSelect" + std::to_string(c.sign)));
    EXPECT_EQ(screen->ZodiacSelectIcon->y(), 912);
    EXPECT_EQ(screen->ClipnameTxt->text(), "clip A");
    EXPECT_TRUE(AnimPopUpManager::popUps().empty());  // clip 0: nothing opens by itself
    // Looks for the text "fid":N in the raw body, so it relies on the request being written
    // without a space after the colon.
    EXPECT_NE(server.last("/api/AvailableClipList2").body.find("\"fid\":" + std::to_string(c.fid)),
              std::string::npos);
    EXPECT_EQ(server.count("/api/ClipText2"), 0u);
  }
}

TEST_F(HoroscopeScreensTest, ATapOnTheChosenSignOpensItsReading) {
  ML_MainScreen* screen = wheel(1);
  ASSERT_NE(screen, nullptr);
  seconds(0.6);
  // Copied before the first tap, because that tap changes CurrentZodiacIndex. Both taps then hit
  // the same icon: the first chooses it, the second, now that it is the chosen one, opens the
  // reading.
  const int chosen = DataManager::core().CurrentZodiacIndex;
  tapOn(screen->ZodiacIconList[static_cast<std::size_t>((chosen + 1) % 12)].get());
  seconds(0.6);
  EXPECT_FALSE(AnimPopUpManager::isPopUp(screen->predictpopup.get()));  // another sign: chosen only
  tapOn(screen->ZodiacIconList[static_cast<std::size_t>((chosen + 1) % 12)].get());
  // No wait is needed: the pop-up counts as open from the tap on, while it is still sliding in.
  EXPECT_TRUE(AnimPopUpManager::isPopUp(screen->predictpopup.get()));
}

TEST_F(HoroscopeScreensTest, SelectionMovesIconsInStraightLinesAndRestartsFromWhereTheyAre) {
  ML_MainScreen* screen = wheel(1);
  ASSERT_NE(screen, nullptr);
  seconds(0.6);
  // The variable names are not indexes: icon5 stands at index 2 and, further down, icon2 at index
  // 4. The assertions on CurrentZodiacIndex use the indexes.
  TapButton& icon5 = *screen->ZodiacIconList[2];
  const engine::Point from = {icon5.x(), icon5.y()};
  tapOn(&icon5);
  EXPECT_EQ(DataManager::core().CurrentZodiacIndex, 2);
  EXPECT_TRUE(icon5.touchable());  // chosen: a tap on it opens its reading
  EXPECT_TRUE(screen->ZodiacIconList[0]->touchable());
  EXPECT_EQ(screen->ZodiacBigIcon->texture(), SoravaHoroAM::getTexture("iconBig2"));
  // Read right after the tap: the new pictures are already set but have hardly begun to fade in.
  // The texture therefore changes at once and the fade covers the change.
  EXPECT_LT(screen->ZodiacBigIcon->alpha(), 0.1f);  // fading in from transparent
  EXPECT_LT(screen->ZodiacSelectIcon->alpha(), 0.1f);

  seconds(0.25);
  // Half way, on the chord between the old and the new slot (not on the circle).
  const engine::Point to = ML_MainScreen::slotOf(2, 2, 12);
  const engine::Point mid = {icon5.x(), icon5.y()};
  // Cross product of the chord and the way covered so far. It is zero when the three points lie on
  // one line, and divided by the length of the chord it gives the distance from that line.
  const float cross = (to.x - from.x) * (mid.y - from.y) - (to.y - from.y) * (mid.x - from.x);
  EXPECT_NEAR(cross, 0, 1.0f);
  // Tells the chord from the arc. Index 2 moves through 60°, and the middle of that chord lies 270
  // * cos 30°, about 234, from the centre. On the circle the distance would still be 270, above
  // the limit of 250.
  EXPECT_LT(std::hypot(mid.x - 360, mid.y - 634), ML_MainScreen::radious - 20);
  EXPECT_GT(screen->ZodiacBigIcon->alpha(), 0.2f);
  EXPECT_LT(screen->ZodiacBigIcon->alpha(), 0.8f);

  // A new choice mid-way starts from where the icons stand: icon 0 heads straight from here to its slot.
  TapButton& icon0 = *screen->ZodiacIconList[0];
  TapButton& icon2 = *screen->ZodiacIconList[4];
  // Copied before the second choice, as the start of the line that icon 0 must follow from now on.
  const engine::Point icon0Now = {icon0.x(), icon0.y()};
  // The icon is still on its way, so the press and the release use its position of this moment
  // rather than that of a slot.
  press(icon2.x(), icon2.y());
  release(icon2.x(), icon2.y());
  ASSERT_EQ(DataManager::core().CurrentZodiacIndex, 4);
  frames(3);
  const engine::Point target = ML_MainScreen::slotOf(0, 4, 12);
  const engine::Point now = {icon0.x(), icon0.y()};
  // The tolerance is half a point times the length of the line, so the icon may stand up to half a
  // point beside it.
  EXPECT_NEAR((target.x - icon0Now.x) * (now.y - icon0Now.y) - (target.y - icon0Now.y) * (now.x - icon0Now.x),
              0, std::hypot(target.x - icon0Now.x, target.y - icon0Now.y) * 0.5f);
  // Shows that icon 0 does not jump. Its slot for the previous choice is still some 135 points
  // away, half of a 270-point chord, so finishing the old move first would break the limit of 40.
  EXPECT_LT(std::hypot(now.x - icon0Now.x, now.y - icon0Now.y), 40);
  seconds(0.55);
  // After two overlapping moves the icons stand exactly where a single choice of index 4 would put
  // them; nothing of the interrupted move remains.
  for (int i = 0; i < 12; ++i) {
    const engine::Point slot = ML_MainScreen::slotOf(i, 4, 12);
    EXPECT_NEAR(screen->ZodiacIconList[static_cast<std::size_t>(i)]->x(), slot.x, 0.01) << i;
    EXPECT_NEAR(screen->ZodiacIconList[static_cast<std::size_t>(i)]->y(), slot.y, 0.01) << i;
    EXPECT_EQ(screen->ZodiacIconList[static_cast<std::size_t>(i)]->alpha(), i == 4 ? 0.0f : 1.0f) << i;
  }
  EXPECT_EQ(screen->ZodiacBigIcon->alpha(), 1.0f);
  EXPECT_EQ(DataManager::core().CurrentZodiacIndex, 4);
  EXPECT_EQ(screen->ClipnameTxt->text(), "clip A");  // a selection changes no clip
  EXPECT_EQ(server.count("/api/ClipText2"), 0u);
}

// Follows one pop-up through its life: it opens by itself for an earlier clip, is closed, gives
// way to the credits, and is opened again from the disc. The same predictpopup object serves each
// time, and each opening sends one request.
TEST_F(HoroscopeScreensTest, DiscOpensThePredictionOfTheSignAndClipAndCloseClosesEverything) {
  server.reply("/api/ClipText2", Reply::json(R"({"text":"ป่าไม้ร่มรื่น"})"));
  ML_MainScreen* screen = wheel(2, 3, 1);  // clip 1 has the id "57"
  ASSERT_NE(screen, nullptr);
  ASSERT_TRUE(arrived(screen));
  EXPECT_EQ(screen->ClipnameTxt->text(), "clip B");
  // Opened from the history with another clip than the first: the prediction comes by itself.
  ASSERT_TRUE(AnimPopUpManager::isPopUp(screen->predictpopup.get()));
  ASSERT_TRUE(runUntil([&] { return !screen->predictpopup->isLoading(); }));
  const nlohmann::json body = lastPredictBody();
  EXPECT_EQ(body["fid"], 2);
  // The list gave this id as the string "57", the request must carry it as a number.
  EXPECT_EQ(body["clipId"], 57);
  EXPECT_TRUE(body["clipId"].is_number());
  // seq counts the signs from 1: index 3 is sent as 4.
  EXPECT_EQ(body["seq"], 4);
  EXPECT_EQ(body["token"], "t1");
  // Taking the shaping back gives the text the service sent, so no character was lost. The next
  // check proves that the text was in fact shaped, without which this one would pass for untouched
  // text too.
  EXPECT_EQ(core::u8(engine::plainThai(core::u16(shown(*screen)))), "ป่าไม้ร่มรื่น");
  EXPECT_NE(shown(*screen), "ป่าไม้ร่มรื่น");  // shaped for the fonts

  // Lets the pop-up finish sliding in, so that its close button has arrived when it is tapped.
  seconds(0.6);
  tapOn(screen->predictpopup->btn_close.get());
  seconds(0.6);
  EXPECT_TRUE(AnimPopUpManager::popUps().empty());

  tapOn(screen->btn_info.get());
  seconds(0.6);
  ASSERT_TRUE(AnimPopUpManager::isPopUp(screen->infopopup.get()));
  EXPECT_EQ(screen->infopopup->infoTF->text(), ML_InfoItem::creditOf(2));
  tapOn(screen->infopopup->btn_close.get());
  seconds(0.6);
  EXPECT_TRUE(AnimPopUpManager::popUps().empty());

  // The same pop-up again, for the clip and sign of now; one request each time.
  tapOn(screen->btn_zodiac_bg.get());
  ASSERT_TRUE(runUntil([&] { return !screen->predictpopup->isLoading(); }));
  EXPECT_EQ(server.count("/api/ClipText2"), 2u);
  seconds(0.6);
  EXPECT_TRUE(AnimPopUpManager::isPopUp(screen->predictpopup.get()));
}

// Separates the ways a reading can be missing: still pending (busy sign and an empty field),
// answered without a text (the no-prediction line), and failed (a failure line with a retry). The
// steps share one screen, and from the tap on index 7 onwards the chosen sign stays the same.
TEST_F(HoroscopeScreensTest, EmptyTextsAndFailuresShowNoPredictionAndTheOldTextStaysUntilTheNewOne) {
  ML_MainScreen* screen = wheel(1);
  ASSERT_NE(screen, nullptr);
  ASSERT_TRUE(arrived(screen));
  auto openAndWait = [&] {
    tapOn(screen->btn_zodiac_bg.get());
    EXPECT_TRUE(runUntil([&] { return !screen->predictpopup->isLoading(); }));
    seconds(0.6);
  };
  auto close = [&] {
    tapOn(screen->predictpopup->btn_close.get());
    seconds(0.6);
  };
  openAndWait();
  // Kept for the end of the test, where each retry must bring the same text on the screen again.
  const std::string first = shown(*screen);
  EXPECT_NE(first.find("ดวงดี"), std::string::npos);
  close();

  // Another sign: the busy sign, not the first sign's text, until the second answer.
  server.reply("/api/ClipText2", Reply::of(Reply::Kind::Hang));
  tapOn(screen->ZodiacIconList[7].get());
  seconds(0.6);
  tapOn(screen->btn_zodiac_bg.get());
  EXPECT_TRUE(screen->predictpopup->isLoading());
  // Waits until the service has the second request, since lastPredictBody below would otherwise
  // still read the first one, with seq 1 instead of 8.
  ASSERT_TRUE(runUntil([&] { return server.count("/api/ClipText2") == 2; }));
  seconds(0.6);
  EXPECT_EQ(shown(*screen), "");
  EXPECT_TRUE(screen->predictpopup->busy->visible());
  EXPECT_EQ(lastPredictBody()["seq"], 8);

  // Closing while it is pending drops it: nothing arrives later.
  close();
  EXPECT_FALSE(screen->predictpopup->isLoading());
  // Released after the pop-up was closed and given half a second, so an answer that was not
  // dropped would have time to show up in the field.
  server.releaseHung();
  seconds(0.5);
  EXPECT_EQ(shown(*screen), "");

  // An answer without a text reads as none; a failed request says so, with a retry that asks again.
  const Reply empty[] = {Reply::json(R"({"text":""})"), Reply::json(R"({"nothing":1})")};
  for (const Reply& reply : empty) {
    server.reply("/api/ClipText2", reply);
    openAndWait();
    EXPECT_EQ(shown(*screen), kNoPrediction) << reply.body;
    EXPECT_FALSE(screen->predictpopup->busy->visible());
    EXPECT_TRUE(message().empty());
    close();
  }
  // A refused request and a successful one whose body cannot be read are handled alike. Each pass
  // ends with a retry that brings a reading, which is why the memory is emptied at the start of
  // every pass and not once before the loop.
  const Reply failures[] = {Reply::withStatus(500), Reply::json("not json")};
  for (const Reply& reply : failures) {
    // With nothing kept for the sign (a kept reading would stand in for the failure).
    ASSERT_FALSE(DataManager::core().Memory.forget());
    server.reply("/api/ClipText2", reply);
    openAndWait();
    EXPECT_EQ(shown(*screen), "") << reply.body;
    EXPECT_FALSE(screen->predictpopup->busy->visible());
    EXPECT_TRUE(screen->predictpopup->failTF->visible());
    ASSERT_TRUE(screen->predictpopup->btn_retry->visible());
    EXPECT_TRUE(message().empty());
    EXPECT_TRUE(AnimPopUpManager::isPopUp(screen->predictpopup.get()));
    // Counted, and the good answer scripted, before the tap: the retry must send exactly one new
    // request and find the service working again.
    const int asked = server.count("/api/ClipText2");
    server.reply("/api/ClipText2", Reply::json(R"({"text":"ดวงดีมาก"})"));
    tapOn(screen->predictpopup->btn_retry.get());
    ASSERT_TRUE(runUntil([&] { return !screen->predictpopup->isLoading(); }));
    EXPECT_EQ(server.count("/api/ClipText2"), asked + 1);
    EXPECT_EQ(shown(*screen), first);
    EXPECT_FALSE(screen->predictpopup->btn_retry->visible());
    close();
  }
}

// A share asked for while the reading comes: the promotional post (which does not carry the reading) goes
// over the open pop-up, the picture of the reading is refused in Thai rather than sent empty and reported
// as sent; either way the reading still arrives, and then the picture goes.
TEST_F(HoroscopeScreensTest, SharingWhileTheReadingComesNeverReportsAnEmptyPictureAsSent) {
  // A held answer waits at the service until releaseHung() and is then delivered with this text.
  // That keeps the pop-up loading for as long as the test needs.
  server.reply("/api/ClipText2", Reply::held(R"({"text":"ดวงดีมาก"})"));
  ML_MainScreen* screen = wheel(3);
  ASSERT_NE(screen, nullptr);
  ASSERT_TRUE(arrived(screen));
  tapOn(screen->btn_zodiac_bg.get());
  seconds(0.6);
  ASSERT_TRUE(screen->predictpopup->isLoading());

  tapOn(screen->predictpopup->btn_share.get());
  EXPECT_EQ(message(), "คุณต\uF70Bองการแชร\uF70Eบนเฟซบุ\uF70Cกไหม");
  // Declining the question must close just the message: the pop-up beneath it stays open and its
  // request goes on.
  tapOn(AnimPopUpManager::msg_popup()->cancelButton());
  seconds(0.6);
  EXPECT_TRUE(AnimPopUpManager::isPopUp(screen->predictpopup.get()));
  EXPECT_TRUE(screen->predictpopup->isLoading());

  tapOn(screen->predictpopup->btn_sharepicture.get());
  // The expected text goes through the same shaping as the message on the screen, so the plain
  // constant can be compared with it.
  EXPECT_EQ(message(), ThaiUtil::fix(kPictureNotYet));
  EXPECT_TRUE(screen->predictpopup->isLoading());
  tapOn(AnimPopUpManager::msg_popup()->okButton());
  seconds(0.6);

  server.releaseHung();
  ASSERT_TRUE(runUntil([&] { return !screen->predictpopup->isLoading(); }));
  EXPECT_EQ(shown(*screen), ThaiUtil::fix("ดวงดีมาก"));
  EXPECT_TRUE(screen->predictpopup->hasReading());
  tapOn(screen->predictpopup->btn_sharepicture.get());
  // Checks that the refusal no longer comes once there is a reading; what the share shows instead
  // is left open here.
  EXPECT_NE(message(), ThaiUtil::fix(kPictureNotYet));
}

TEST_F(HoroscopeScreensTest, FailedClipListSaysSoAndItsConfirmLeadsToTheHub) {
  // A list that is null is a failure just like the status 500. An empty array is not: it is a
  // valid answer meaning no clips, covered by the next test.
  for (const Reply& reply : {Reply::withStatus(500), Reply::json(R"({"texts":null})")}) {
    server.reply("/api/AvailableClipList2", reply);
    ML_MainScreen* screen = wheel(1);
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(runUntil([&] { return !message().empty(); }));
    EXPECT_EQ(message(), "ไม\uF70Aสามารถเชื่อมต\uF70Aอระบบ");
    // The request object is gone as soon as the failure is shown, while the screen itself still
    // waits for the confirmation.
    EXPECT_EQ(screen->availableclip_api, nullptr);
    tapOn(AnimPopUpManager::msg_popup()->okButton());
    // Also waits for the transition to end, because the next pass opens another wheel from here.
    ASSERT_TRUE(runUntil([&] {
      return main->navigator()->activeScreenId() == "chooseastro" && !main->navigator()->isTransitionActive();
    }));
    EXPECT_TRUE(message().empty());
  }
}

// The clip index comes from an earlier list and can lie past the end of the one that arrives. With
// two clips, index 3 falls back to 0, and the request then carries the id 5 of that clip. With
// none there is no id to send, so no request is made.
TEST_F(HoroscopeScreensTest, EmptyOrShortClipListsNeverAskForAMadeUpClip) {
  // Empty: the strip says there is no prediction; the disc says the same without asking.
  server.reply("/api/AvailableClipList2", Reply::json(R"({"texts":[]})"));
  ML_MainScreen* screen = wheel(1, 0, 2);
  ASSERT_NE(screen, nullptr);
  ASSERT_TRUE(arrived(screen));
  EXPECT_EQ(screen->ClipnameTxt->text(), kNoPrediction);
  EXPECT_TRUE(AnimPopUpManager::popUps().empty());
  tapOn(screen->btn_zodiac_bg.get());
  seconds(0.6);
  EXPECT_TRUE(AnimPopUpManager::isPopUp(screen->predictpopup.get()));
  EXPECT_EQ(shown(*screen), kNoPrediction);
  EXPECT_EQ(server.count("/api/ClipText2"), 0u);
  tapOn(screen->predictpopup->btn_close.get());
  seconds(0.6);

  // Shorter than the clip chosen in the history: the newest clip stands in and nothing opens.
  server.reply("/api/AvailableClipList2",
               Reply::json(R"({"texts":[{"id":5,"name":"only"},{"id":6,"name":"two"}]})"));
  screen = wheel(1, 0, 3);
  ASSERT_NE(screen, nullptr);
  ASSERT_TRUE(arrived(screen));
  EXPECT_EQ(screen->ClipnameTxt->text(), "only");
  // The fallback is written back to DataManager, so a later screen does not meet the index that is
  // out of range again.
  EXPECT_EQ(DataManager::core().CurrentAvailableClipIndex, 0);
  seconds(0.6);
  // An earlier clip normally opens its prediction by itself. Here the clip that was asked for does
  // not exist, so the newest one must not open in its place.
  EXPECT_TRUE(AnimPopUpManager::popUps().empty());
  tapOn(screen->btn_zodiac_bg.get());
  ASSERT_TRUE(runUntil([&] { return !screen->predictpopup->isLoading(); }));
  EXPECT_EQ(lastPredictBody()["clipId"], 5);
}

// The disc tapped while the clip list is still on its way (held by the service until released).
void HoroscopeScreensTest::discBeforeTheList(int clip, const char* name) {
  server.reply("/api/AvailableClipList2", Reply::held(kClips3));
  ML_MainScreen* screen = wheel(2, 1, clip);
  ASSERT_NE(screen, nullptr);
  EXPECT_FALSE(screen->clipsArrived());
  // Tapped while there is no clip id to send. The pop-up opens at once, and the request has to
  // follow by itself when the list arrives.
  tapOn(screen->btn_zodiac_bg.get());
  EXPECT_TRUE(AnimPopUpManager::isPopUp(screen->predictpopup.get()));
  EXPECT_FALSE(screen->predictpopup->isLoading());  // no clip to ask about yet

  server.releaseHung();
  ASSERT_TRUE(arrived(screen));
  EXPECT_EQ(screen->ClipnameTxt->text(), name);
  ASSERT_TRUE(runUntil([&] { return !screen->predictpopup->isLoading(); }));
  seconds(0.6);
  EXPECT_EQ(server.count("/api/ClipText2"), 1u) << clip;
  // Counts how often this very pop-up is in the list of open ones; being opened by the tap and
  // again by the list would make it 2. The cast gives the pointer the element type that std::count
  // compares with.
  EXPECT_EQ(std::count(AnimPopUpManager::popUps().begin(), AnimPopUpManager::popUps().end(),
                       std::static_pointer_cast<engine::DisplayObject>(screen->predictpopup)),
            1);
  // Knows the ids for clip 0 and clip 2 alone, the two that the callers pass; another clip needs
  // its own expected id here.
  EXPECT_EQ(lastPredictBody()["clipId"], clip == 0 ? 101 : 9);
  EXPECT_NE(shown(*screen).find("ดวงดี"), std::string::npos);
  tapOn(screen->predictpopup->btn_close.get());
  seconds(0.6);
  EXPECT_TRUE(AnimPopUpManager::popUps().empty());
}

TEST_F(HoroscopeScreensTest, DiscTappedBeforeTheListWaitsForItAndAsksOnce) {
  // Clip 0 opens nothing by itself, so the one request can come only from the tap that was
  // remembered.
  discBeforeTheList(0, "clip A");
}

// Opened from the history: the list's arrival would open the prediction too; it is shown once, asked once.
TEST_F(HoroscopeScreensTest, DiscTappedBeforeTheListOfAnEarlierClipOpensOnceWithOneRequest) {
  discBeforeTheList(2, "clip C");
}

// Covers two ways off the wheel. Leaving with a request pending must drop the request and the
// pop-up, and a trip to the history and back must bring a new wheel with the same sign and clip.
TEST_F(HoroscopeScreensTest, LeavingReleasesRequestsAndPopUpsAndKeepsTheSign) {
  server.reply("/api/ClipText2", Reply::of(Reply::Kind::Hang));
  ML_MainScreen* screen = wheel(1, 0, 1);
  ASSERT_NE(screen, nullptr);
  ASSERT_TRUE(arrived(screen));
  tapOn(screen->ZodiacIconList[9].get());  // the modal pop-up is still sliding in: blocked
  EXPECT_EQ(DataManager::core().CurrentZodiacIndex, 0);
  // A weak pointer, so that the test does not itself keep the pop-up alive. After leaving it may
  // be destroyed or still held somewhere; in the second case it must be disposed and no longer
  // loading.
  std::weak_ptr<ML_PredictItem> popup = screen->predictpopup;
  ASSERT_TRUE(screen->predictpopup->isLoading());
  screen->leaveTo("chooseastro");
  ASSERT_TRUE(runUntil([&] {
    return main->navigator()->activeScreenId() == "chooseastro" && !main->navigator()->isTransitionActive();
  }));
  seconds(0.6);
  EXPECT_TRUE(AnimPopUpManager::popUps().empty());
  if (auto p = popup.lock()) {
    EXPECT_TRUE(p->isDisposed());
    EXPECT_FALSE(p->isLoading());
  }

  // The history and back keep the sign and the clip.
  server.reply("/api/ClipText2", Reply::json(R"({"text":"x"})"));
  screen = wheel(1, 0, 0);
  ASSERT_TRUE(arrived(screen));
  tapOn(screen->ZodiacIconList[9].get());
  seconds(0.6);
  tapOn(screen->btn_history.get());
  // Touch is off from the tap on, so a second tap during the transition cannot start another
  // change of screen.
  EXPECT_FALSE(screen->touchable());
  ASSERT_TRUE(runUntil([&] {
    return main->navigator()->activeScreenId() == "ml_history" && !main->navigator()->isTransitionActive();
  }));
  stage_->keyDown(engine::Key::Back);
  ASSERT_TRUE(runUntil([&] {
    return main->navigator()->activeScreenId() == "ml_main" && !main->navigator()->isTransitionActive();
  }));
  // Fetched again from the navigator, because the pointer from before the visit to the history
  // must not be used for the wheel shown now. The cast gives null if another kind of screen is
  // active.
  screen = dynamic_cast<ML_MainScreen*>(main->navigator()->activeScreen());
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->zodiacIndex, 9);
  EXPECT_EQ(DataManager::core().CurrentAvailableClipIndex, 0);
  ASSERT_TRUE(arrived(screen));
  seconds(0.6);
  EXPECT_TRUE(AnimPopUpManager::popUps().empty());
  EXPECT_EQ(screen->ZodiacIconList[9]->alpha(), 0.0f);
}

// A clip's name from the service can be of any length: on the wheel and in the history it wraps onto two
// lines, shrinks no further than the app's smallest size and ends in "…", inside its box.
TEST_F(HoroscopeScreensTest, LongClipNamesWrapOrEndInAnEllipsisWithoutShrinkingOrCollidingAnywhere) {
  const std::string longName = "ดวงประจำวันพฤหัสบดีที่ 24 กุมภาพันธ์ 2569 ฉบับพิเศษสำหรับผู้ที่เกิดในปีนักษัตรทั้งสิบสองราศี";
  nlohmann::json clips = {{"texts", nlohmann::json::array()}};
  for (int i = 0; i < 3; ++i) clips["texts"].push_back({{"id", 100 + i}, {"name", longName}});
  server.reply("/api/AvailableClipList2", Reply::json(clips.dump()));
  // Runs the layout check over the display tree as it stands and joins the messages. An empty
  // string means no findings, and when the comparison fails the test output shows them all.
  auto findings = [this] {
    std::string out;
    const auto dump = nlohmann::json::parse(engine::dumpDisplayTree(*stage_, nullptr));
    for (const layoutcheck::Finding& f : layoutcheck::check(dump, main->navigator()->activeScreenId()))
      out += f.message + "\n";
    return out;
  };

  ML_MainScreen* screen = wheel(1);
  ASSERT_NE(screen, nullptr);
  ASSERT_TRUE(arrived(screen));
  seconds(0.6);
  // text() keeps the full name; the shortening exists only in the laid-out lines, which is where
  // the ellipsis is looked for.
  EXPECT_EQ(screen->ClipnameTxt->text(), longName);
  EXPECT_GE(screen->ClipnameTxt->effectiveFontSize(), SoravaHoroTheme::kMinTextSize);
  const std::vector<engine::TextField::Line> lines = screen->ClipnameTxt->lines();
  // Has to stop the test on another number of lines, as lines[1] is read next.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[1].ellipsis);
  EXPECT_EQ(findings(), "");

  // No list is scripted for the history: it shows the three clips that the wheel's request left in
  // DataManager.
  ML_HistoryScreen* history = show<ML_HistoryScreen>("ml_history");
  ASSERT_NE(history, nullptr);
  ASSERT_EQ(history->historyThumbList.size(), 3u);
  seconds(0.1);
  for (const auto& entry : history->historyThumbList) {
    EXPECT_GE(entry->weekTxt->effectiveFontSize(), SoravaHoroTheme::kMinTextSize);
    EXPECT_TRUE(entry->weekTxt->lines().back().ellipsis);
  }
  EXPECT_EQ(findings(), "");
}

// --- The history ---

class HistoryScreenTest : public HoroscopeScreensTest {
 protected:
  // Fills DataManager directly with made-up clips, ids from 100 and names from "clip 0", so the
  // history needs no service. Returning to the wheel is different: it asks for the list again, and
  // the test has to script one long enough for the chosen index.
  ML_HistoryScreen* history(int clips, int fid = 1) {
    DataManager& data = DataManager::core();
    data.fid = fid;
    data.AvailableClips.clear();
    for (int i = 0; i < clips; ++i)
      data.AvailableClips.emplace_back(std::to_string(100 + i), "clip " + std::to_string(i));
    data.CurrentAvailableClipIndex = 0;
    return show<ML_HistoryScreen>("ml_history");
  }
  bool backOnWheel() {
    return runUntil([&] {
      return main->navigator()->activeScreenId() == "ml_main" && !main->navigator()->isTransitionActive();
    });
  }
};

TEST_F(HistoryScreenTest, EntriesAlternateAndEachShowsThePlaySymbolAndTheName) {
  ML_HistoryScreen* screen = history(5);
  ASSERT_NE(screen, nullptr);
  ASSERT_EQ(screen->historyThumbList.size(), 5u);
  ASSERT_EQ(screen->container->numItems(), 5);
  for (std::size_t i = 0; i < 5; ++i) {
    ML_HistoryThumb& entry = *screen->historyThumbList[i];
    // 360 is the horizontal middle. Entries with an even index have the picture on the left, those
    // with an odd one on the right, and the name takes the other side.
    const bool pictureRight = entry.thumb->x() > 360;
    EXPECT_EQ(pictureRight, i % 2 == 1) << i;
    EXPECT_EQ(pictureRight, entry.weekTxt->x() < entry.thumb->x()) << i;
    ASSERT_NE(entry.playIcon, nullptr);
    EXPECT_NEAR(entry.playIcon->x(), entry.thumb->x() + entry.thumb->width() / 2 + 4, 0.01);
    EXPECT_EQ(entry.weekTxt->text(), "clip " + std::to_string(i));
    // The newest entry says so; the others are earlier days.
    EXPECT_EQ(entry.titleTxt->text(), i == 0 ? "ดวงใหม\uF70A" : "ดวงย\uF70Bอนหลัง") << i;
  }
  // Converted to stage coordinates, so the check covers the offsets of the containers around the
  // entry and not merely its place in the list.
  EXPECT_EQ(screen->historyThumbList[0]->localToGlobal({0, 0}).y, ML_HistoryScreen::kListTop);
  tapOn(screen->btn_info.get());
  seconds(0.6);
  ASSERT_TRUE(AnimPopUpManager::isPopUp(screen->infopopup.get()));
  EXPECT_EQ(screen->infopopup->infoTF->text(), ML_InfoItem::creditOf(1));
  tapOn(screen->infopopup->btn_close.get());
  seconds(0.6);
  EXPECT_TRUE(AnimPopUpManager::popUps().empty());
}

TEST_F(HistoryScreenTest, EmptyListShowsOnlyTheTitleAndTheInfoButton) {
  ML_HistoryScreen* screen = history(0);
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->container->numItems(), 0);
  EXPECT_TRUE(screen->historyThumbList.empty());
  stage_->keyDown(engine::Key::Back);
  EXPECT_TRUE(backOnWheel());
}

// What passes from the history to the wheel is the index and not the clip. The entry tapped is
// "clip 2" with id 102, but the wheel loads kClips3 and takes index 2 there: "clip C" with id 9.
// The sign at index 4 goes out as seq 5.
TEST_F(HistoryScreenTest, ChoosingTheThirdEntryOpensItsPredictionOnTheWheel) {
  history(5);
  ML_HistoryScreen* screen = dynamic_cast<ML_HistoryScreen*>(main->navigator()->activeScreen());
  ASSERT_NE(screen, nullptr);
  DataManager::core().CurrentZodiacIndex = 4;
  server.reply("/api/AvailableClipList2", Reply::json(kClips3));
  tapOn(screen->historyThumbList[2].get());
  EXPECT_EQ(DataManager::core().CurrentAvailableClipIndex, 2);
  EXPECT_FALSE(screen->touchable());
  ASSERT_TRUE(backOnWheel());
  auto* wheelScreen = dynamic_cast<ML_MainScreen*>(main->navigator()->activeScreen());
  ASSERT_NE(wheelScreen, nullptr);
  ASSERT_TRUE(arrived(wheelScreen));
  EXPECT_EQ(wheelScreen->ClipnameTxt->text(), "clip C");
  EXPECT_TRUE(AnimPopUpManager::isPopUp(wheelScreen->predictpopup.get()));
  ASSERT_TRUE(runUntil([&] { return !wheelScreen->predictpopup->isLoading(); }));
  EXPECT_EQ(lastPredictBody()["clipId"], 9);
  EXPECT_EQ(lastPredictBody()["seq"], 5);
}

// Three gestures on the same entry. A single step of 15 points exceeds the limit of 10 and becomes
// a scroll. Steps of 5 never do, so there the distance from the entry decides: past 40 points the
// press is dropped, at 35 it still chooses. The choosing gesture comes last because it leaves the
// screen.
TEST_F(HistoryScreenTest, ScrollStepsAndSlidingOffTheEntryDoNotChoose) {
  ML_HistoryScreen* screen = history(2);  // too short to scroll: the list never takes the finger
  ASSERT_NE(screen, nullptr);
  ML_HistoryThumb& entry = *screen->historyThumbList[1];
  const engine::Rect b = entry.bounds(nullptr);
  const float cx = b.x + b.width / 2, cy = b.y + b.height / 2;

  // One step longer than 10 points makes the gesture a scroll.
  press(cx, cy);
  EXPECT_TRUE(entry.isDown());
  EXPECT_FLOAT_EQ(entry.alpha(), 0.8f);
  move(cx + 15, cy);
  EXPECT_TRUE(screen->bScroll);
  release(cx + 15, cy);
  // The scroll mark is cleared by the release, so the next press starts as a possible choice
  // again.
  EXPECT_FALSE(screen->bScroll);
  EXPECT_FLOAT_EQ(entry.alpha(), 1.0f);
  EXPECT_FALSE(screen->hasLeft());

  // More than 40 points beyond the edge in small steps: the press is abandoned.
  press(cx, cy);
  // With steps of 5 the last move ends more than 40 and at most 45 points below the edge, so the
  // tolerance is passed wherever the loop happens to start.
  for (float y = cy; y <= b.bottom() + 45; y += 5) move(cx, y);
  EXPECT_FALSE(entry.isDown());
  EXPECT_FLOAT_EQ(entry.alpha(), 1.0f);
  release(cx, b.bottom() + 45);
  EXPECT_FALSE(screen->hasLeft());

  // Small steps within the tolerance still choose.
  press(cx, cy);
  for (float y = cy; y <= b.bottom() + 35; y += 5) move(cx, y);
  EXPECT_TRUE(entry.isDown());
  release(cx, b.bottom() + 35);
  EXPECT_TRUE(screen->hasLeft());
  EXPECT_EQ(DataManager::core().CurrentAvailableClipIndex, 1);
}

TEST_F(HistoryScreenTest, DraggingALongListScrollsWithoutChoosingAndHidesEntriesOutOfView) {
  ML_HistoryScreen* screen = history(14);
  ASSERT_NE(screen, nullptr);
  // Visibility of the entries is read after a frame has run with the list in place.
  frame();
  EXPECT_FALSE(screen->historyThumbList[13]->visible());
  EXPECT_TRUE(screen->historyThumbList[0]->visible());
  ML_HistoryThumb& entry = *screen->historyThumbList[2];
  const engine::Rect b = entry.bounds(nullptr);
  const float cx = b.x + b.width / 2, cy = b.y + b.height / 2;
  press(cx, cy);
  // Ten moves of 20 points with a frame after each, so the list follows the finger as in a real
  // drag, 200 points upwards in all.
  for (int k = 1; k <= 10; ++k) {
    move(cx, cy - 20.0f * k);
    frame();
  }
  release(cx, cy - 200);
  // Gives the list time to come to rest after the release, so a late choice would show as well.
  // The position is then checked loosely, as the exact resting point depends on how the scroll
  // runs out.
  seconds(3);
  EXPECT_FALSE(screen->hasLeft());
  EXPECT_GT(screen->container->verticalScrollPosition(), 100);
  EXPECT_EQ(DataManager::core().CurrentAvailableClipIndex, 0);
}

TEST_F(HistoryScreenTest, BackKeepsTheCurrentClip) {
  ML_HistoryScreen* screen = history(5);
  ASSERT_NE(screen, nullptr);
  // Set after history(), which resets the index to 0.
  DataManager::core().CurrentAvailableClipIndex = 3;
  // Four clips, so that index 3 exists. With the three of kClips3 the wheel would fall back to
  // index 0 when the list arrives.
  server.reply(
      "/api/AvailableClipList2",
      Reply::json(
          R"({"texts":[{"id":1,"name":"a"},{"id":2,"name":"b"},{"id":3,"name":"c"},{"id":4,"name":"d"}]})"));
  stage_->keyDown(engine::Key::Back);
  ASSERT_TRUE(backOnWheel());
  EXPECT_EQ(DataManager::core().CurrentAvailableClipIndex, 3);
}

}  // namespace
