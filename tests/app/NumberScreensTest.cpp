// The lucky-number screens inside the real screen flow, against a scripted service on loopback.

#include "AppTestSupport.h"
#include "SoravaHoroMain.h"
#include "TestServer.h"
#include "component/BRC_InfoItem.h"
#include "component/BRC_PredictText.h"
#include "component/BusySign.h"
#include "component/MessageBoxItem.h"
#include "component/TapButton.h"
#include "core/Utf.h"
#include "engine/Thai.h"
#include "mainscreen/BRC_MainScreen.h"
#include "mainscreen/BRC_PredictScreen.h"
#include "manager/AnimPopUpManager.h"
#include "manager/DataManager.h"
#include "toolkit/Button.h"
#include "toolkit/ScreenNavigator.h"
#include "toolkit/ScrollContainer.h"
#include "toolkit/TextInput.h"

#include <set>

namespace {

// The last seven digits give six overlapping pairs, kept in the order they first appear. A pair
// and its reverse count as one: 0801100110 ends in 1100110, which yields 11, 10, 00, 01, 11, 10,
// and 01 is dropped as a repeat of 10. The spelling met first is the one kept, so 0812121212 gives
// 21 and not 12.
TEST(PairSelection, ReadsEachDistinctPairOfTheLastSevenDigitsOnce) {
  struct Case {
    const char* number;
    std::vector<std::string> pairs;
  };
  const Case cases[] = {
      {"0812345678", {"23", "34", "45", "56", "67", "78"}},
      {"0899999999", {"99"}},
      {"0812121212", {"21"}},
      {"0801100110", {"11", "10", "00"}},
      {"0863636336", {"36", "33"}},
      {"0999123456", {"91", "12", "23", "34", "45", "56"}},
  };
  for (const Case& c : cases) EXPECT_EQ(BRC_PredictScreen::pairsToRead(c.number), c.pairs) << c.number;
}

// The verdict is split at its line breaks, and the headline runs from the start of the chosen
// paragraph through the grade phrase, leaving out the advice after it. The third case says good
// without the grade phrase, so it has no headline.
TEST(VerdictHeadline, IsTheOverallParagraphsOpeningUpToItsGrade) {
  struct Case {
    const char* verdict;
    const char* headline;
  };
  const Case cases[] = {
      // The sum's paragraph names a grade too: the one with the percentage counts.
      {"ผลรวมนี้อยู่ในเกณฑ์ดี\nคู่ 23 ดี\nโดยรวมแล้วเบอร์นี้ได้ 72% อยู่ในเกณฑ์ดี ควรใช้ต่อ", "โดยรวมแล้วเบอร์นี้ได้ 72% อยู่ในเกณฑ์ดี"},
      // No percentage: the last paragraph naming a grade.
      {"ผลรวมนี้อยู่ในเกณฑ์ดี\nโดยรวมแล้วเบอร์นี้แทบไม่มีพลังหนุนเหลืออยู่ อยู่ในเกณฑ์ไม่ดี ลองเปลี่ยน",
       "โดยรวมแล้วเบอร์นี้แทบไม่มีพลังหนุนเหลืออยู่ อยู่ในเกณฑ์ไม่ดี"},
      {"เบอร์นี้ดี", ""},
      {"", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(BRC_PredictScreen::verdictHeadline(c.verdict), c.headline) << c.verdict;
}

// Ten doubled pairs plus 45 unordered pairs of different digits make the 55 readings expected
// below; two keys sharing a text would lower the count. Input that is not two digits gives an
// empty string.
TEST(PairReadings, BothOrdersShareAReadingAndEveryKeyHasOne) {
  std::set<std::string> distinct;
  for (char a = '0'; a <= '9'; ++a) {
    for (char b = '0'; b <= '9'; ++b) {
      const std::string reading = BRC_PredictText::getPredictText({a, b});
      EXPECT_FALSE(reading.empty()) << a << b;
      EXPECT_EQ(reading, BRC_PredictText::getPredictText({b, a}));
      distinct.insert(reading);
    }
  }
  EXPECT_EQ(distinct.size(), 55u);
  EXPECT_EQ(BRC_PredictText::getPredictText("7"), "");
  EXPECT_EQ(BRC_PredictText::getPredictText("ab"), "");
}

class NumberScreensTest : public apptest::HubTest {
 protected:
  void SetUp() override { startToHub(); }

  // The texts of the reading page, as plain Thai in UTF-8.
  std::vector<std::string> pageTexts(BRC_PredictScreen& screen) {
    std::vector<std::string> texts;
    for (int i = 0; i < screen.container->numItems(); ++i) {
      // The lambda calls itself, so it needs a std::function variable captured by reference. It
      // visits a parent before its children, because the pair blocks hold their text fields inside
      // them.
      std::function<void(engine::DisplayObject*)> collect = [&](engine::DisplayObject* o) {
        // Shaping puts private-use code points in place of some Thai marks; undoing it lets the
        // tests compare with ordinary Thai literals.
        if (auto* t = dynamic_cast<engine::TextField*>(o))
          texts.push_back(core::u8(engine::plainThai(core::u16(t->text()))));
        if (auto* c = dynamic_cast<engine::Container*>(o))
          for (int k = 0; k < c->numChildren(); ++k) collect(c->getChildAt(k));
      };
      collect(screen.container->getItemAt(i));
    }
    return texts;
  }
};

TEST_F(NumberScreensTest, EntryChecksTheNumberBeforeAskingForTheReading) {
  // Cleared before the screen is shown, because the entry field starts with the number kept here.
  DataManager::core().CurrentMobileNumber = "";
  auto* screen = show<BRC_MainScreen>("brc_main");
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->input_number->text(), "");
  EXPECT_EQ(screen->input_number->maxChars(), 10);
  EXPECT_TRUE(screen->input_number->wantsNumericKeypad());
  EXPECT_FALSE(screen->btn_wangber->isEnabled());

  tapOn(screen->btn_predict.get());
  // Here message() returns the text as shaped, so the expected literals hold private-use code
  // points such as U+F70E.
  EXPECT_EQ(message(), "กรุณากรอกหมายเลขโทรศัพท\uF70E");
  tapOn(AnimPopUpManager::msg_popup()->okButton());
  EXPECT_EQ(AnimPopUpManager::msg_popup(), nullptr);

  tapOn(screen->input_number.get());
  // Ten of the fourteen digits fit: 0812345678 remains, and the four 9s after it are dropped.
  stage_->textInput("08a1-2 3456789999");  // letters, signs and an eleventh digit cannot be typed
  EXPECT_EQ(screen->input_number->text(), "0812345678");
  screen->input_number->setText("081234567");
  tapOn(screen->btn_predict.get());
  EXPECT_EQ(message(), "หมายเลขโทรศัพท\uF70Eไม\uF70Aถูกต\uF70Bอง");
  AnimPopUpManager::HideMessageBox();

  tapOn(screen->btn_wangber.get());  // disabled: nothing
  EXPECT_EQ(main->navigator()->activeScreenId(), "brc_main");

  screen->input_number->setText("1234567890");  // no prefix is required
  tapOn(screen->btn_predict.get());
  EXPECT_EQ(DataManager::core().CurrentMobileNumber, "1234567890");
  // The screen stops taking touches once the number is accepted, so no further tap can come
  // between the request and the change of screen.
  EXPECT_FALSE(screen->touchable());
  tapOn(screen->btn_info.get());  // ignored after the request
  EXPECT_TRUE(AnimPopUpManager::popUps().empty());
  ASSERT_TRUE(runUntil([&] { return main->navigator()->activeScreenId() == "brc_predict"; }));
}

// The pop-up belongs to the screen and is reused: closing it must leave the same object in
// infopopup, or the pointer taken before the loop would be stale in the second round. The waits
// give opening and closing time to finish.
TEST_F(NumberScreensTest, InfoPopUpOpensAndClosesAnyNumberOfTimes) {
  auto* screen = show<BRC_MainScreen>("brc_main");
  ASSERT_NE(screen, nullptr);
  BRC_InfoItem* info = screen->infopopup.get();
  for (int round = 0; round < 2; ++round) {
    tapOn(screen->btn_info.get());
    seconds(0.7);
    EXPECT_TRUE(AnimPopUpManager::isPopUp(info));
    tapOn(info->btn_close.get());
    seconds(0.7);
    EXPECT_FALSE(AnimPopUpManager::isPopUp(info));
    EXPECT_EQ(screen->infopopup.get(), info);
  }
}

TEST_F(NumberScreensTest, ReadingShowsThePairsAtOnceThenTheShapedVerdictAndTheFooter) {
  // Scripted before the screen is shown, since showing it sends the request.
  server.reply("/api/CheckNumberGrade", apitest::Reply::json(R"({"message":"เบอร์นี้ดีมาก ได้ 88%"})"));
  DataManager::core().CurrentMobileNumber = "0812345678";
  auto* screen = show<BRC_PredictScreen>("brc_predict");
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(server.count("/api/CheckNumberGrade"), 1u);
  EXPECT_NE(server.last("/api/CheckNumberGrade").body.find("\"number\":\"0812345678\""), std::string::npos);

  // The share button comes with the footer, once the verdict has been dealt with, so its presence
  // marks the page as complete.
  ASSERT_TRUE(runUntil([&] { return screen->btn_ShareFB != nullptr; }));
  const std::vector<std::string> texts = pageTexts(*screen);
  auto has = [&](const std::string& s) { return std::find(texts.begin(), texts.end(), s) != texts.end(); };
  for (int k = 1; k <= 6; ++k) EXPECT_TRUE(has("คำทำนายคู่ที่ " + std::to_string(k) + "-")) << k;
  EXPECT_TRUE(has("23"));
  EXPECT_TRUE(has("78"));
  EXPECT_TRUE(has("สรุปว่าเบอร์นี้"));
  EXPECT_TRUE(has("เบอร์นี้ดีมาก ได้ 88%"));
  EXPECT_FALSE(screen->btn_wangber->isEnabled());
  EXPECT_EQ(screen->checknumgradeapi, nullptr);  // released

  // The verdict was shaped for the fonts.
  bool shaped = false;
  // pageTexts() undoes the shaping, so this reads the raw text of the page's direct items.
  // Requiring 88% in the same field ties the shaped mark to the verdict and not to some other
  // text.
  for (int i = 0; i < screen->container->numItems(); ++i)
    if (auto* t = dynamic_cast<engine::TextField*>(screen->container->getItemAt(i)))
      shaped |= t->text().find("\uF70E") != std::string::npos && t->text().find("88%") != std::string::npos;
  EXPECT_TRUE(shaped);
}

TEST_F(NumberScreensTest, PairBlocksShowTheirOwnReadingAfterTheSpacedHeading) {
  // With the verdict held back, the blocks checked here depend on the number alone.
  server.reply("/api/CheckNumberGrade", apitest::Reply::of(apitest::Reply::Kind::Hang));
  DataManager::core().CurrentMobileNumber = "0812345678";
  auto* screen = show<BRC_PredictScreen>("brc_predict");
  ASSERT_NE(screen, nullptr);
  const std::vector<std::string> pairs = {"23", "34", "45", "56", "67", "78"};
  std::vector<BRC_PredictText*> blocks;
  for (int i = 0; i < screen->container->numItems(); ++i)
    if (auto* b = dynamic_cast<BRC_PredictText*>(screen->container->getItemAt(i))) blocks.push_back(b);
  ASSERT_EQ(blocks.size(), pairs.size());
  for (std::size_t k = 0; k < blocks.size(); ++k) {
    BRC_PredictText* b = blocks[k];
    EXPECT_EQ(b->pair()->text(), pairs[k]);
    EXPECT_EQ(b->reading()->text(), BRC_PredictText::getPredictText(pairs[k]));
    // The heading ends in "-" and the pair follows the dash at once ("คำทำนายคู่ที่ 1-23"), not on it.
    EXPECT_EQ(b->heading()->text(), "คำทำนายคู\uF70Aที่ " + std::to_string(k + 1) + "-");
    const float dash = b->heading()->width();
    // A heading that measured zero would let a pair at x = 0, right on top of it, pass the two
    // checks below.
    ASSERT_GT(dash, 0);
    // The pair may start at most one unit before the heading's measured end and less than twelve
    // after it: for a width of 200, from 199 up to but not including 212.
    EXPECT_GE(b->pair()->x(), dash - 1) << k;
    EXPECT_LT(b->pair()->x(), dash + 12) << k;
  }
  // Different pairs, different readings.
  EXPECT_NE(blocks[0]->reading()->text(), blocks[1]->reading()->text());
}

TEST_F(NumberScreensTest, FailedVerdictGivesTheFooterWithoutTheVerdict) {
  // An empty message counts as a failed verdict although the request itself succeeded. The number
  // has a single pair, 99, so there is a first pair block and no second.
  server.reply("/api/CheckNumberGrade", apitest::Reply::json(R"({"message":""})"));
  DataManager::core().CurrentMobileNumber = "0899999999";
  auto* screen = show<BRC_PredictScreen>("brc_predict");
  ASSERT_NE(screen, nullptr);
  ASSERT_TRUE(runUntil([&] { return screen->btn_ShareFB != nullptr; }));
  const std::vector<std::string> texts = pageTexts(*screen);
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "สรุปว่าเบอร์นี้"), 0);
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "คำทำนายคู่ที่ 1-"), 1);
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "คำทำนายคู่ที่ 2-"), 0);
  EXPECT_TRUE(message().empty());
  // Said in the verdict's place, with a retry that asks again and brings the verdict there.
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "สรุปผลเบอร์นี้ไม่สำเร็จ กรุณาลองใหม่อีกครั้ง"), 1);
  auto named = [&](const std::string& name) -> engine::DisplayObject* {
    for (int i = 0; i < screen->container->numItems(); ++i)
      if (screen->container->getItemAt(i)->name() == name) return screen->container->getItemAt(i);
    return nullptr;
  };
  ASSERT_NE(named("retry"), nullptr);
  // The new answer must be in place before the retry is triggered. It has both a percentage and a
  // grade, so it yields the headline item awaited below.
  server.reply("/api/CheckNumberGrade", apitest::Reply::json(R"({"message":"เบอร์นี้ได้ 70% อยู่ในเกณฑ์ดี"})"));
  named("retry")->dispatchEventWith(engine::events::kTriggered);  // below the fold: no tap reaches it
  EXPECT_NE(named("busy"), nullptr);
  ASSERT_TRUE(runUntil([&] { return named("headline") != nullptr; }));
  EXPECT_EQ(named("retry"), nullptr);
  EXPECT_EQ(named("failure"), nullptr);
  EXPECT_EQ(named("busy"), nullptr);
  EXPECT_EQ(server.count("/api/CheckNumberGrade"), 2);
  const std::vector<std::string> after = pageTexts(*screen);
  EXPECT_EQ(std::count(after.begin(), after.end(), "สรุปว่าเบอร์นี้"), 1);
  // Once: the footer stays where it was.
  int footers = 0;
  // Each match adds one, so a retry that built a second footer would give 2.
  for (int i = 0; i < screen->container->numItems(); ++i)
    footers += screen->container->getItemAt(i)->name() == "share";
  EXPECT_EQ(footers, 1);
}

