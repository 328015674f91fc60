// The pickers, the couple entry and reading, and the registration screen inside the real screen flow,
// against a scripted service on loopback.

#include "AppTestSupport.h"
#include "ClipMaker.h"
#include "SoravaHoroEvents.h"
#include "SoravaHoroMain.h"
#include "TestServer.h"
#include "component/CP_InfoItem.h"
#include "component/CP_StellaLoad.h"
#include "component/DatePickItem.h"
#include "component/MessageBoxItem.h"
#include "component/TapButton.h"
#include "component/TimePickItem.h"
#include "core/Utf.h"
#include "engine/Thai.h"
#include "mainscreen/CP_MainScreen.h"
#include "mainscreen/CP_PredictScreen.h"
#include "mainscreen/ChooseAstroScreen.h"
#include "mainscreen/RegisterScreen.h"
#include "manager/AnimPopUpManager.h"
#include "manager/DataManager.h"
#include "manager/SoravaHoroAM.h"
#include "player/ClipPlayer.h"
#include "toolkit/Button.h"
#include "toolkit/ScreenNavigator.h"
#include "toolkit/ScrollContainer.h"
#include "toolkit/TextInput.h"
#include "util/FormatTime.h"
#include "util/ThaiUtil.h"

#include <cmath>

namespace {

const char* const kFillIn = "กรุณากรอกข\uF70Bอมูลให\uF70Bครบถ\uF70Bวน";

std::string plain(const std::string& shaped) {
  return core::u8(engine::plainThai(core::u16(shaped)));
}

class CoupleTest : public apptest::HubTest {
 protected:
  void SetUp() override {
    // The app's clock stands on 1 May 2024 (2567 of the Buddhist era).
    pinDate(2024, 5, 1, 10, 0);
    startToHub();
  }

