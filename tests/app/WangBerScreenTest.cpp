// The number designer inside the real screen flow, reached by its screen id, against a scripted service
// on loopback.

#include "AppTestSupport.h"
#include "SoravaHoroEvents.h"
#include "SoravaHoroMain.h"
#include "TestServer.h"
#include "api/BRC_DesignNumber1API.h"
#include "api/BRC_DesignNumber2API.h"
#include "component/BRC_InfoItem.h"
#include "component/MessageBoxItem.h"
#include "component/TapButton.h"
#include "content/Content.h"
#include "mainscreen/BRC_WangBerScreen.h"
#include "manager/AnimPopUpManager.h"
#include "manager/DataManager.h"
#include "toolkit/Button.h"
#include "toolkit/Radio.h"
#include "toolkit/ScreenNavigator.h"
#include "toolkit/ScrollContainer.h"
#include "toolkit/TextInput.h"
#include "toolkit/ToggleGroup.h"

#include <nlohmann/json.hpp>

namespace {

// The question and the points left, worded and spaced alike before and after the first change.
const std::string kWishTitleLeft =
    "คุณต\uF70Bองการเบอร\uF70Eที่เน\uF70Bนด\uF70Bานใด\nเหลือคะแนนที่ใส\uF70Aได\uF70B: ";
// Needs kWishTitleLeft defined above it, since globals in one file are initialised in the order
// they are written.
const std::string kWishTitle = kWishTitleLeft + "100";
const std::string kSumMessage = "กรุณากรอกให\uF70Bผลรวมเท\uF70Aากับ 100";

class WangBerScreenTest : public apptest::HubTest {
 protected:
  // Leaves each test on a settled designer screen with the wishes step open. The tracker is set
  // before the screen is requested, so that the view it reports on opening can be counted.
  void SetUp() override {
    startToHub();
    // A fatal assertion inside startToHub() only returns from that function, so SetUp has to stop
    // by itself before it uses a hub that did not come up.
    if (HasFatalFailure()) return;
    DataManager::TRACKER = services_->analytics().tracker("test");
    // Only a request for its id leads here.
    main->onNextScreen("brc_wangber");
    ASSERT_TRUE(runUntil([&] { return settledOn("brc_wangber"); }));
    screen = dynamic_cast<BRC_WangBerScreen*>(main->navigator()->activeScreen());
    ASSERT_NE(screen, nullptr);
  }

  // Appends to what the input already holds: the caret goes to the end, the tap gives the focus,
  // and the digits go to the focused input. Typing "10" and then "1" therefore makes 101.
  void typeWeight(int index, const std::string& digits) {
    toolkit::TextInput* input = (*screen->aInputList)[index].get();
    input->setCaretIndex(static_cast<int>(input->text().size()));
    tapOn(input);
    stage_->textInput(digits);
  }
  // An empty string skips its input and leaves it as it was, which is different from typing "0".
  void typeWeights(const std::vector<std::string>& weights) {
    for (std::size_t i = 0; i < weights.size(); ++i)
      if (!weights[i].empty()) typeWeight(static_cast<int>(i), weights[i]);
  }
  // The names of the step area's items, in order.
  std::vector<std::string> itemNames() const {
    std::vector<std::string> names;
    for (int i = 0; i < screen->container->numItems(); ++i)
      names.push_back(screen->container->getItemAt(i)->name());
    return names;
  }
  // Waits for the move back to finish and gives false if it does not happen in time.
  bool backAtEntry() {
    return runUntil([&] { return settledOn("brc_main"); });
  }

