/*
 * Builds one scrolling page for the number held in DataManager: a header, a text block per pair
 * and a place for the service's verdict. The blocks go in at once; the verdict is requested last
 * and a busy sign holds its place. A verdict, fresh or kept, or a failure text with a retry button
 * then replaces that sign through showInVerdictPlace. verdictIndex_ marks where the place begins,
 * so whatever is inserted above it must move the index. The footer comes with the first answer.
 */
#include "mainscreen/BRC_PredictScreen.h"

#include "SoravaHoroEvents.h"
#include "SoravaHoroStage.h"
#include "api/BRC_CheckNumGradeAPI.h"
#include "component/BRC_PredictText.h"
#include "component/BusySign.h"
#include "content/Content.h"
#include "mainscreen/KeptReading.h"
#include "manager/DataManager.h"
#include "manager/SoravaHoroAM.h"
#include "theme/SoravaHoroTheme.h"
#include "toolkit/Button.h"
#include "toolkit/ScrollContainer.h"
#include "util/ThaiUtil.h"

#include <algorithm>

namespace {
const char* const kVerdictHeading = "สรุปว\uF70Aาเบอร\uF70Eนี้";
const char* const kShareLabel = "แชร\uF70Eบนเฟซบุ\uF70Cก";
const char* const kDesignLabel = "ออกแบบเบอร\uF70E";
const char* const kVerdictLoading = "กำลังสรุปผลเบอร\uF70Eนี้ ...";
const char* const kVerdictFailed = "สรุปผลเบอร\uF70Eนี้ไม\uF70Aสำเร็จ กรุณาลองใหม\uF70Aอีกครั้ง";
const char* const kRetryLabel = "ลองใหม\uF70Aอีกครั้ง";
constexpr float kTextWidth = 640;
constexpr float kListTop = 110;  // the first item, below the info button
constexpr float kPageTop = 100;

std::shared_ptr<engine::TextField> paragraph(const std::string& text, const engine::TextFormat& format) {
  auto field = engine::make<engine::TextField>(kTextWidth, 10.0f, text, format);
  field->setAutoSize(engine::AutoSize::Height);
  field->setTouchable(false);
  return field;
}

// Splits at spaces and line breaks and drops empty pieces, so two spaces in a row add no word.
// When no separator is left, end is capped to the text's size and start moves past it, which ends
// the loop.
std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find_first_of(" \n", start), text.size());
    if (end > start) out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

std::string creditText() {
  std::string text = content::creditText();
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}
}  // namespace

BRC_PredictScreen::BRC_PredictScreen() : NumberScreen("BRC_PredictScreen") {}

// Defined here because the header only forward-declares BRC_CheckNumGradeAPI, and deleting it
// through the unique_ptr needs the full type.
BRC_PredictScreen::~BRC_PredictScreen() = default;

// Moves along the digits one step at a time and skips a pair already listed in either order. If
// the last seven digits are 2345432, it keeps 23, 34 and 45 and drops 54, 43 and 32 as reversals.
// Four digits or fewer give no pairs, and the bound on i caps the list at six.
std::vector<std::string> BRC_PredictScreen::pairsToRead(const std::string& number) {
  std::vector<std::string> shown;
  // The first three digits never take part.
  const std::string digits = number.size() > 3 ? number.substr(3) : std::string();
  for (std::size_t i = 0; i + 1 < digits.size() && i <= 5; ++i) {
    const std::string p{digits[i], digits[i + 1]};
    const std::string r{digits[i + 1], digits[i]};
    if (std::find(shown.begin(), shown.end(), p) == shown.end() &&
        std::find(shown.begin(), shown.end(), r) == shown.end())
      shown.push_back(p);
  }
  return shown;
}

