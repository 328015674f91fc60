/*
 * Drives the static AnimPopUpManager on a 720 by 1280 stage and checks modal overlays, slide-in
 * and slide-out, disposal, a change of root and the message box. Time moves only as the tests step
 * it with seconds() and frame(), so a check placed before a step sees an animation half done and
 * one after it sees the result. Blocking is proved with real taps: they either stop at an overlay
 * or reach the counting quad underneath. The message box is one more entry in popUps(), with
 * msg_popup() pointing at the current one.
 */
#include "AppTestSupport.h"
#include "component/MessageBoxItem.h"
#include "engine/Image.h"
#include "manager/AnimPopUpManager.h"
#include "toolkit/Button.h"

#include <stdexcept>

namespace {

// Puts a quad as large as the stage under everything else, so a tap that no pop-up or overlay
// takes raises touchesBelow.
class PopUpTest : public apptest::AppTest {
 protected:
  void SetUp() override {
    below = engine::make<engine::Quad>(720.0f, 1280.0f, 0x123456);
    below->addEventListener(engine::events::kTouch, [this](core::Event& e) {
      auto* t = dynamic_cast<engine::TouchEvent*>(&e);
      // Counting only the Began phase makes one tap add exactly one, however many phases it goes
      // through.
      if (t && t->getTouch(*below, engine::TouchPhase::Began)) ++touchesBelow;
    });
    stage_->addChild(below);
  }
  std::shared_ptr<engine::Quad> panel(float w = 200, float h = 100) {
    auto p = engine::make<engine::Quad>(w, h, 0xFFFFFF);
    return p;
  }
  std::shared_ptr<engine::Quad> below;
  int touchesBelow = 0;
};

TEST_F(PopUpTest, ModalOverlayBlocksTouchesFromTheStartAndWhileClosing) {
  auto p = panel();
  AnimPopUpManager::addPopUp(p);
  engine::DisplayObject* overlay = AnimPopUpManager::overlayOf(p.get());
  ASSERT_NE(overlay, nullptr);
  EXPECT_FLOAT_EQ(overlay->alpha(), 0.0f);
  EXPECT_FLOAT_EQ(overlay->width(), 720);
  EXPECT_FLOAT_EQ(overlay->height(), 1280);
  tap(10, 10);
  EXPECT_EQ(touchesBelow, 0);  // blocked although fully transparent

  // The slide-in is over after 0.6 s. The slide-out is then sampled at 0.3 s, still listed and
  // still blocking, and at 0.6 s, when the entry is gone.
  seconds(0.6);
  EXPECT_NEAR(overlay->alpha(), 0.5f, 1e-3);
  AnimPopUpManager::removePopUp(p);
  seconds(0.3);
  EXPECT_TRUE(AnimPopUpManager::isPopUp(p.get()));  // still closing
  tap(10, 10);
  EXPECT_EQ(touchesBelow, 0);
  seconds(0.3);
  EXPECT_FALSE(AnimPopUpManager::isPopUp(p.get()));
  frame();  // the overlay goes at the next tick
  EXPECT_EQ(p->parent(), nullptr);
  EXPECT_EQ(AnimPopUpManager::overlayOf(p.get()), nullptr);
  tap(10, 10);
  EXPECT_EQ(touchesBelow, 1);
}

// Reopened while it slides out: one entry, the slide-out cancelled, and it can be closed and opened again.
TEST_F(PopUpTest, ReopeningWhileClosingCancelsTheSlideOutAndKeepsOneEntry) {
  auto p = panel();
  AnimPopUpManager::addPopUp(p, true, false);
  seconds(0.7);
  AnimPopUpManager::removePopUp(p);
  seconds(0.2);
  ASSERT_TRUE(AnimPopUpManager::isPopUp(p.get()));  // still sliding out
  AnimPopUpManager::addPopUp(p, true, false);
  // The slide-out was 0.2 s old when the panel was added again. Had it kept running, it would have
  // removed the panel within this second.
  seconds(1.0);  // past the end of the old slide-out
  EXPECT_EQ(AnimPopUpManager::popUps().size(), 1u);
  EXPECT_TRUE(AnimPopUpManager::isPopUp(p.get()));
  EXPECT_NE(p->stage(), nullptr);
  EXPECT_FLOAT_EQ(p->y(), 0);
  EXPECT_FLOAT_EQ(p->alpha(), 1);
  engine::DisplayObject* overlay = AnimPopUpManager::overlayOf(p.get());
  ASSERT_NE(overlay, nullptr);
  EXPECT_NE(overlay->parent(), nullptr);
  // The panel covers only y 0 to 100 here, so this tap can be stopped by the overlay alone.
  tap(10, 1200);
  EXPECT_EQ(touchesBelow, 0);

  AnimPopUpManager::removePopUp(p);
  seconds(0.7);
  frame();
  EXPECT_FALSE(AnimPopUpManager::isPopUp(p.get()));
  EXPECT_EQ(p->parent(), nullptr);
  EXPECT_EQ(stage_->numChildren(), 1);  // only the screen below: no overlay left behind
  AnimPopUpManager::addPopUp(p, true, false);
  seconds(0.7);
  EXPECT_TRUE(AnimPopUpManager::isPopUp(p.get()));
  EXPECT_NE(p->stage(), nullptr);
}

TEST_F(PopUpTest, NonModalHasNoOverlay) {
  auto p = panel();
  AnimPopUpManager::addPopUp(p, false, false, false);
  EXPECT_EQ(AnimPopUpManager::overlayOf(p.get()), nullptr);
  // Well outside the 200 by 100 panel, so with no overlay the touch goes through to the quad
  // below.
  tap(600, 1000);
  EXPECT_EQ(touchesBelow, 1);
}

TEST_F(PopUpTest, AnimatedPopUpsEndAtTheirPlaceWithoutMovingSideways) {
  auto plain = panel();
  plain->setPosition(33, 500);
  AnimPopUpManager::addPopUp(plain, true, false);
  // An animated pop-up is put at its start position, above the stage and transparent, within
  // addPopUp itself, before any frame runs.
  EXPECT_FLOAT_EQ(plain->y(), -300);
  EXPECT_FLOAT_EQ(plain->alpha(), 0);
  auto centred = panel(200, 100);
  AnimPopUpManager::addPopUp(centred, true, true);
  seconds(0.7);
  // Without centring the slide ends at y 0, whatever y was set before (500 here), while x keeps
  // its 33. The centred one ends at (720 - 200) / 2 = 260 and (1280 - 100) / 2 = 590.
  EXPECT_FLOAT_EQ(plain->y(), 0);
  EXPECT_FLOAT_EQ(plain->x(), 33);
  EXPECT_FLOAT_EQ(plain->alpha(), 1);
  EXPECT_FLOAT_EQ(centred->x(), 260);
  EXPECT_FLOAT_EQ(centred->y(), 590);
  // Two modal pop-ups: two overlays, the screen below darkened twice.
  EXPECT_NE(AnimPopUpManager::overlayOf(plain.get()), AnimPopUpManager::overlayOf(centred.get()));
}

TEST_F(PopUpTest, ClosingTwiceRestartsAndTheLaterDisposeFlagDecides) {
  auto p = panel();
  AnimPopUpManager::addPopUp(p, true, false, false);
  // The panel was added without animation, so it stands at y 0 and a negative y later can only
  // come from this slide-out.
  AnimPopUpManager::removePopUp(p, false);
  seconds(0.25);
  const float midway = p->y();
  EXPECT_LT(midway, 0);
  AnimPopUpManager::removePopUp(p, true);
  frame();
  // A restart from y 0 would put the panel above the midway value again; a smaller y shows that
  // the second slide starts from the current position.
  EXPECT_LT(p->y(), midway);  // goes on from where it stood
  seconds(0.6);
  EXPECT_FALSE(AnimPopUpManager::isPopUp(p.get()));
  EXPECT_TRUE(p->isDisposed());
}

TEST_F(PopUpTest, RemovingAnObjectThatIsNotAPopUpFails) {
  auto p = panel();
  try {
    AnimPopUpManager::removePopUp(p);
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Display object is not a pop-up.");
  }
  AnimPopUpManager::HideMessageBox();  // nothing shown: nothing happens
}

TEST_F(PopUpTest, OverlayIsDisposedOnceAlsoWhenThePopUpIsDisposed) {
  int overlayDisposals = 0;
  struct CountingQuad : engine::Quad {
    int* count;
    explicit CountingQuad(int* c) : engine::Quad(100, 100, 0), count(c) {}
    void dispose() override {
      // Tested before the base call, so a repeated dispose of the same overlay is not counted and
      // the total is the number of overlays disposed.
      if (!isDisposed()) ++*count;
      engine::Quad::dispose();
    }
  };
  auto factory = [&overlayDisposals] { return std::make_shared<CountingQuad>(&overlayDisposals); };
  auto a = panel();
  auto b = panel();
  AnimPopUpManager::addPopUp(a, true, true, true, factory);
  AnimPopUpManager::addPopUp(b, true, true, true, factory);
  // One pop-up is disposed and removed at once, the other is kept and slides out. Both overlays
  // must be disposed all the same, hence the total of 2.
  AnimPopUpManager::removePopUp(a, true, false);
  AnimPopUpManager::removePopUp(b, false, true);
  seconds(1);
  EXPECT_EQ(overlayDisposals, 2);
  EXPECT_TRUE(AnimPopUpManager::popUps().empty());
}

TEST_F(PopUpTest, StageResizeResizesOverlaysOnly) {
  auto p = panel();
  AnimPopUpManager::addPopUp(p, true, true, false);
  // Centred at (260, 590). Centring again on the 800 by 1400 stage would give (300, 650), so an
  // unchanged position shows that only the overlay follows the stage.
  const engine::Point where{p->x(), p->y()};
  stage_->setStageSize(800, 1400);
  engine::DisplayObject* overlay = AnimPopUpManager::overlayOf(p.get());
  EXPECT_FLOAT_EQ(overlay->width(), 800);
  EXPECT_FLOAT_EQ(overlay->height(), 1400);
  EXPECT_FLOAT_EQ(p->x(), where.x);
  EXPECT_FLOAT_EQ(p->y(), where.y);
}

TEST_F(PopUpTest, RootChangeMovesPopUpsWithoutClosingThem) {
  auto p = panel();
  AnimPopUpManager::addPopUp(p, true, true, false);
  auto root = engine::make<engine::Container>();
  stage_->addChild(root);
  AnimPopUpManager::setRoot(root.get());
  EXPECT_TRUE(AnimPopUpManager::isPopUp(p.get()));
  EXPECT_EQ(p->parent(), root.get());
  EXPECT_EQ(AnimPopUpManager::overlayOf(p.get())->parent(), root.get());
  // A null root means the stage itself, so the pop-ups move back there.
  AnimPopUpManager::setRoot(nullptr);
  EXPECT_EQ(p->parent(), stage_.get());
}

TEST_F(PopUpTest, MessageBoxButtonLayouts) {
  int ok = 0, cancel = 0;
  struct Case {
    bool withOk, withCancel;
  };
  for (Case c : {Case{false, false}, Case{true, false}, Case{true, true}, Case{false, true}}) {
    // Declared inside the loop so that they start empty each time: an empty callback is what
    // leaves its button out.
    std::function<void()> onOk, onCancel;
    if (c.withOk) onOk = [&ok] { ++ok; };
    if (c.withCancel) onCancel = [&cancel] { ++cancel; };
    AnimPopUpManager::ShowMessageBox("กรุณารอสักครู\uF70A ...", onOk, onCancel);
    PopUpMessageBox* box = AnimPopUpManager::msg_popup();
    ASSERT_NE(box, nullptr);
    EXPECT_FLOAT_EQ(box->width(), 600);
    EXPECT_FLOAT_EQ(box->height(), 320);
    EXPECT_EQ(box->okButton() != nullptr, c.withOk);
    EXPECT_EQ(box->cancelButton() != nullptr, c.withCancel);
    const float mid = MessageBoxItem::kWidth / 2;
    if (c.withOk && !c.withCancel) {
      EXPECT_FLOAT_EQ(box->okButton()->x() + box->okButton()->width() / 2, mid);
    }
    if (c.withOk && c.withCancel) {
      EXPECT_LT(box->okButton()->x(), box->cancelButton()->x());
    }
    if (c.withCancel) {
      // Cancel stays right of the middle even when it is the only button, unlike a lone OK, which
      // is centred.
      EXPECT_GT(box->cancelButton()->x(), mid);
    }
    AnimPopUpManager::HideMessageBox();
    EXPECT_EQ(AnimPopUpManager::msg_popup(), nullptr);
  }
}

TEST_F(PopUpTest, NewMessageBoxReplacesTheOldOneWhichSlidesAway) {
  AnimPopUpManager::ShowMessageBox("first", [] {});
  // Holding a shared pointer keeps the first box alive after the manager drops it, so isDisposed()
  // can still be read at the end.
  std::shared_ptr<engine::DisplayObject> first = AnimPopUpManager::popUps().back();
  AnimPopUpManager::ShowMessageBox("second", [] {});
  PopUpMessageBox* second = AnimPopUpManager::msg_popup();
  EXPECT_NE(second, first.get());
  EXPECT_EQ(second->text(), "second");
  // A replacement skips the slide-in: y is 480 with no time passed, while the first box is still
  // listed and sliding out.
  EXPECT_FLOAT_EQ(second->y(), (1280 - 320) / 2.0f);  // in place at once
  EXPECT_TRUE(AnimPopUpManager::isPopUp(first.get()));
  seconds(0.6);
  EXPECT_FALSE(AnimPopUpManager::isPopUp(first.get()));
  EXPECT_TRUE(first->isDisposed());
}

TEST_F(PopUpTest, TappingOkRunsTheCallbackThatHidesTheBox) {
  bool confirmed = false;
  AnimPopUpManager::ShowMessageBox("ok?", [&confirmed] {
    // The box is hidden from inside its own button's event, so the manager must cope with losing
    // the box while that tap is still being handled.
    AnimPopUpManager::HideMessageBox();
    confirmed = true;
  });
  seconds(0.2);
  tapOn(AnimPopUpManager::msg_popup()->okButton());
  EXPECT_TRUE(confirmed);
  EXPECT_EQ(AnimPopUpManager::msg_popup(), nullptr);
  EXPECT_TRUE(AnimPopUpManager::popUps().empty());
}

TEST_F(PopUpTest, RemoveAllClosesTheMessageBoxToo) {
  AnimPopUpManager::addPopUp(panel());
  AnimPopUpManager::ShowMessageBox("x", [] {});
  AnimPopUpManager::removeAllPopUp();
  // The pointer is cleared straight away, whereas the list is given 0.6 s for the slide-outs to
  // end.
  EXPECT_EQ(AnimPopUpManager::msg_popup(), nullptr);
  seconds(0.6);
  EXPECT_TRUE(AnimPopUpManager::popUps().empty());
}

}  // namespace