  BRC_WangBerScreen* screen = nullptr;
};

TEST_F(WangBerScreenTest, OpensOnTheWishesStepAndCountsTheRemainingPoints) {
  const std::vector<std::string>& views = services_->analytics().screenViews();
  // Exactly one view: opening the screen must not report itself twice.
  EXPECT_EQ(std::count(views.begin(), views.end(), "BRC_WangBerScreen"), 1);
  EXPECT_EQ(screen->tf_title->text(), kWishTitle);
  // This step places its inputs itself. The list of results, in contrast, is arranged by a layout.
  EXPECT_FALSE(screen->container->layout().has_value());
  EXPECT_EQ(screen->radioGroup->numItems(), 0);  // the method step is gone already
  EXPECT_EQ(screen->btn_next->label(), "ต\uF70Aอไป");
  ASSERT_TRUE(screen->aInputList.has_value());
  ASSERT_EQ(screen->aInputList->size(), 7u);
  for (const auto& input : *screen->aInputList) {
    EXPECT_EQ(input->text(), "");
    EXPECT_EQ(input->prompt(), "0");
    EXPECT_EQ(input->maxChars(), 3);
    EXPECT_TRUE(input->isEditable());
    EXPECT_FALSE(input->wantsNumericKeypad());
  }
  // Each input stands level with its label's line, one below the other.
  for (int i = 1; i < 7; ++i)
    EXPECT_GT((*screen->aInputList)[i]->y(), (*screen->aInputList)[i - 1]->y() + 60);

  typeWeight(0, "5a-0");  // only digits
  EXPECT_EQ((*screen->aInputList)[0]->text(), "50");
  EXPECT_EQ(screen->tf_title->text(), kWishTitleLeft + "50");
  typeWeight(1, "30");
  EXPECT_EQ(screen->tf_title->text(), kWishTitleLeft + "20");
  // Cut to "250" by the limit of three characters, then lowered to 100. The points left are 100 -
  // 50 - 30 - 100 = -80, so the title may go below zero.
  typeWeight(2, "2500");  // three digits at most, and above 100 becomes 100 at once
  EXPECT_EQ((*screen->aInputList)[2]->text(), "100");
  EXPECT_EQ(screen->tf_title->text(), kWishTitleLeft + "-80");
  // 10 is accepted as it is; the extra digit makes 101, which becomes 100. The points left are
  // then 100 - 50 - 30 - 100 - 100 = -180.
  typeWeight(3, "10");
  typeWeight(3, "1");  // 101 passes 100 on this change
  EXPECT_EQ((*screen->aInputList)[3]->text(), "100");
  EXPECT_EQ(screen->tf_title->text(), kWishTitleLeft + "-180");

  // The weights add up to 280, so the tap gives the message and sends no request.
  tapOn(screen->btn_next.get());
  EXPECT_EQ(message(), kSumMessage);
  tapOn(AnimPopUpManager::msg_popup()->okButton());
  EXPECT_EQ(AnimPopUpManager::msg_popup(), nullptr);
  EXPECT_EQ((*screen->aInputList)[2]->text(), "100");  // the weights stay as typed
  EXPECT_EQ(server.count("/api/DesignNumber1"), 0u);
}

TEST_F(WangBerScreenTest, EmptyWeightsGiveTheSumMessage) {
  tapOn(screen->btn_next.get());
  // Empty inputs count as 0, and a sum of 0 is refused just like one above 100.
  EXPECT_EQ(screen->CalculateScore(), 0);
  EXPECT_EQ(message(), kSumMessage);
  EXPECT_EQ(server.count("/api/DesignNumber1"), 0u);
}

TEST_F(WangBerScreenTest, WeightsOfOneHundredAreSentInTableOrderAndTheNumbersListed) {
  struct Case {
    std::vector<std::string> typed;
    std::vector<int> sent;
  };
  // Both rows add up to 100, the second as 5 + 10 + 15 + 20 + 25 + 0 + 25. An input left empty
  // must still be sent, as the number 0.
  const Case cases[] = {
      {{"100"}, {100, 0, 0, 0, 0, 0, 0}},
      {{"5", "10", "15", "20", "25", "", "25"}, {5, 10, 15, 20, 25, 0, 25}},
  };
  // In the order of the inputs on screen, so keys[k] belongs to the weight typed into input k. A
  // swapped pair would show up in the second case, where the first five weights differ.
  const char* const keys[] = {"love", "work", "money", "scholar", "health", "luck", "travel"};
  // The last entry is a bare number, not a string; it must appear in the list as "123" all the
  // same.
  server.reply("/api/DesignNumber1", apitest::Reply::json(R"({"n2":["081-234-5678","0899999999",123]})"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sent[1]);
    typeWeights(c.typed);
    const std::size_t before = server.count("/api/DesignNumber1");
    tapOn(screen->btn_next.get());
    // Waiting: the inputs are gone.
    EXPECT_FALSE(screen->aInputList.has_value());
    EXPECT_EQ(screen->container->numItems(), 0);
    EXPECT_TRUE(message().empty());
    // The screen lets go of its request once the answer has been handled, so a null pointer marks
    // the end of the wait.
    ASSERT_TRUE(runUntil([&] { return screen->designNumber1API == nullptr; }));
    EXPECT_EQ(server.count("/api/DesignNumber1"), before + 1);
    const nlohmann::json body = nlohmann::json::parse(server.last("/api/DesignNumber1").body);
    for (int k = 0; k < 7; ++k) {
      ASSERT_TRUE(body[keys[k]].is_number_integer()) << keys[k];
      EXPECT_EQ(body[keys[k]].get<int>(), c.sent[k]) << keys[k];
    }
    EXPECT_EQ(body["token"], "t1");

    // The result: separators around the numbers as sent, the credit, and the close button.
    EXPECT_EQ(screen->tf_title->text(), "เบอร\uF70Eมือถือ");
    ASSERT_TRUE(screen->container->layout().has_value());
    EXPECT_EQ(screen->container->layout()->gap, 50);
    // One separator before each number and one after the last: three numbers give four separators,
    // and the credit makes eight items. The numbers are therefore at 1, 3 and 5 and the credit at
    // 7.
    EXPECT_EQ(itemNames(), (std::vector<std::string>{"separator", "number", "separator", "number",
                                                     "separator", "number", "separator", "credit"}));
    auto textAt = [&](int i) {
      return dynamic_cast<engine::TextField*>(screen->container->getItemAt(i))->text();
    };
    EXPECT_EQ(textAt(1), "081-234-5678");
    EXPECT_EQ(textAt(3), "0899999999");
    EXPECT_EQ(textAt(5), "123");
    // The credit is shown without the line break that ends creditText(), so it is added back for
    // the comparison.
    EXPECT_EQ(textAt(7) + "\n", content::creditText());
    EXPECT_EQ(screen->btn_next->label(), "ปิด");

    // Only after the first case. The second stays on its result, which the close button is then
    // tried on.
    if (&c == &cases[0]) {
      // Back to the wishes step for the next case, as the method step would lead there.
      screen->btn_next->setLabel("ต\uF70Aอไป");
      screen->ClearContainer();
      screen->StepByChoose();
      screen->radioGroup->setSelectedIndex(1);
      tapOn(screen->btn_next.get());
      ASSERT_TRUE(screen->aInputList.has_value());
    }
  }
  // The close button does nothing until the result has been shown for this long, so the tap has to
  // wait.
  seconds(BRC_WangBerScreen::kCloseArmDelay);
  tapOn(screen->btn_next.get());
  // Leaving blocks further touches at once, before the change of screen has finished.
  EXPECT_FALSE(screen->touchable());
  EXPECT_TRUE(backAtEntry());
}

// A double tap on "ต่อไป" whose answer comes between the two taps (or between the press and the lift of
// the second) shows the result and stays on it; "ปิด" leads on once it has been shown a moment.
TEST_F(WangBerScreenTest, DoubleTapOnNextNeverSkipsTheResult) {
  server.reply("/api/DesignNumber1", apitest::Reply::json(R"({"n2":["0811111111"]})"));
  for (bool pressedBeforeTheAnswer : {false, true}) {
    SCOPED_TRACE(pressedBeforeTheAnswer);
    screen->btn_next->setLabel("ต\uF70Aอไป");
    screen->ClearContainer();
    screen->StepByWant();
    typeWeights({"100"});
    // Taken once, before the first tap, so both taps hit the same point even though the button's
    // label changes in between.
    const engine::Rect r = screen->btn_next->bounds(nullptr);
    const float x = r.x + r.width / 2, y = r.y + r.height / 2;
    tap(x, y);
    // This press begins on the button while it still says next, and it is released after the
    // answer has turned it into the close button.
    if (pressedBeforeTheAnswer) press(x, y);
    ASSERT_TRUE(runUntil([&] { return screen->designNumber1API == nullptr; }));
    ASSERT_EQ(screen->btn_next->label(), "ปิด");
    if (pressedBeforeTheAnswer) {
      release(x, y);
    } else {
      tap(x, y);
    }
    frames(2);
    // Neither a full tap nor a late release may count as closing, since the result has only just
    // appeared.
    EXPECT_FALSE(screen->hasLeft());
    EXPECT_EQ(screen->tf_title->text(), "เบอร\uF70Eมือถือ");
  }
  seconds(BRC_WangBerScreen::kCloseArmDelay);
  tapOn(screen->btn_next.get());
  EXPECT_TRUE(screen->hasLeft());
  EXPECT_TRUE(backAtEntry());
}

TEST_F(WangBerScreenTest, OccupationStepsGiveTheirCodes) {
  server.reply("/api/DesignNumber2", apitest::Reply::json(R"({"n2":["0811111111"]})"));
  struct Case {
    int position, place;
    int category, occupation;
    std::size_t choices;
  };
  // The category is the position plus 1. Occupation codes run on from the first category, which
  // uses 1 to 18, so place 4 gives 5 and place 17 gives 18. The other categories here start at 19
  // with 28 choices each: place 0 gives 19, and place 27 gives 19 + 27 = 46.
  const Case cases[] = {
      {0, 4, 1, 5, 18},
      {0, 17, 1, 18, 18},
      {1, 0, 2, 19, 28},
      {3, 27, 4, 46, 28},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.occupation);
    screen->btn_next->setLabel("ต\uF70Aอไป");
    screen->ClearContainer();
    screen->StepByChoose();
    ASSERT_EQ(screen->radioGroup->numItems(), 2);
    EXPECT_EQ(screen->radioGroup->selectedIndex(), 0);  // "อาชีพ", selected as built
    // The first choice, kept as built, leads on to the occupations; index 1 would lead to the
    // wishes.
    tapOn(screen->btn_next.get());

    ASSERT_EQ(screen->radioGroup->numItems(), 4);
    EXPECT_EQ(screen->radioGroup->selectedIndex(), 0);
    EXPECT_EQ(static_cast<toolkit::Radio*>(screen->radioGroup->getItemAt(1))->label(), "พนักงานบริษัท");
    screen->radioGroup->setSelectedIndex(c.position);
    tapOn(screen->btn_next.get());
    EXPECT_EQ(screen->category, c.category);

    ASSERT_EQ(screen->radioGroup->numItems(), static_cast<int>(c.choices));
    EXPECT_EQ(screen->radioGroup->selectedIndex(), 0);
    screen->radioGroup->setSelectedIndex(c.place);
    const std::size_t before = server.count("/api/DesignNumber2");
    tapOn(screen->btn_next.get());
    EXPECT_EQ(screen->occupation, c.occupation);
    // The choices disappear with the tap, before the answer is there, so they cannot be changed
    // while the request runs.
    EXPECT_EQ(screen->container->numItems(), 0);
    EXPECT_EQ(screen->radioGroup->numItems(), 0);
    ASSERT_TRUE(runUntil([&] { return screen->btn_next->label() == "ปิด"; }));
    EXPECT_EQ(server.count("/api/DesignNumber2"), before + 1);
    const nlohmann::json body = nlohmann::json::parse(server.last("/api/DesignNumber2").body);
    EXPECT_EQ(body["category"], c.category);
    EXPECT_EQ(body["occupation"], c.occupation);
    EXPECT_EQ(screen->designNumber2API, nullptr);
  }
}