std::string BRC_PredictScreen::verdictHeadline(const std::string& verdict) {
  // The verdict's overall paragraph opens with the number's share and its grade ("โดยรวมแล้วเบอร์นี้ได้ 72%
  // อยู่ในเกณฑ์ดี ..."): that paragraph's words up to the one naming the grade. Without a percentage, the
  // last paragraph that names a grade (the sum's comes first).
  std::vector<std::string> paragraphs;
  // Empty paragraphs are kept. An empty verdict gives one empty paragraph, which names no grade
  // and so leads to an empty headline.
  for (std::size_t start = 0; start <= verdict.size();) {
    const std::size_t end = std::min(verdict.find('\n', start), verdict.size());
    paragraphs.push_back(verdict.substr(start, end - start));
    start = end + 1;
  }
  const std::string grade = "เกณฑ์";
  const std::string* chosen = nullptr;
  // The first match stays chosen here, while in the fallback below each later match replaces the
  // earlier one.
  for (const std::string& p : paragraphs)
    if (p.find('%') != std::string::npos && p.find(grade) != std::string::npos) chosen = chosen ? chosen : &p;
  if (!chosen)
    for (const std::string& p : paragraphs)
      if (p.find(grade) != std::string::npos) chosen = &p;
  if (!chosen) return {};
  const std::vector<std::string> all = words(*chosen);
  std::string out;
  // Thai is written without spaces between words, so a piece here is a whole run of text, and the
  // run holding the grade is taken in full.
  for (const std::string& w : all) {
    out += (out.empty() ? "" : " ") + w;
    if (w.find(grade) != std::string::npos) break;
  }
  return out;
}

void BRC_PredictScreen::initialize() {
  addDimLayer();

  container = engine::make<toolkit::ScrollContainer>();
  container->setName("page");
  // The page starts below the fixed info button: nothing scrolls under it.
  container->setPosition(0, kPageTop);
  container->setSize(static_cast<float>(SoravaHoroStage::STAGE_WIDTH),
                     static_cast<float>(SoravaHoroStage::STAGE_HEIGHT) - kPageTop);
  toolkit::VerticalLayout layout;
  layout.gap = 50;
  // kListTop counts from the top of the stage but the container starts at kPageTop, so the padding
  // is the difference, 110 - 100 = 10.
  layout.paddingTop = kListTop - kPageTop;
  layout.paddingBottom = 60;
  layout.horizontalAlign = toolkit::HorizontalAlign::Center;
  container->setLayout(layout);
  container->setSnapToPixels(true);
  container->setHidesItemsOutOfView(true);
  addChild(container);

  // The header: the screen picture with the number written on its plate.
  auto header = engine::make<engine::Container>();
  header->setTouchable(false);
  header->addChild(SoravaHoroAM::makePicture("brc_predict", 720, 300));
  engine::TextFormat numberFormat = SoravaHoroTheme::textFormat(60);
  numberFormat.color = BRC_PredictText::kAccentColor;
  numberFormat.hAlign = engine::HAlign::Center;
  numberFormat.vAlign = engine::VAlign::Center;
  auto number =
      engine::make<engine::TextField>(500.0f, 110.0f, DataManager::core().CurrentMobileNumber, numberFormat);
  number->setPosition(110, 150);
  header->addChild(number);
  container->addItem(header);

  addInfo();
  AddNormalPredict();

  // Taken after the header and pair blocks and before the busy sign goes in: with three pairs the
  // verdict's place starts at 4.
  verdictIndex_ = container->numItems();
  requestVerdict();
}

void BRC_PredictScreen::requestVerdict() {
  // The verdict's place shows that it waits.
  auto busy = engine::make<BusySign>(kVerdictLoading, kTextWidth);
  busy->setName("busy");
  showInVerdictPlace({busy});
  checknumgradeapi = std::make_unique<BRC_CheckNumGradeAPI>(DataManager::core().CurrentMobileNumber);
  checknumgradeapi->addEventListener(appevents::kComplete, [this](core::Event&) { onVerdict(true); });
  checknumgradeapi->addEventListener(appevents::kError, [this](core::Event&) { onVerdict(false); });
  checknumgradeapi->load();
}

void BRC_PredictScreen::showInVerdictPlace(std::vector<engine::DisplayObjectPtr> items) {
  retryListener_.reset();
  for (const engine::DisplayObjectPtr& item : verdictPlace_) container->removeItem(item.get(), true);
  // Kept until the next change: the retry button may be the one dispatching now.
  retired_ = std::move(verdictPlace_);
  verdictPlace_ = std::move(items);
  // Rising positions keep the items in order: with verdictIndex_ at 4, the failure text goes to 4
  // and the retry button to 5.
  int at = verdictIndex_;
  for (const engine::DisplayObjectPtr& item : verdictPlace_) container->addItemAt(item, at++);
  container->readjustLayout();
}

void BRC_PredictScreen::AddNormalPredict() {
  const std::vector<std::string> pairs = pairsToRead(DataManager::core().CurrentMobileNumber);
  for (std::size_t order = 0; order < pairs.size(); ++order)
    container->addItem(engine::make<BRC_PredictText>(static_cast<int>(order), pairs[order]));
  container->readjustLayout();
}