  bool shown(const std::string& id) {
    return runUntil([&] { return settledOn(id); });
  }
  // A picker on the stage by itself, laid out and past its first selection.
  template <typename T>
  std::shared_ptr<T> pickerOnStage() {
    auto picker = engine::make<T>();
    stage_->addChild(picker);
    frames(2);
    return picker;
  }
  // Opens the picker from a field, turns the columns to the date and taps Set.
  void pickDate(TapButton* field, DatePickItem& picker, int day, int month, int yearBE) {
    tapOn(field);
    seconds(0.7);
    ASSERT_TRUE(AnimPopUpManager::isPopUp(&picker));
    picker.dayStepper().SelectItem(std::to_string(day));
    picker.monthStepper().SelectIndex(month - 1);
    picker.yearStepper().SelectItem(std::to_string(yearBE));
    tapOn(picker.btn_set.get());
    seconds(0.7);
  }
};

// --- steppers and pickers ---

TEST_F(CoupleTest, DatePickerStartsAtATypicalAdultsBirthYearAndOffersEveryYearUpToTheClocks) {
  auto picker = pickerOnStage<DatePickItem>();
  ASSERT_TRUE(picker->initialised());
  EXPECT_EQ(picker->dayStepper().SelectItem(), "1");
  EXPECT_EQ(picker->monthStepper().SelectItem(), "ม.ค.");
  EXPECT_EQ(picker->yearStepper().SelectItem(), "2537");
  const auto& years = picker->yearStepper().listItem();
  ASSERT_EQ(years.size(), 2567u - 2450u + 1u + 2u);  // with the empty ends
  EXPECT_EQ(years.front(), "");
  EXPECT_EQ(years[1], "2450");
  EXPECT_EQ(years[years.size() - 2], "2567");
  EXPECT_EQ(picker->dayStepper().numlistscroll(), 30);

  // Another year on the clock moves the end of the column with it.
  pinDate(2031, 12, 31);
  auto later = pickerOnStage<DatePickItem>();
  EXPECT_EQ(later->yearStepper().SelectItem(), "2544");
  EXPECT_EQ(later->lastYear(), 2574);

  // A member's own birth date, handed in by the screen, and one the picker cannot show.
  later->setInitialDate(DatePickItem::parseDisplayDate("5 มีนาคม 2533"));
  EXPECT_EQ(later->dayStepper().SelectItem(), "5");
  EXPECT_EQ(later->monthStepper().SelectItem(), "มี.ค.");
  EXPECT_EQ(later->yearStepper().SelectItem(), "2533");
  for (const char* bad : {"", "5 March 2533", "31 กุมภาพันธ\uF70E 2533", "5 มีนาคม 2300", "x มีนาคม 2533"})
    EXPECT_FALSE(DatePickItem::parseDisplayDate(bad)) << bad;
}

TEST_F(CoupleTest, DatePickerReportsNoDayAfterToday) {
  pinDate(2024, 4, 10);
  auto picker = pickerOnStage<DatePickItem>();
  picker->yearStepper().SelectItem("2567");
  picker->monthStepper().SelectIndex(7);
  picker->dayStepper().SelectIndex(19);
  core::EventData got;
  core::Subscription sub(*picker, appevents::kSet, [&](core::Event& e) { got = e.data(); });
  tapOn(picker->btn_set.get());
  EXPECT_EQ(got["dob"], "2024-4-10");
  EXPECT_EQ(picker->monthStepper().SelectItem(), "เม.ย.");
  EXPECT_EQ(picker->dayStepper().SelectItem(), "10");
}

TEST_F(CoupleTest, DatePickerSendsOneRealDayInBothForms) {
  auto picker = pickerOnStage<DatePickItem>();
  core::EventData got;
  picker->addEventListener(appevents::kSet, [&](core::Event& e) { got = e.data(); });
  struct Case {
    int day, month, year;
    const char* dob;
    const char* fulldate;
  };
  const Case cases[] = {
      {5, 3, 2533, "1990-3-5", "5 มีนาคม 2533"},
      {31, 12, 2450, "1907-12-31", "31 ธันวาคม 2450"},
      // Days the month does not have stand for its last day, in both forms.
      {31, 2, 2533, "1990-2-28", "28 กุมภาพันธ\uF70E 2533"},
      {30, 2, 2543, "2000-2-29", "29 กุมภาพันธ\uF70E 2543"},
      {31, 4, 2567, "2024-4-30", "30 เมษายน 2567"},
  };
  for (const Case& c : cases) {
    picker->dayStepper().SelectItem(std::to_string(c.day));
    picker->monthStepper().SelectIndex(c.month - 1);
    picker->yearStepper().SelectItem(std::to_string(c.year));
    tapOn(picker->btn_set.get());
    EXPECT_EQ(got["dob"], c.dob);
    EXPECT_EQ(got["fulldate"], c.fulldate);
    seconds(1.2);
  }
  // The feedback dims the tapped half for a moment.
  tapOn(picker->btn_cancel.get());
  EXPECT_TRUE(picker->dim->visible());
  EXPECT_EQ(picker->dim->x(), 0);
  seconds(0.2);
  EXPECT_FALSE(picker->dim->visible());
}

TEST_F(CoupleTest, DayColumnFollowsToTheMonthsLastDayWhenTheMonthIsShorter) {
  auto picker = pickerOnStage<DatePickItem>();
  picker->yearStepper().SelectItem("2533");
  picker->dayStepper().SelectItem("31");
  picker->monthStepper().SelectIndex(0);
  // One row down on the month column: February.
  tapOn(picker->monthStepper().btn_down.get());
  seconds(1.5);
  EXPECT_EQ(picker->monthStepper().SelectItem(), "ก.พ.");
  EXPECT_EQ(picker->dayStepper().SelectItem(), "28");
}

// In February the days 29 to 31 show greyed; the day column's arrow, a flick and a drag past them all
// stand on the 28th, never passing through the days the month lacks. March gives them back.
TEST_F(CoupleTest, DaysTheMonthLacksShowGreyedAndTheDayColumnSkipsThem) {
  auto picker = pickerOnStage<DatePickItem>();
  ScrollStepperItem& days = picker->dayStepper();
  toolkit::ScrollContainer& column = *days.scroller;
  picker->yearStepper().SelectItem("2533");
  picker->monthStepper().SelectIndex(0);
  days.SelectItem("28");
  tapOn(picker->monthStepper().btn_down.get());
  seconds(1.5);
  ASSERT_EQ(picker->monthStepper().SelectItem(), "ก.พ.");
  for (int day = 1; day <= 31; ++day)
    EXPECT_FLOAT_EQ(days.row(day - 1)->alpha(), day <= 28 ? 1.f : ScrollStepperItem::kUnchoosableAlpha)
        << day;

  tapOn(days.btn_down.get());
  for (int k = 0; k < 90; ++k) {
    frame();
    ASSERT_LE(column.verticalScrollPosition(), 27 * 55.f) << "frame " << k;
  }
  EXPECT_EQ(days.SelectItem(), "28");

  // A fast drag far down the list: the flick's settle comes back to the 28th.
  const engine::Rect r = column.bounds(nullptr);
  const float x = r.x + r.width / 2, y = r.y + r.height / 2;
  press(x, y);
  frame();
  move(x, y - 60);
  frame();
  move(x, y - 150);
  frame();
  release(x, y - 150);
  frame();
  seconds(4);
  EXPECT_EQ(days.SelectItem(), "28");

  tapOn(picker->monthStepper().btn_down.get());
  seconds(1.5);
  EXPECT_FLOAT_EQ(days.row(30)->alpha(), 1.f);
  tapOn(days.btn_down.get());
  seconds(1.5);
  EXPECT_EQ(days.SelectItem(), "29");
}

// One notch of the mouse wheel is one row (80 points of wheel, more than a row's 55); notches in quick
// succession add up, a trackpad's fractions make a notch together. A drag that starts beside an arrow,
// within the column's width, moves that column.
TEST_F(CoupleTest, AWheelNotchMovesOneRowAndADragBesideAnArrowMovesItsColumn) {
  auto picker = pickerOnStage<DatePickItem>();
  ScrollStepperItem& days = picker->dayStepper();
  toolkit::ScrollContainer& column = *days.scroller;
  days.SelectIndex(4);
  const engine::Rect r = column.bounds(nullptr);
  const float x = r.x + r.width / 2, y = r.y + r.height / 2;
  struct Case {
    std::vector<float> deltas;
    const char* expected;
  };
  const Case cases[] = {
      {{engine::kPointsPerWheelNotch}, "6"},
      {{engine::kPointsPerWheelNotch, engine::kPointsPerWheelNotch, engine::kPointsPerWheelNotch}, "9"},
      {{-engine::kPointsPerWheelNotch}, "8"},
      {{20, 20, 20, 20}, "9"},
      {{20, 20}, "9"},  // half a notch: nothing yet
  };
  for (const Case& c : cases) {
    for (float d : c.deltas) {
      stage_->wheel(x, y, 0, d);
      frame();
    }
    seconds(1.5);
    EXPECT_EQ(days.SelectItem(), c.expected) << c.deltas.size() << " x " << c.deltas.front();
    EXPECT_FLOAT_EQ(column.verticalScrollPosition(), days.SelectIndex() * 55.f);
  }

  // On the day column's arrows (which are wider than the column), then beside the year column's: a
  // drag moves the column and the arrow under the finger does not step it as well.
  ScrollStepperItem& years = picker->yearStepper();
  const struct {
    ScrollStepperItem* stepper;
    engine::DisplayObject* area;
    bool beside;
  } drags[] = {{&days, days.btn_down.get(), false},
               {&days, days.btn_up.get(), false},
               {&years, years.grip_down.get(), true},
               {&years, years.grip_up.get(), true}};
  for (const auto& d : drags) {
    const engine::Rect g = d.area->bounds(nullptr);
    const float gx = d.beside ? g.x + 2 : g.x + g.width / 2, gy = g.y + g.height / 2;
    if (d.beside) {
      ASSERT_EQ(stage_->hitTestStage({gx, gy}), d.area);
    }
    const int before = d.stepper->SelectIndex();
    const bool down = d.area == d.stepper->btn_down.get() || d.area == d.stepper->grip_down.get();
    const float way = down ? -1 : 1;  // from below the rows the finger goes up, from above down
    press(gx, gy);
    frame();
    for (int k = 1; k <= 37; ++k) {
      move(gx, gy + way * 3.0f * k);  // 111 points: two rows
      frames(2);
    }
    frames(10);
    release(gx, gy + way * 111);
    frame();
    seconds(1.2);
    EXPECT_EQ(d.stepper->SelectIndex(), before - static_cast<int>(way) * 2) << d.area->name();
  }
}

// A flick that starts at an arrow, or beside it, coasts as the same flick on the rows does and comes to
// rest on the same whole row.
TEST_F(CoupleTest, AFlickFromAnArrowCoastsLikeOneOnTheColumn) {
  auto picker = pickerOnStage<DatePickItem>();
  ScrollStepperItem& years = picker->yearStepper();
  ScrollStepperItem& days = picker->dayStepper();
  // 60 points up in four frames, let go at speed.
  auto flick = [&](ScrollStepperItem& stepper, float x, float y) {
    stepper.SelectIndex(2);
    frames(2);
    const int before = stepper.SelectIndex();
    press(x, y);
    frame();
    for (int k = 1; k <= 4; ++k) {
      move(x, y - 15.0f * k);
      frame();
    }
    release(x, y - 60);
    frame();
    seconds(4);
    EXPECT_FLOAT_EQ(stepper.scroller->verticalScrollPosition(), stepper.SelectIndex() * 55.f);
    return stepper.SelectIndex() - before;
  };
  const engine::Rect rows = years.scroller->bounds(nullptr);
  const engine::Rect beside = years.grip_down->bounds(nullptr);
  ASSERT_EQ(stage_->hitTestStage({beside.x + 2, beside.y + beside.height / 2}), years.grip_down.get());
  const int onRows = flick(years, rows.x + rows.width / 2, rows.y + rows.height - 10);
  EXPECT_GT(onRows, 3) << "the finger moved one row; the flick coasts on";
  EXPECT_EQ(flick(years, beside.x + 2, beside.y + beside.height / 2), onRows);

  const engine::Rect dayRows = days.scroller->bounds(nullptr);
  const engine::Rect arrow = days.btn_down->bounds(nullptr);
  const int onDayRows = flick(days, dayRows.x + dayRows.width / 2, dayRows.y + dayRows.height - 10);
  EXPECT_GT(onDayRows, 3);
  EXPECT_EQ(flick(days, arrow.x + arrow.width / 2, arrow.y + arrow.height / 2), onDayRows)
      << "and the arrow under the finger does not step it as well";
}

TEST_F(CoupleTest, StepperSettlesOnTheNearestRowAndArrowsMoveOneRowWithoutWrapping) {
  auto picker = pickerOnStage<DatePickItem>();
  ScrollStepperItem& days = picker->dayStepper();
  toolkit::ScrollContainer& column = *days.scroller;
  ASSERT_TRUE(days.IsReadyToInit());
  EXPECT_FLOAT_EQ(column.maxVerticalScrollPosition(), 30 * 55.f);

  // A slow drag released between rows settles on the nearer one, within a second.
  const engine::Rect r = column.bounds(nullptr);
  const float x = r.x + r.width / 2, y = r.y + r.height / 2;
  press(x, y);
  frame();
  for (int k = 1; k <= 30; ++k) {
    move(x, y - 3.0f * k);  // 90 points up: row 1.64
    frames(3);
  }
  frames(10);  // the finger rests: no flick
  release(x, y - 90);
  frame();
  seconds(1.1);
  EXPECT_FLOAT_EQ(column.verticalScrollPosition(), 110);
  EXPECT_EQ(days.SelectItem(), "3");

  // Halves go up.
  column.setVerticalScrollPosition(55 * 4 + 27.5f);
  EXPECT_EQ(days.SelectIndex(), 5);

  // The arrows: one row in half a second, from the nearest row.
  days.SelectIndex(0);
  tapOn(days.btn_up.get());
  seconds(0.6);
  EXPECT_EQ(days.SelectItem(), "1");  // no wrap at the first value
  tapOn(days.btn_down.get());
  seconds(0.6);
  EXPECT_EQ(days.SelectItem(), "2");
  days.SelectIndex(30);
  tapOn(days.btn_down.get());
  seconds(0.6);
  EXPECT_EQ(days.SelectItem(), "31");  // nor at the last

  // An arrow during a flick stops it and moves one row from where it stood.
  days.SelectIndex(0);
  press(x, y);
  frame();
  move(x, y - 40);
  frame();
  move(x, y - 120);
  frame();
  release(x, y - 120);
  frame();
  frames(2);
  ASSERT_TRUE(column.isScrolling());
  const engine::Rect arrow = days.btn_down->bounds(nullptr);
  press(arrow.x + arrow.width / 2, arrow.y + arrow.height / 2);
  frame();
  const int nearest = days.SelectIndex();
  release(arrow.x + arrow.width / 2, arrow.y + arrow.height / 2);
  EXPECT_FALSE(column.isDragging());
  seconds(1.6);
  EXPECT_EQ(days.SelectIndex(), nearest + 1);

  // Selecting by value ignores "" and unknown values.
  days.SelectItem("12");
  days.SelectItem("");
  days.SelectItem("32");
  EXPECT_EQ(days.SelectItem(), "12");
  EXPECT_EQ(days.SelectIndex(), 11);
}

TEST_F(CoupleTest, SetWhileTheColumnMovesReportsTheNearestRow) {
  auto picker = pickerOnStage<DatePickItem>();
  core::EventData got;
  picker->addEventListener(appevents::kSet, [&](core::Event& e) { got = e.data(); });
  picker->yearStepper().SelectItem("2533");
  picker->monthStepper().scroller->scrollToPosition(55 * 4, 1.0, engine::Ease::Linear);
  seconds(0.6);  // 132 points: row 2.4
  tapOn(picker->btn_set.get());
  EXPECT_EQ(got["dob"], "1990-3-1");
}

// Set mid-flick, then the picker slides out while the flick would go on: the column stands on the row it
// reported, so the picker opened again shows that month and Set gives it again. A column that leaves the
// stage after a cancel stands on a row too, not between two.
TEST_F(CoupleTest, AColumnLeavingTheStageStandsOnTheRowItReported) {
  auto picker = engine::make<DatePickItem>();
  std::vector<std::string> got;
  picker->addEventListener(appevents::kSet, [&](core::Event& e) { got.push_back(e.get("dob")); });
  AnimPopUpManager::addPopUp(picker, true, true);
  seconds(0.7);
  picker->yearStepper().SelectItem("2533");
  toolkit::ScrollContainer& months = *picker->monthStepper().scroller;
  months.scrollToPosition(55 * 8, 2.0, engine::Ease::Linear);
  seconds(0.6);  // 132 points: row 2.4
  tapOn(picker->btn_set.get());
  AnimPopUpManager::removeAllPopUp();
  seconds(0.3);
  EXPECT_EQ(months.verticalScrollPosition(), 2 * 55);
  seconds(0.4);
  ASSERT_FALSE(picker->isOnStage());
  EXPECT_EQ(months.verticalScrollPosition(), 2 * 55);

  AnimPopUpManager::addPopUp(picker, true, true);
  seconds(0.7);
  EXPECT_EQ(picker->monthStepper().SelectItem(), "มี.ค.");
  tapOn(picker->btn_set.get());
  EXPECT_EQ(got, (std::vector<std::string>{"1990-3-1", "1990-3-1"}));

  months.scrollToPosition(55 * 8, 2.0, engine::Ease::Linear);
  seconds(0.6);
  tapOn(picker->btn_cancel.get());
  AnimPopUpManager::removeAllPopUp();
  seconds(0.7);
  ASSERT_FALSE(picker->isOnStage());
  EXPECT_EQ(std::fmod(months.verticalScrollPosition(), 55.0f), 0.0f) << months.verticalScrollPosition();
  AnimPopUpManager::disposePopUp(picker);
}

TEST_F(CoupleTest, TimePickerStartsAtHalfPastEight) {
  auto picker = pickerOnStage<TimePickItem>();
  core::EventData got;
  int closes = 0;
  picker->addEventListener(appevents::kSet, [&](core::Event& e) { got = e.data(); });
  picker->addEventListener(appevents::kClose, [&](core::Event&) { ++closes; });
  tapOn(picker->btn_set.get());
  EXPECT_EQ(got["tob"], "08:30");
  picker->hourStepper().SelectItem("23");
  picker->minuteStepper().SelectItem("05");
  tapOn(picker->btn_set.get());
  EXPECT_EQ(got["tob"], "23:05");
  tapOn(picker->btn_cancel.get());
  EXPECT_EQ(closes, 1);
  // The picker never closes itself; disposal leaves nothing running.
  EXPECT_TRUE(picker->isOnStage());
  picker->removeFromParent(true);
  frames(2);
}

// --- the circling pair ---

TEST_F(CoupleTest, StellaLoadShowsBothAnimalsAndTurnsByFrames) {
  DataManager::core().CP_Stella1 = "1";
  DataManager::core().CP_Stella2 = "12";
  show<CP_PredictScreen>("cp_predict");  // loads the animal pictures
  for (float size : {2.f, 1.f}) {
    auto load = engine::make<CP_StellaLoad>(size);
    ASSERT_NE(load->icon1, nullptr);
    ASSERT_NE(load->icon2, nullptr);
    EXPECT_EQ(load->icon1->texture(), SoravaHoroAM::getTexture("iconSelect0"));
    EXPECT_EQ(load->icon2->texture(), SoravaHoroAM::getTexture("iconSelect11"));
    EXPECT_FLOAT_EQ(load->icon1->x(), size == 2 ? -110 : -55);
    EXPECT_FLOAT_EQ(load->icon2->x(), size == 2 ? 110 : 55);
    EXPECT_EQ(load->icon1->blendMode(), engine::BlendMode::Screen);
    EXPECT_FLOAT_EQ(load->icon1->scaleX(), size);
    stage_->addChild(load);
    // By frames, not by time: 30 frames of any length turn it by 0.6 radians.
    frames(10, 1.0 / 60);
    frames(20, 1.0 / 15);
    EXPECT_NEAR(load->root->rotation(), 0.6f, 1e-4);
    EXPECT_NEAR(load->icon1->rotation(), -0.6f, 1e-4);
    load->removeFromParent(true);
    frames(5);
    EXPECT_NEAR(load->root->rotation(), 0.6f, 1e-4);  // disposal stopped it
  }
  for (const char* bad : {"0", "13", "", "3.5", "abc", "-1"}) {
    EXPECT_FALSE(CP_StellaLoad::animalIndex(bad).has_value()) << bad;
  }
  EXPECT_EQ(CP_StellaLoad::animalIndex("7"), 6);
}

// --- the couple entry ---

TEST_F(CoupleTest, NextNeedsBothDatesAndEachFieldKeepsItsOwnDate) {
  auto* screen = show<CP_MainScreen>("cp_main");
  ASSERT_NE(screen, nullptr);
  DatePickItem& picker = *screen->datepicker;
  EXPECT_EQ(screen->date1TF->text(), "");
  // The button reads the match; it registers nobody.
  EXPECT_EQ(screen->btn_next->label(), "ทำนายดวงคู\uF70A");

  pickDate(screen->btn_date1.get(), picker, 5, 3, 2533);
  EXPECT_EQ(screen->dob1, "1990-3-5");
  EXPECT_EQ(screen->date1TF->text(), "5 มีนาคม 2533");
  EXPECT_FALSE(AnimPopUpManager::isPopUp(&picker));

  tapOn(screen->btn_next.get());
  EXPECT_EQ(message(), kFillIn);
  tapOn(AnimPopUpManager::msg_popup()->okButton());
  EXPECT_EQ(AnimPopUpManager::msg_popup(), nullptr);
  EXPECT_EQ(server.count("/api/CheckStella"), 0u);

  pickDate(screen->btn_date2.get(), picker, 9, 2, 2540);
  EXPECT_EQ(screen->dob2, "1997-2-9");
  // Reopened from the first field: it shows the values picked last, and writes the first field only.
  tapOn(screen->btn_date1.get());
  seconds(0.7);
  EXPECT_EQ(picker.dayStepper().SelectItem(), "9");
  EXPECT_EQ(picker.yearStepper().SelectItem(), "2540");
  picker.dayStepper().SelectItem("10");
  tapOn(picker.btn_set.get());
  seconds(0.7);
  EXPECT_EQ(screen->dob1, "1997-2-10");
  EXPECT_EQ(screen->dob2, "1997-2-9");
  EXPECT_EQ(screen->date2TF->text(), "9 กุมภาพันธ\uF70E 2540");

  // Cancel keeps what was there.
  tapOn(screen->btn_date2.get());
  seconds(0.7);
  picker.dayStepper().SelectItem("20");
  tapOn(picker.btn_cancel.get());
  seconds(0.7);
  EXPECT_FALSE(AnimPopUpManager::isPopUp(&picker));
  EXPECT_EQ(screen->dob2, "1997-2-9");
  tapOn(screen->btn_date2.get());
  seconds(0.7);
  EXPECT_EQ(picker.dayStepper().SelectItem(), "20");  // the columns stay where they were turned

  // Back over the picker closes the picker and keeps both dates; leaving with it open disposes it.
  std::shared_ptr<DatePickItem> held = screen->datepicker;
  ASSERT_TRUE(AnimPopUpManager::isPopUp(held.get()));
  stage_->keyDown(engine::Key::Back);
  EXPECT_FALSE(shown("chooseastro"));
  EXPECT_EQ(screen->dob2, "1997-2-9");
  seconds(0.7);
  tapOn(screen->btn_date2.get());
  seconds(0.7);
  ASSERT_TRUE(AnimPopUpManager::isPopUp(held.get()));
  screen->leaveTo("chooseastro");
  ASSERT_TRUE(shown("chooseastro"));
  seconds(0.6);
  EXPECT_TRUE(held->isDisposed());
  EXPECT_TRUE(AnimPopUpManager::popUps().empty());
}

TEST_F(CoupleTest, MatchRunsBothRequestsInTurnThenLeadsToTheReadingAfterTheFade) {
  server.reply("/api/CheckStella", apitest::Reply::json(R"({"stella1":3,"stella2":"7"})"));
  server.reply(
      "/api/MatchStella",
      apitest::Reply::json(R"({"text1":"คุณเป็นคนใจดี","text2":"คนรักของคุณขยัน","text3":"คู่นี้ไปด้วยกันได้ดี"})"));
  DataManager::core().CP_Text1 = "old";
  auto* screen = show<CP_MainScreen>("cp_main");
  ASSERT_NE(screen, nullptr);
  pickDate(screen->btn_date1.get(), *screen->datepicker, 5, 3, 2533);
  pickDate(screen->btn_date2.get(), *screen->datepicker, 1, 1, 2537);

  tapOn(screen->btn_next.get());
  EXPECT_EQ(message(), "กรุณารอสักครู\uF70A ...");
  EXPECT_EQ(screen->state(), CP_MainScreen::State::Checking);
  EXPECT_FALSE(screen->btn_next->touchable());
  ASSERT_TRUE(runUntil([&] { return screen->state() != CP_MainScreen::State::Checking; }));
  const std::string stellaBody = server.last("/api/CheckStella").body;
  EXPECT_NE(stellaBody.find(R"("DOB1":"1990-3-5")"), std::string::npos);
  EXPECT_NE(stellaBody.find(R"("DOB2":"1994-1-1")"), std::string::npos);
  EXPECT_EQ(DataManager::core().CP_Stella1, "3");
  EXPECT_EQ(DataManager::core().CP_Stella2, "7");
  EXPECT_EQ(screen->checkstella_api, nullptr);
  EXPECT_EQ(message(), "");
  ASSERT_NE(screen->root_loading, nullptr);
  EXPECT_FLOAT_EQ(screen->root_loading->x(), 360);
  EXPECT_FLOAT_EQ(screen->root_loading->y(), 540);

  ASSERT_TRUE(runUntil([&] { return screen->state() == CP_MainScreen::State::Leaving; }));
  EXPECT_NE(server.last("/api/MatchStella").body.find(R"("stella1":"3")"), std::string::npos);
  EXPECT_EQ(DataManager::core().CP_Text1, "คุณเป็นคนใจดี");
  EXPECT_EQ(DataManager::core().CP_Text3, "คู่นี้ไปด้วยกันได้ดี");
  // Only once the animation has faded out over a second.
  seconds(0.9);
  EXPECT_FLOAT_EQ(screen->root_input->alpha(), 0);
  EXPECT_EQ(main->navigator()->activeScreenId(), "cp_main");
  EXPECT_GT(screen->root_loading->alpha(), 0);
  ASSERT_TRUE(shown("cp_predict"));

  auto* reading = dynamic_cast<CP_PredictScreen*>(main->navigator()->activeScreen());
  ASSERT_NE(reading, nullptr);
  std::vector<std::string> texts;
  std::vector<engine::TexturePtr> pictures;
  for (int i = 0; i < reading->container->numItems(); ++i) {
    std::function<void(engine::DisplayObject*)> collect = [&](engine::DisplayObject* o) {
      if (auto* t = dynamic_cast<engine::TextField*>(o)) texts.push_back(t->text());
      if (auto* im = dynamic_cast<engine::Image*>(o)) pictures.push_back(im->texture());
      if (dynamic_cast<CP_StellaLoad*>(o)) return;
      if (auto* c = dynamic_cast<engine::Container*>(o))
        for (int k = 0; k < c->numChildren(); ++k) collect(c->getChildAt(k));
    };
    collect(reading->container->getItemAt(i));
  }
  const std::vector<std::string> expected = {"คำทำนายของคุณคือ",
                                             "ปีขาล",
                                             ThaiUtil::fix("คุณเป็นคนใจดี"),
                                             "ปีมะเมีย",
                                             ThaiUtil::fix("คนรักของคุณขยัน"),
                                             ThaiUtil::fix("คู่นี้ไปด้วยกันได้ดี")};
  EXPECT_EQ(texts, expected);
  EXPECT_NE(ThaiUtil::fix("คุณเป็นคนใจดี"), "คุณเป็นคนใจดี");  // shaping did something
  ASSERT_EQ(pictures.size(), 3u);
  EXPECT_EQ(pictures[0], SoravaHoroAM::getTexture("icon_user"));
  EXPECT_EQ(pictures[1], SoravaHoroAM::getTexture("icon2"));
  EXPECT_EQ(pictures[2], SoravaHoroAM::getTexture("icon6"));
  ASSERT_NE(reading->pair, nullptr);
  EXPECT_EQ(reading->pair->icon1->texture(), SoravaHoroAM::getTexture("iconSelect2"));
  EXPECT_EQ(reading->pair->icon2->texture(), SoravaHoroAM::getTexture("iconSelect6"));
  // The info button stays over the list.
  EXPECT_EQ(reading->btn_info->parent(), reading);

  // The info pop-up, any number of times.
  CP_InfoItem* info = reading->infopopup.get();
  for (int round = 0; round < 3; ++round) {
    tapOn(reading->btn_info.get());
    seconds(0.7);
    ASSERT_TRUE(AnimPopUpManager::isPopUp(info));
    EXPECT_EQ(info->y(), 0);
    tapOn(info->btn_close.get());
    seconds(0.7);
    EXPECT_FALSE(AnimPopUpManager::isPopUp(info));
    EXPECT_EQ(reading->infopopup.get(), info);
  }

  // Back: a fresh, empty entry.
  stage_->keyDown(engine::Key::Back);
  ASSERT_TRUE(shown("cp_main"));
  auto* again = dynamic_cast<CP_MainScreen*>(main->navigator()->activeScreen());
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->dob1, "");
  EXPECT_EQ(again->date2TF->text(), "");
  EXPECT_EQ(again->state(), CP_MainScreen::State::Input);
}