TEST_F(NumberScreensTest, NothingIsAddedAfterTheReadingScreenHasLeft) {
  server.reply("/api/CheckNumberGrade", apitest::Reply::of(apitest::Reply::Kind::Hang));
  DataManager::core().CurrentMobileNumber = "0812345678";
  auto* screen = show<BRC_PredictScreen>("brc_predict");
  ASSERT_NE(screen, nullptr);
  // The header, six pairs and the busy sign where the verdict will go, before any answer.
  EXPECT_EQ(screen->container->numItems(), 8);
  EXPECT_NE(dynamic_cast<BusySign*>(screen->container->getItemAt(7)), nullptr);
  stage_->keyDown(engine::Key::Back);
  // Waiting for the end of the transition as well lets the old screen go before the checks that
  // follow.
  ASSERT_TRUE(runUntil([&] {
    return main->navigator()->activeScreenId() == "brc_main" && !main->navigator()->isTransitionActive();
  }));
  EXPECT_EQ(services_->http().activeCount(), 0u);  // the pending verdict was aborted with the screen
  // Releasing the held answer and running on for a second gives a late callback the chance to show
  // itself. The screen pointer is not used from here on, since that screen has been left.
  server.releaseHung();
  seconds(1);
  auto* entry = dynamic_cast<BRC_MainScreen*>(main->navigator()->activeScreen());
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->input_number->text(), "0812345678");  // the number just read
}

}  // namespace