void BRC_PredictScreen::onVerdict(bool ok) {
  DataManager& core = DataManager::core();
  std::optional<std::string> verdict;
  std::vector<engine::DisplayObjectPtr> items;
  if (ok && checknumgradeapi) {
    verdict = checknumgradeapi->perdicttext;
    // Keeps the fresh verdict under its number with today's date, which is what the branch below
    // looks up when a later request fails.
    core.Memory.keepNumber(core.CurrentMobileNumber, {kept::today(), *verdict});
  } else if (const auto reading = core.Memory.number(core.CurrentMobileNumber)) {
    // Without the service the verdict kept for this number stands in, under the note of its day.
    items.push_back(paragraph(ThaiUtil::fix(kept::note(reading->date)), SoravaHoroTheme::textFormat(38)));
    verdict = reading->text;
  }
  if (verdict) {
    items.push_back(paragraph(kVerdictHeading,
                              SoravaHoroTheme::textFormat(45, 0xFFFFFF, SoravaHoroTheme::BOLD_FONT_NAME)));
    items.push_back(paragraph(ThaiUtil::fix(*verdict), SoravaHoroTheme::textFormat(45)));
    showInVerdictPlace(items);
    // The grade at the top of the page too, under the number's plate.
    const std::string headline = verdictHeadline(*verdict);
    // A shown verdict leaves no retry button to ask again with, so no second headline is added.
    if (!headline.empty()) {
      auto top = paragraph(
          ThaiUtil::fix(headline),
          SoravaHoroTheme::textFormat(45, BRC_PredictText::kAccentColor, SoravaHoroTheme::BOLD_FONT_NAME));
      top->setName("headline");
      container->addItemAt(top, 1);
      // The headline at 1, right below the header, pushed the verdict down one place: 4 becomes 5.
      ++verdictIndex_;
      container->readjustLayout();
    }
  } else {
    // Said in the verdict's place, with a way to ask again.
    auto failure = paragraph(kVerdictFailed, SoravaHoroTheme::textFormat(40));
    failure->setName("failure");
    auto retry = engine::make<toolkit::Button>(kRetryLabel);
    retry->setName("retry");
    retry->setSize(kTextWidth, 100);
    showInVerdictPlace({failure, retry});
    retryListener_ = core::Subscription(*retry, engine::events::kTriggered, [this](core::Event&) {
      // checknumgradeapi is emptied once an answer has been handled, so one still held here means
      // a request is under way.
      if (checknumgradeapi || hasLeft()) return;
      requestVerdict();
    });
  }
  // btn_ShareFB doubles as the sign that the footer exists, so the answer to a retry does not add
  // it twice.
  if (!btn_ShareFB) addFooter();
  // Comes last because the verdict is read from this request above, and a retry works only once it
  // is empty.
  releaseRequest(checknumgradeapi);
}

void BRC_PredictScreen::addFooter() {
  container->addItem(paragraph(creditText(), SoravaHoroTheme::textFormat(35)));

  btn_ShareFB = engine::make<toolkit::Button>(kShareLabel);
  btn_ShareFB->setName("share");
  btn_ShareFB->setSize(kTextWidth, 100);
  listen(*btn_ShareFB, engine::events::kTriggered, [this](core::Event&) { onShare(); });
  container->addItem(btn_ShareFB);

  btn_wangber = engine::make<toolkit::Button>(kDesignLabel);
  btn_wangber->setName("wangber");
  btn_wangber->setSize(kTextWidth, 100);
  btn_wangber->setEnabled(false);  // nothing enables the designer yet
  listen(*btn_wangber, engine::events::kTriggered,
         [this](core::Event&) { leaveTo(SoravaHoroStage::SCREEN_BRC_WANGBER); });
  container->addItem(btn_wangber);
  container->readjustLayout();
}

void BRC_PredictScreen::onBack() {
  leaveTo(SoravaHoroStage::SCREEN_BRC_MAIN);
}

void BRC_PredictScreen::onShare() {
  share_.onShare();
}

// retryListener_ is held by this class and not through listen(), so it is dropped here by hand
// along with the request.
void BRC_PredictScreen::onLeave() {
  retryListener_.reset();
  releaseRequest(checknumgradeapi);
}