TEST_F(WangBerScreenTest, FailedDesignShowsNothingAndOnlyBackLeads) {
  // Two ways to fail: a successful answer whose list is null, and an error status. Both must leave
  // the step area empty without any message.
  const apitest::Reply failures[] = {apitest::Reply::json(R"({"n2":null})"), apitest::Reply::withStatus(500)};
  typeWeights({"40", "60"});
  server.reply("/api/DesignNumber1", failures[0]);
  tapOn(screen->btn_next.get());
  ASSERT_TRUE(runUntil([&] { return screen->designNumber1API == nullptr; }));
  // Gives a late message or list the time to appear before the checks that expect neither.
  seconds(1);
  EXPECT_EQ(screen->container->numItems(), 0);
  // 40 + 60 leaves 0 points. A failure does not bring a title of its own.
  EXPECT_EQ(screen->tf_title->text(), kWishTitleLeft + "0");  // the last step's title
  EXPECT_TRUE(message().empty());
  EXPECT_EQ(screen->btn_next->label(), "ต\uF70Aอไป");
  // The inputs are gone, so there is nothing to send again: the request count below stays at 1 and
  // the screen stays open.
  tapOn(screen->btn_next.get());  // no action
  frames(5);
  EXPECT_EQ(main->navigator()->activeScreenId(), "brc_wangber");
  EXPECT_EQ(server.count("/api/DesignNumber1"), 1u);

  // The occupation method fails the same way.
  server.reply("/api/DesignNumber2", failures[1]);
  screen->ClearContainer();
  screen->StepByJobA();
  screen->radioGroup->setSelectedIndex(2);
  // The first tap goes from the category to its occupations, the second sends the one that is
  // selected from the start.
  tapOn(screen->btn_next.get());
  tapOn(screen->btn_next.get());
  ASSERT_TRUE(runUntil([&] { return screen->designNumber2API == nullptr; }));
  EXPECT_EQ(screen->container->numItems(), 0);
  EXPECT_TRUE(message().empty());

  stage_->keyDown(engine::Key::Back);
  EXPECT_TRUE(backAtEntry());
}

