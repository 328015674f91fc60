/*
 * Leads the user through a few steps that end in a list of numbers from a design request. Either
 * seven wishes share 100 points, or a position and then a business type or occupation is picked;
 * each path sends its own request, and onDesigned takes the answer. The steps share one title,
 * scroll container, radio group and next button. Each builds its contents, then sets the button's
 * action. That action must read the user's input before it calls ClearContainer, which empties the
 * radio group and the input list.
 */
#include "mainscreen/BRC_WangBerScreen.h"

#include "SoravaHoroEvents.h"
#include "SoravaHoroStage.h"
#include "api/BRC_DesignNumber1API.h"
#include "api/BRC_DesignNumber2API.h"
#include "content/Content.h"
#include "engine/Stage.h"
#include "engine/Tween.h"
#include "manager/AnimPopUpManager.h"
#include "manager/SoravaHoroAM.h"
#include "theme/SoravaHoroTheme.h"
#include "toolkit/Button.h"
#include "toolkit/Events.h"
#include "toolkit/Radio.h"
#include "toolkit/ScrollContainer.h"
#include "toolkit/TextInput.h"
#include "toolkit/ToggleGroup.h"

#include <charconv>

namespace {

using S = SoravaHoroStage;

const char* const kNextLabel = "ต\uF70Aอไป";
const char* const kCloseLabel = "ปิด";
const char* const kMethodTitle = "คุณต\uF70Bองการออกแบบเบอร\uF70Eโทรศัพท\uF70E\nเพื่อให\uF70Bเหมาะสมกับ";
const char* const kMethodOccupation = "อาชีพ";
const char* const kMethodWishes = "ความต้องการ";
const char* const kWishTitle =
    "คุณต\uF70Bองการเบอร\uF70Eที่เน\uF70Bนด\uF70Bานใด\nเหลือคะแนนที่ใส\uF70Aได\uF70B: 100";
// The title after a change: the remaining points follow.
const char* const kWishTitleLeft =
    "คุณต\uF70Bองการเบอร\uF70Eที่เน\uF70Bนด\uF70Bานใด\nเหลือคะแนนที่ใส\uF70Aได\uF70B: ";
const char* const kWishInstruction = "ใส\uF70Aจำนวน 0-100 \nโดยผลรวมต\uF70Bองเท\uF70Aากับ 100";
const char* const kSumMessage = "กรุณากรอกให\uF70Bผลรวมเท\uF70Aากับ 100";
const char* const kPositionTitle =
    "ตำแหน\uF70Aงหน\uF70Bาที่ที่คุณทำอยู\uF70Aในป\uF710จจุบัน\nตำแหน\uF70Aงใดที่ใกล\uF70Bเคียง\nกับสิ่งที่คุณทำอยู\uF70Aมากที่สุด";
const char* const kBusinessTitle = "โปรดระบุประเภทธุรกิจที่ตรง\nหรือใกล\uF70Bเคียงที่สุด";
const char* const kOccupationTitle = "โปรดระบุอาชีพที่ตรง\nหรือใกล\uF70Bเคียงที่สุด";
const char* const kResultTitle = "เบอร\uF70Eมือถือ";

constexpr int kWeightTotal = 100;
// Enough digits for 100; a typed 101 to 999 is cut back in onWeightChanged.
constexpr int kWeightDigits = 3;
// Occupation codes after category 1 start at 1, the others at 19: one range without overlap.
constexpr int kFirstOccupationCode = 19;

constexpr float kMargin = 40;
constexpr float kTitleX = 132;
constexpr float kTitleY = 24;
constexpr float kTitleWidth = 484;  // to 12 points short of the info button
constexpr float kTextWidth = 640;
constexpr float kNextY = 1130;
constexpr float kNextHeight = 100;
constexpr float kInputX = 460;
constexpr float kInputWidth = 200;
// Negative leading pulls the label lines together, and StepByWant has to take it into account when
// it works out where each line stands.
constexpr float kLabelLeading = -30;
constexpr float kInputHeight = 64;
constexpr std::uint32_t kSeparatorColor = SoravaHoroTheme::GOLD_COLOR;

// The fonts' own line spacing is loose; the step texts close it up.
engine::TextFormat whiteText(float size, engine::HAlign align = engine::HAlign::Left, float leading = 0) {
  engine::TextFormat f = SoravaHoroTheme::textFormat(size);
  f.hAlign = align;
  f.leading = leading;
  return f;
}

std::shared_ptr<engine::TextField> text(const std::string& content, float width,
                                        const engine::TextFormat& format) {
  auto field = engine::make<engine::TextField>(width, 10.0f, content, format);
  field->setAutoSize(engine::AutoSize::Height);
  field->setTouchable(false);
  return field;
}

// A weight as typed; empty (or anything that is not a number) counts 0.
int weightOf(const std::string& typed) {
  int value = 0;
  // end must reach the last character, so "12a" counts 0 and not 12. On an empty field from_chars
  // reports an error, which also gives 0.
  const auto [end, error] = std::from_chars(typed.data(), typed.data() + typed.size(), value);
  return error == std::errc() && end == typed.data() + typed.size() ? value : 0;
}

std::string withoutTrailingBreaks(std::string s) {
  while (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}

}  // namespace

// This order is also the order of the inputs and of the weights handed to BRC_DesignNumber1API.
// submitWishes reads w[0] to w[6], so with fewer than seven labels it would read past the end of
// its vector.
const std::vector<std::string>& BRC_WangBerScreen::wishLabels() {
  static const std::vector<std::string> labels = {"ความรัก", "การงาน",  "การเงิน",   "การเรียน",
                                                  "สุขภาพ",  "เสี่ยงโชค", "การเดินทาง"};
  return labels;
}

// The first entry becomes category 1 and leads to the business types; the other three lead to the
// occupations. Moving an entry therefore changes both the path and the category sent.
const std::vector<std::string>& BRC_WangBerScreen::positionLabels() {
  static const std::vector<std::string> labels = {"ผู\uF70Bบริหารระดับสูง หรือเจ\uF70Bาของกิจการ", "พนักงานบริษัท",
                                                  "อาชีพอิสระ", "นักเรียน นักศึกษา"};
  return labels;
}

// A label's place decides its code: these 18 entries take 1 to 18, right up to
// kFirstOccupationCode. A nineteenth would share code 19 with the first occupation.
const std::vector<std::string>& BRC_WangBerScreen::businessTypeLabels() {
  static const std::vector<std::string> labels = {"โรงงานอุตสาหกรรม",
                                                  "ร\uF70Bานค\uF70Bา",
                                                  "การเงิน/การลงทุน",
                                                  "การคมนาคม/ขนส\uF70Aง",
                                                  "สื่อโฆษณา",
                                                  "ร\uF70Bานอาหาร/สถานบันเทิง",
                                                  "ประกัน",
                                                  "การแพทย\uF70E",
                                                  "การศึกษา",
                                                  "IT/เทคโนโลยี",
                                                  "งานวิจัย",
                                                  "การค\uF70Bาระหว\uF70Aางประเทศ",
                                                  "กฎหมาย",
                                                  "การเกษตร",
                                                  "การกีฬา",
                                                  "ยานยนต\uF70E",
                                                  "อสังหาริมทรัพย\uF70E",
                                                  "การท\uF70Aองเที่ยว/การโรงแรม"};
  return labels;
}

// The 28 entries take codes 19 to 46 by their place, so a new label in the middle would shift the
// codes of those after it.
const std::vector<std::string>& BRC_WangBerScreen::occupationLabels() {
  static const std::vector<std::string> labels = {"วิศวกร/ช\uF70Aางเทคนิค",
                                                  "การตลาด",
                                                  "การเงิน/หุ\uF70Bน",
                                                  "การคมนาคม/ขนส\uF70Aง",
                                                  "โฆษณาประชาสัมพันธ\uF70E",
                                                  "จัดซื้อ",
                                                  "งานบริการ",
                                                  "ศิลปกรรมและการออกแบบ",
                                                  "สถาป\uF710ตยกรรม",
                                                  "งานขาย",
                                                  "งานบัญชี",
                                                  "ทรัพยากรบุคคล",
                                                  "เลขานุการ",
                                                  "ดารา/นักแสดง",
                                                  "นักร\uF70Bอง/นักดนตรี",
                                                  "แพทย\uF70E/เภสัช/พยาบาล",
                                                  "ผู\uF70Bบริหารระดับสูง",
                                                  "ฝ\uF705ายผลิต/ผลิตภัณฑ\uF70E",
                                                  "งานธุรการ",
                                                  "การศึกษา/ฝ\uF703กอบรม",
                                                  "IT/เทคโนโลยี",
                                                  "วิจัย/วิทยาศาสตร\uF70E",
                                                  "เศรษฐศาสตร\uF70E",
                                                  "กฎหมาย",
                                                  "เกษตรกรรม",
                                                  "นักกีฬา",
                                                  "ข\uF70Bาราชการ",
                                                  "รัฐวิสาหกิจ"};
  return labels;
}

// The layout is filled in once and used by the choice lists and the result. The wish step goes
// without it, since it places its items by hand.
BRC_WangBerScreen::BRC_WangBerScreen() : NumberScreen("BRC_WangBerScreen") {
  layout.gap = 50;
  layout.paddingLeft = kMargin;
  layout.paddingRight = kMargin;
  layout.paddingTop = 20;
  layout.paddingBottom = 40;
  layout.horizontalAlign = toolkit::HorizontalAlign::Left;
}

BRC_WangBerScreen::~BRC_WangBerScreen() = default;

void BRC_WangBerScreen::initialize() {
  addDimLayer();

  auto user = engine::make<engine::Image>(SoravaHoroAM::getTextureOrPlaceholder("icon_user"));
  user->setTouchable(false);
  user->setPosition(20, 20);
  addChild(user);

  // Each line of a step's question stays whole (no word left alone on a line): a line too long for the
  // room beside the info button makes the title smaller, down to the app's smallest size.
  tf_title = text("", kTitleWidth, whiteText(50));
  tf_title->setWordWrap(false);
  tf_title->setAutoScale(true);
  tf_title->setMinFontSize(SoravaHoroTheme::kMinTextSize);
  tf_title->setEllipsis(true);
  tf_title->setPosition(kTitleX, kTitleY);
  addChild(tf_title);

  addInfo();

  container = engine::make<toolkit::ScrollContainer>();
  container->setName("steps");
  container->setSnapToPixels(true);
  container->setHidesItemsOutOfView(true);
  container->setScrollBarMode(toolkit::ScrollContainer::ScrollBarMode::Float);
  addChild(container);

  radioGroup = std::make_unique<toolkit::ToggleGroup>();

  btn_next = arrowButton(kNextLabel, kMargin, kNextY, kTextWidth, kNextHeight);
  btn_next->setName("next");

  // The method step is made and cleared again before anything is drawn: the screen opens on the wishes.
  StepByChoose();
  ClearContainer();
  StepByWant();
}

void BRC_WangBerScreen::setTitle(const std::string& title, bool placeSteps) {
  tf_title->setText(title);
  // Each step's area starts below its first title; a later title of the same step moves nothing.
  if (!placeSteps) return;
  // The area starts 20 below the title but no higher than 140. A title 130 high gives 24 + 130 +
  // 20 = 174, and the container is then 1130 - 20 - 174 = 936 high, which ends it 20 above the
  // next button.
  const float top = std::max(140.0f, tf_title->y() + tf_title->height() + 20);
  container->setPosition(0, top);
  container->setSize(static_cast<float>(S::STAGE_WIDTH), kNextY - 20 - top);
}

// Holds one listener at a time: the old action goes before the new one is set, so one tap does not
// run two steps. A null action leaves the button without effect.
void BRC_WangBerScreen::setNextAction(std::function<void()> action) {
  nextListener_.reset();
  if (action)
    nextListener_ = core::Subscription(*btn_next, engine::events::kTriggered,
                                       [action = std::move(action)](core::Event&) { action(); });
}

// Empties the shared parts between steps. The next button does nothing until a step sets its
// action again, so while a design request runs a second one cannot be sent from here.
void BRC_WangBerScreen::ClearContainer() {
  setNextAction(nullptr);
  if (armClose_ != 0) {
    if (engine::Stage* stage = this->stage()) stage->juggler().removeDelayedCall(armClose_);
    armClose_ = 0;
  }
  // The group was given references to the radios, so it lets go of them before the container
  // removes them.
  radioGroup->removeAllItems();
  container->removeAllItems(true);
  container->setVerticalScrollPosition(0);
  aInputList.reset();
}

// Adds one radio per label to the container and the group in the same order, so the selected index
// is also the label's place in the list.
void BRC_WangBerScreen::buildChoices(const std::string& title, const std::vector<std::string>& labels) {
  container->setLayout(layout);
  setTitle(title);
  for (const std::string& label : labels) {
    auto radio = engine::make<toolkit::Radio>(label);
    container->addItem(radio);
    radioGroup->addItem(*radio);  // the first one joins selected
  }
  container->readjustLayout();
}

// A negative index from the group counts as the first choice, so the codes built from the result
// do not fall below their range.
int BRC_WangBerScreen::selectedPlace() const {
  return std::max(0, radioGroup->selectedIndex());
}

void BRC_WangBerScreen::StepByChoose() {
  buildChoices(kMethodTitle, {kMethodOccupation, kMethodWishes});
  setNextAction([this] {
    const int method = selectedPlace();
    ClearContainer();
    if (method == 0)
      StepByJobA();
    else
      StepByWant();
  });
}

void BRC_WangBerScreen::StepByWant() {
  // Each input has to line up with one line inside the labels field, so this step sets its
  // positions itself.
  container->setLayout(std::nullopt);
  // Has to come before the instruction is sized, because setTitle gives the container the height
  // used there.
  setTitle(kWishTitle);

  std::string lines;
  for (const std::string& label : wishLabels()) lines += (lines.empty() ? "" : "\n") + label;
  auto labels = text(lines, kInputX - kMargin - 20, whiteText(70, engine::HAlign::Left, kLabelLeading));
  labels->setWordWrap(false);
  labels->setAutoScale(true);  // large text shrinks back until the widest label clears the inputs
  labels->setMinFontSize(SoravaHoroTheme::kMinTextSize);
  labels->setPosition(kMargin, 0);
  container->addItem(labels);

  // The rest of the step area, which it fits without scrolling: large text shrinks back into it.
  const float instructionTop = labels->y() + labels->height() + 50;
  // Takes the height left in the container, less 2; max keeps it at 1 when tall labels leave no
  // room.
  auto instruction = engine::make<engine::TextField>(
      kTextWidth, std::max(1.0f, container->height() - instructionTop - 2), kWishInstruction, whiteText(50));
  instruction->setAutoScale(true);
  instruction->setMinFontSize(SoravaHoroTheme::kMinTextSize);
  instruction->setEllipsis(true);
  instruction->setTouchable(false);
  instruction->setPosition(kMargin, instructionTop);
  container->addItem(instruction);

  // Each input stands level with its label's line.
  const int lineCount = std::max(1, labels->numLines());
  // With n lines there are n line boxes but n - 1 gaps, so adding the leading once more makes n
  // equal steps. If a box is 100 high, seven lines take 700 - 180 = 520, and (520 - 30) / 7 = 70
  // per line.
  const float lineStep = (labels->height() + kLabelLeading) / static_cast<float>(lineCount);
  // The glyphs sit a little below the middle of the font's line box.
  const float lineMiddle = (lineStep - kLabelLeading) * 0.6f;
  aInputList.emplace();
  for (std::size_t i = 0; i < wishLabels().size(); ++i) {
    auto input = engine::make<toolkit::TextInput>();
    input->setName("weight" + std::to_string(i));
    input->setPrompt("0");
    input->setMaxChars(kWeightDigits);
    input->setRestrict("0123456789");
    input->setSize(kInputWidth, kInputHeight);
    input->setPosition(kInputX,
                       labels->y() + lineStep * static_cast<float>(i) + lineMiddle - kInputHeight / 2);
    toolkit::TextInput* raw = input.get();
    listen(*input, toolkit::events::kChange, [this, raw](core::Event&) { onWeightChanged(*raw); });
    container->addItem(input);
    aInputList->push_back(input);
  }
  setNextAction([this] { submitWishes(); });
}

// Cuts a single weight to 100 and shows the points left. The sum may still pass 100 here: 60 and
// 70 show -30, and submitWishes turns that down.
void BRC_WangBerScreen::onWeightChanged(toolkit::TextInput& input) {
  if (weightOf(input.text()) > kWeightTotal) input.setText(std::to_string(kWeightTotal));
  // The false keeps the container where it is, so the inputs do not shift while the user types.
  setTitle(kWishTitleLeft + std::to_string(kWeightTotal - CalculateScore()), false);
}

// Outside the wish step aInputList holds no list, and the sum is 0.
int BRC_WangBerScreen::CalculateScore() const {
  int sum = 0;
  if (aInputList)
    for (const auto& input : *aInputList) sum += weightOf(input->text());
  return sum;
}

// Goes on only at a total of exactly 100. Seven empty inputs make 0 and 60 with 70 makes 130, so
// both bring up the message and leave the inputs as they are.
void BRC_WangBerScreen::submitWishes() {
  if (CalculateScore() != kWeightTotal) {
    ShowMessageBox(kSumMessage, [this] { HideMessageBox(); });
    return;
  }
  std::vector<int> w;
  for (const auto& input : *aInputList) w.push_back(weightOf(input->text()));
  designNumber1API = std::make_unique<BRC_DesignNumber1API>(w[0], w[1], w[2], w[3], w[4], w[5], w[6]);
  designNumber1API->addEventListener(appevents::kComplete, [this](core::Event&) { onDesigned(true); });
  designNumber1API->addEventListener(appevents::kError, [this](core::Event&) { onDesigned(false); });
  designNumber1API->load();
  ClearContainer();
}

void BRC_WangBerScreen::StepByJobA() {
  buildChoices(kPositionTitle, positionLabels());
  setNextAction([this] {
    // Runs from 1 to 4. It picks the next list here and, later, the range of codes in
    // submitOccupation.
    category = selectedPlace() + 1;
    ClearContainer();
    if (category == 1)
      StepByJobB1();
    else
      StepByJobB2();
  });
}

void BRC_WangBerScreen::StepByJobB1() {
  buildChoices(kBusinessTitle, businessTypeLabels());
  setNextAction([this] { submitOccupation(); });
}

void BRC_WangBerScreen::StepByJobB2() {
  buildChoices(kOccupationTitle, occupationLabels());
  setNextAction([this] { submitOccupation(); });
}

void BRC_WangBerScreen::submitOccupation() {
  // The third business type gives 2 + 1 = 3, and the third occupation gives 2 + 19 = 21, so the
  // code alone tells which list it came from.
  occupation = selectedPlace() + (category == 1 ? 1 : kFirstOccupationCode);
  designNumber2API = std::make_unique<BRC_DesignNumber2API>(category, occupation);
  designNumber2API->addEventListener(appevents::kComplete, [this](core::Event&) { onDesigned(true); });
  designNumber2API->addEventListener(appevents::kError, [this](core::Event&) { onDesigned(false); });
  designNumber2API->load();
  ClearContainer();
}

void BRC_WangBerScreen::onDesigned(bool ok) {
  std::optional<std::vector<std::string>> numbers;
  // One design request exists at a time, so a designNumber1API that is still held means the wishes
  // were sent; otherwise the answer belongs to the occupation request.
  if (ok) numbers = designNumber1API ? designNumber1API->numList : designNumber2API->numList;
  // The answer is read: the requests go before anything else happens.
  releaseRequest(designNumber1API);
  releaseRequest(designNumber2API);
  // A failure shows nothing: the step area stays empty and only the back key leads on.
  if (numbers) showResult(*numbers);
}

void BRC_WangBerScreen::showResult(const std::vector<std::string>& numbers) {
  container->setLayout(layout);
  setTitle(kResultTitle);
  auto separator = [] {
    auto line = engine::make<engine::Quad>(kTextWidth, 2.0f, kSeparatorColor);
    line->setName("separator");
    line->setTouchable(false);
    return line;
  };
  container->addItem(separator());
  // One separator stands before the first number and one after each, so an empty list shows a
  // single line and the credit.
  for (const std::string& number : numbers) {
    auto field = text(number, kTextWidth, whiteText(50, engine::HAlign::Center));
    field->setName("number");
    container->addItem(field);
    container->addItem(separator());
  }
  auto credit = text(withoutTrailingBreaks(content::creditText()), kTextWidth, whiteText(35));
  credit->setName("credit");
  container->addItem(credit);
  container->readjustLayout();

  btn_next->setLabel(kCloseLabel);
  closeArmed_ = false;
  // Taps are ignored until closeArmed_ is set, so a tap made just as the result appears does not
  // close it unread.
  setNextAction([this] {
    if (closeArmed_) leaveTo(S::SCREEN_BRC_MAIN);
  });
  if (engine::Stage* stage = this->stage()) {
    // The stage's juggler holds the delayed call, which may come due after this screen is gone.
    // The expired token then ends it before it touches any member.
    std::weak_ptr<void> alive = aliveToken();
    armClose_ = stage->juggler().delayCall(kCloseArmDelay, [this, alive] {
      if (alive.expired()) return;
      armClose_ = 0;
      closeArmed_ = true;
    });
  } else {
    // Without a stage there is no juggler to wait on, so closing is allowed at once.
    closeArmed_ = true;
  }
}

void BRC_WangBerScreen::onBack() {
  leaveTo(S::SCREEN_BRC_MAIN);
}

// The next button's listener sits in nextListener_ and not with those of listen(), so it is
// dropped here by hand, together with the requests whose callbacks capture this.
void BRC_WangBerScreen::onLeave() {
  releaseRequest(designNumber1API);
  releaseRequest(designNumber2API);
  setNextAction(nullptr);
}
