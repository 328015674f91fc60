#include "engine/Image.h"
#include "engine/Script.h"
#include "engine/Semantics.h"
#include "engine/Stage.h"
#include "engine/TextField.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace engine {
namespace {

// A control that acts on a tap, with a label drawn inside it (as the toolkit's buttons are).
class FakeButton : public Container {
 public:
  explicit FakeButton(std::string text = {}) {
    if (!text.empty()) addChild(make<TextField>(100.0f, 40.0f, std::move(text)));
  }
  bool isEnabled() const override { return enabled; }
  bool enabled = true;

 protected:
  SemanticRole defaultSemanticRole() const override { return SemanticRole::Button; }
};

std::string describe(const std::vector<SemanticNode>& nodes) {
  std::string out;
  for (const SemanticNode& n : nodes) {
    out += std::string(semanticRoleName(n.role)) + ":" + n.label + (n.actionable ? "!" : "");
    if (!n.children.empty()) out += "[" + describe(n.children) + "]";
    out += " ";
  }
  return out;
}

TEST(Semantics, RolesAndLabelsComeFromWhatObjectsShow) {
  Stage stage(720, 1280);
  auto screen = make<Container>();
  stage.addChild(screen);
  // A text in the fonts' presentation forms is read as plain Thai, its line breaks as spaces.
  screen->addChild(make<TextField>(300.0f, 80.0f, "ป\uF701ด\nประตู"));
  // A picture says nothing unless labelled; a labelled one is an image.
  screen->addChild(make<Quad>(10.0f, 10.0f));
  auto labelled = make<Quad>(10.0f, 10.0f);
  labelled->setSemanticLabel("ดวงดาว");
  screen->addChild(labelled);
  // A button takes its drawn label; an invisible hit area (alpha 0) is still a button.
  auto ok = make<FakeButton>("ตกลง");
  screen->addChild(ok);
  auto area = make<FakeButton>();
  area->setAlpha(0);
  area->setSemanticLabel("ข้อมูล");
  screen->addChild(area);
  // Disabled, or inside an untouchable container: read, but not actionable.
  auto off = make<FakeButton>("ส่ง");
  off->enabled = false;
  screen->addChild(off);
  auto frozen = make<Container>();
  frozen->setTouchable(false);
  frozen->addChild(make<FakeButton>("กลับ"));
  screen->addChild(frozen);
  // Left out: hidden, invisible, and a text nobody can see.
  auto hidden = make<TextField>(100.0f, 40.0f, "ซ่อน");
  hidden->setSemanticRole(SemanticRole::Hidden);
  screen->addChild(hidden);
  auto gone = make<TextField>(100.0f, 40.0f, "หาย");
  gone->setVisible(false);
  screen->addChild(gone);
  auto faded = make<TextField>(100.0f, 40.0f, "จาง");
  faded->setAlpha(0);
  screen->addChild(faded);
  // A pop-up holds its own: a dialog with a list inside.
  auto dialog = make<Container>();
  dialog->setSemanticRole(SemanticRole::Dialog);
  auto list = make<Container>();
  list->setSemanticRole(SemanticRole::List);
  list->addChild(make<TextField>(100.0f, 40.0f, "หนึ่ง"));
  list->addChild(make<FakeButton>("สอง"));
  dialog->addChild(list);
  stage.addChild(dialog);

  EXPECT_EQ(describe(semanticTree(stage)),
            "text:ปิด ประตู image:ดวงดาว button:ตกลง! button:ข้อมูล! button:ส่ง button:กลับ "
            "dialog:[list:[text:หนึ่ง button:สอง! ] ] ");
  const std::vector<SemanticNode> nodes = semanticTree(stage);
  EXPECT_FLOAT_EQ(nodes[2].bounds.width, 100);  // "ตกลง", the size of its label

  // The dump carries the same tree before the display tree.
  const std::string dump = dumpDisplayTree(stage, nullptr);
  EXPECT_NE(dump.find(R"("semantics":[{"role":"text","label":"ปิด ประตู")"), std::string::npos) << dump;
  EXPECT_LT(dump.find("\"semantics\""), dump.find("\"tree\""));
}

}  // namespace
}  // namespace engine