TEST_F(WangBerScreenTest, LeavingWhileADesignIsPendingChangesNothingAfterwards) {
  // The server takes the request but holds back the answer, which keeps the design pending for as
  // long as the test needs.
  server.reply("/api/DesignNumber1", apitest::Reply::of(apitest::Reply::Kind::Hang));
  typeWeights({"", "", "", "", "", "", "100"});
  tapOn(screen->btn_next.get());
  ASSERT_NE(screen->designNumber1API, nullptr);
  tapOn(screen->btn_next.get());  // waiting: the button does nothing
  EXPECT_EQ(main->navigator()->activeScreenId(), "brc_wangber");
  EXPECT_TRUE(screen->touchable());
  EXPECT_TRUE(message().empty());
  stage_->keyDown(engine::Key::Back);
  ASSERT_TRUE(backAtEntry());
  EXPECT_EQ(services_->http().activeCount(), 0u);  // the pending design went with the screen
  // Lets the held request go on the server's side after the screen has gone. The second that
  // follows gives a late result its chance to change the screen or open a pop-up.
  server.releaseHung();
  seconds(1);
  EXPECT_EQ(main->navigator()->activeScreenId(), "brc_main");
  EXPECT_TRUE(AnimPopUpManager::popUps().empty());
}

TEST_F(WangBerScreenTest, InfoPopUpOpensAndCloses) {
  tapOn(screen->btn_info.get());
  // Gives the pop-up time to open before it is looked for; the same wait after the close event
  // lets it go away.
  seconds(0.7);
  ASSERT_TRUE(AnimPopUpManager::isPopUp(screen->infopopup.get()));
  // Sends the close event straight from the pop-up, so the test does not depend on where its close
  // button is.
  screen->infopopup->dispatchEventWith(appevents::kClose);
  seconds(0.7);
  EXPECT_FALSE(AnimPopUpManager::isPopUp(screen->infopopup.get()));
}

}  // namespace