TEST_F(CoupleTest, FailedStellaOrMatchBringsTheFormBackWithTheDates) {
  server.reply("/api/CheckStella", apitest::Reply::withStatus(500));
  auto* screen = show<CP_MainScreen>("cp_main");
  ASSERT_NE(screen, nullptr);
  pickDate(screen->btn_date1.get(), *screen->datepicker, 5, 3, 2533);
  pickDate(screen->btn_date2.get(), *screen->datepicker, 6, 4, 2534);

  tapOn(screen->btn_next.get());
  ASSERT_TRUE(runUntil([&] { return message() == "ดูดวงคู\uF70Aไม\uF70Aสำเร็จ กรุณาลองใหม\uF70Aอีกครั้ง"; }));
  EXPECT_EQ(screen->state(), CP_MainScreen::State::Input);
  EXPECT_EQ(screen->date1TF->text(), "5 มีนาคม 2533");
  EXPECT_EQ(screen->dob2, "1991-4-6");
  EXPECT_EQ(server.count("/api/MatchStella"), 0u);
  EXPECT_FALSE(screen->btn_next->touchable());
  tapOn(AnimPopUpManager::msg_popup()->cancelButton());
  EXPECT_TRUE(screen->btn_next->touchable());

  // The stellas come, the match fails: the animation goes, the form comes back, the stellas stay.
  server.reply("/api/CheckStella", apitest::Reply::json(R"({"stella1":"2","stella2":"11"})"));
  server.reply("/api/MatchStella", apitest::Reply::of(apitest::Reply::Kind::CutOff));
  tapOn(screen->btn_next.get());
  ASSERT_TRUE(runUntil([&] { return screen->root_loading != nullptr; }));
  CP_StellaLoad* loading = screen->root_loading.get();
  ASSERT_TRUE(runUntil([&] { return message() == "ดูดวงคู\uF70Aไม\uF70Aสำเร็จ กรุณาลองใหม\uF70Aอีกครั้ง"; }));
  EXPECT_EQ(screen->root_loading, nullptr);
  EXPECT_EQ(screen->getChildIndex(loading), -1);
  EXPECT_EQ(DataManager::core().CP_Stella1, "2");
  EXPECT_EQ(DataManager::core().CP_Stella2, "11");
  EXPECT_EQ(screen->matchstella_api, nullptr);
  seconds(0.5);
  EXPECT_FLOAT_EQ(screen->root_input->alpha(), 1);
  tapOn(AnimPopUpManager::msg_popup()->cancelButton());
  EXPECT_EQ(server.count("/api/CheckStella"), 2u);

  // A stella that names no animal is no answer: no match is asked for.
  server.reply("/api/CheckStella", apitest::Reply::json(R"({"stella1":"13","stella2":"4"})"));
  tapOn(screen->btn_next.get());
  ASSERT_TRUE(runUntil([&] { return message() == "ดูดวงคู\uF70Aไม\uF70Aสำเร็จ กรุณาลองใหม\uF70Aอีกครั้ง"; }));
  EXPECT_EQ(server.count("/api/MatchStella"), 1u);
  EXPECT_EQ(screen->root_loading, nullptr);
  EXPECT_EQ(DataManager::core().CP_Stella1, "2");

  // "ตกลง" tries again at once, with the same dates, and gets to the reading.
  server.reply("/api/CheckStella", apitest::Reply::json(R"({"stella1":"2","stella2":"11"})"));
  server.reply("/api/MatchStella", apitest::Reply::json(R"({"text1":"a","text2":"b","text3":"c"})"));
  tapOn(AnimPopUpManager::msg_popup()->okButton());
  ASSERT_TRUE(runUntil([&] { return server.count("/api/CheckStella") == 4u; }));
  EXPECT_NE(server.last("/api/CheckStella").body.find("1990-3-5"), std::string::npos);
  ASSERT_TRUE(runUntil([&] { return shown("cp_predict"); }));
}

TEST_F(CoupleTest, BackLeavesWhileARequestIsPendingAndReleasesIt) {
  server.reply("/api/CheckStella", apitest::Reply::of(apitest::Reply::Kind::Hang));
  auto* screen = show<CP_MainScreen>("cp_main");
  ASSERT_NE(screen, nullptr);
  pickDate(screen->btn_date1.get(), *screen->datepicker, 5, 3, 2533);
  pickDate(screen->btn_date2.get(), *screen->datepicker, 6, 4, 2534);
  tapOn(screen->btn_next.get());
  frames(3);
  stage_->keyDown(engine::Key::Back);
  ASSERT_TRUE(shown("chooseastro"));
  seconds(0.6);
  EXPECT_TRUE(AnimPopUpManager::popUps().empty());
  server.releaseHung();
  frames(10);
  EXPECT_EQ(main->navigator()->activeScreenId(), "chooseastro");
}

TEST_F(CoupleTest, ReadingOfAStellaOutsideTheTwelveShowsNoAnimal) {
  DataManager::core().CP_Stella1 = "";
  DataManager::core().CP_Stella2 = "99";
  DataManager::core().CP_Text1 = "";
  auto* reading = show<CP_PredictScreen>("cp_predict");
  ASSERT_NE(reading, nullptr);
  EXPECT_EQ(reading->pair->icon1, nullptr);
  EXPECT_EQ(reading->pair->icon2, nullptr);
  int unknown = 0;
  for (int i = 0; i < reading->container->numItems(); ++i)
    if (auto* c = dynamic_cast<engine::Container*>(reading->container->getItemAt(i)))
      for (int k = 0; k < c->numChildren(); ++k) {
        if (auto* t = dynamic_cast<engine::TextField*>(c->getChildAt(k)))
          unknown += t->text() == CP_PredictScreen::unknownYearText();
        EXPECT_EQ(dynamic_cast<engine::Image*>(c->getChildAt(k)) != nullptr && i > 0, false);
      }
  EXPECT_EQ(unknown, 2);
  EXPECT_EQ(plain(CP_PredictScreen::unknownYearText()), "ไม่ทราบปีนักษัตร");
  frames(30);
}

// --- registration ---

TEST(CoupleGrade, IsTheGradeLineOfThePairsText) {
  EXPECT_EQ(CP_PredictScreen::matchGrade("คู่นี้เข้ากันดี ระดับความเข้ากัน: ดีมาก"), "ระดับความเข้ากัน: ดีมาก");
  EXPECT_EQ(CP_PredictScreen::matchGrade("ระดับความเข้ากัน: ปานกลาง \nต่อ"), "ระดับความเข้ากัน: ปานกลาง");
  EXPECT_EQ(CP_PredictScreen::matchGrade("คู่นี้เข้ากันดี"), "");
}

TEST_F(CoupleTest, RegistrationNeedsANameAndADate) {
  auto* screen = show<RegisterScreen>("register");
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->input_name->prompt(), "ชื่อ");
  tapOn(screen->input_name.get());
  stage_->textInput("abcdefghijklmnopqrstuvwxyz012345");  // 32 characters
  EXPECT_EQ(screen->input_name->text(), "abcdefghijklmnopqrstuvwxyz0123");
  tapOn(screen->btn_register.get());
  EXPECT_EQ(message(), kFillIn);
  AnimPopUpManager::HideMessageBox();

  screen->input_name->setText("");
  pickDate(screen->btn_date.get(), *screen->datepicker, 5, 3, 2533);
  EXPECT_EQ(screen->dateTF->text(), "5 มีนาคม 2533");
  tapOn(screen->btn_register.get());
  EXPECT_EQ(message(), kFillIn);
  AnimPopUpManager::HideMessageBox();
  EXPECT_EQ(server.count("/api/RegisterStep1"), 0u);

  // The back key does nothing here.
  stage_->keyDown(engine::Key::Back);
  frames(30);
  EXPECT_EQ(main->navigator()->activeScreenId(), "register");
}

TEST_F(CoupleTest, RegistrationSendsBothStepsAgainAfterAFailureThenOpensTheChosenReading) {
  server.reply("/api/RegisterStep1", apitest::Reply::json(R"({"memberid":4242,"zodiac":"Z1"})"));
  server.reply("/api/RegisterStep2", apitest::Reply::withStatus(500));
  DataManager::core().Target_MainScreen = "cp_main";
  auto* screen = show<RegisterScreen>("register");
  ASSERT_NE(screen, nullptr);
  screen->input_name->setText("   ");  // spaces count as a name
  pickDate(screen->btn_date.get(), *screen->datepicker, 31, 1, 2533);
  pickDate(screen->btn_date.get(), *screen->datepicker, 5, 3, 2533);  // the second date counts
  EXPECT_EQ(screen->dob, "1990-3-5");

  tapOn(screen->btn_register.get());
  EXPECT_EQ(message(), "กรุณารอสักครู\uF70A ...");
  EXPECT_FALSE(screen->btn_register->touchable());
  ASSERT_TRUE(runUntil([&] { return message() == "ลงทะเบียนไม\uF70Aสำเร็จ กรุณาลองใหม\uF70Aอีกครั้ง"; }));
  const std::string body = server.last("/api/RegisterStep1").body;
  EXPECT_NE(body.find(R"("DOB":"1990-3-5T00:00:00")"), std::string::npos) << body;
  EXPECT_NE(body.find(R"("name":"   ")"), std::string::npos);
  EXPECT_NE(server.last("/api/RegisterStep2").body.find(R"("POB":"กรุงเทพมหานคร")"), std::string::npos);
  tapOn(AnimPopUpManager::msg_popup()->okButton());
  EXPECT_TRUE(screen->btn_register->touchable());
  EXPECT_EQ(screen->input_name->text(), "   ");
  EXPECT_EQ(screen->dateTF->text(), "5 มีนาคม 2533");

  server.reply("/api/RegisterStep2", apitest::Reply::json(R"({"zodiac":"Z2"})"));
  tapOn(screen->btn_register.get());
  ASSERT_TRUE(shown("cp_main"));
  EXPECT_EQ(server.count("/api/RegisterStep1"), 2u);
  EXPECT_EQ(server.count("/api/RegisterStep2"), 2u);
  const CMemberData& member = DataManager::core().MemberData;
  EXPECT_EQ(member.memberid.value_or(""), "4242");
  EXPECT_EQ(member.name.value_or(""), "   ");
  EXPECT_EQ(member.dateofbirth.value_or(""), "5 มีนาคม 2533");
  EXPECT_EQ(member.timeofbirth.value_or(""), "00:00");
  EXPECT_EQ(member.zodiacb.value_or(""), "Z2");
}

// Leaving the registration screen closes a clip that plays over it, without "stop".
TEST_F(CoupleTest, LeavingTheRegistrationStopsAPlayingClip) {
  std::filesystem::create_directories(dir_ / "VDO");
  std::string error;
  ASSERT_TRUE(cliptest::makeClip((dir_ / "VDO" / "welcome.flv").string(), {}, &error)) << error;
  ClipPlayer player(stage_.get(), &gpu_);
  DataManager::setClipPlayer(&player);
  int stops = 0;
  const core::ListenerId listener =
      DataManager::core().addEventListener(DataManager::kStopEvent, [&](core::Event&) { ++stops; });
  ASSERT_NE(show<RegisterScreen>("register"), nullptr);
  DataManager::core().PlayVDO("welcome");
  ASSERT_NE(player.videoSurface, nullptr);
  show<ChooseAstroScreen>("chooseastro");
  EXPECT_EQ(player.videoSurface, nullptr);
  EXPECT_EQ(stops, 0);
  DataManager::core().removeEventListener(listener);
  DataManager::setClipPlayer(nullptr);
}

}  // namespace
