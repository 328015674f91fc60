#pragma once
// Shows display objects above the screens: information panels, pickers, the prediction panel and the
// single message box. A modal pop-up lies over its own overlay, which blocks touches to everything below
// from the moment it is added. Pop-ups slide in from above and slide out upwards.

#include "engine/DisplayObject.h"
#include "manager/PopUpMessageBox.h"

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace engine {
class Stage;
}

class AnimPopUpManager {
 public:
  using OverlayFactory = std::function<engine::DisplayObjectPtr()>;

  static constexpr double TRANSITION_TIME = 0.5;

  // The stage the manager works on; the screen flow sets it once at start.
  static void attachStage(engine::Stage* stage);
  // What makes the message box (MessageBoxItem's); set once at start, before the first ShowMessageBox.
  static void setMessageBoxFactory(MessageBoxFactory factory);

  static void addPopUp(const engine::DisplayObjectPtr& popUp, bool isModal = true, bool isCentered = true,
                       bool animate = true, OverlayFactory customOverlayFactory = nullptr);
  // Throws std::invalid_argument("Display object is not a pop-up.") for an object not in popUps.
  static void removePopUp(const engine::DisplayObjectPtr& popUp, bool dispose = false, bool animate = true);
  static void removePopUp(engine::DisplayObject* popUp, bool dispose = false, bool animate = true);
  static void removeAllPopUp(bool dispose = false, bool animate = true);
  // A screen's own pop-up content when the screen goes: closed with disposal (animated unless told
  // otherwise) while it is an open pop-up, else disposed at once. Safe for a null pointer.
  static void disposePopUp(const engine::DisplayObjectPtr& popUp, bool animate = true);
  // Returns the box now shown (owners keep it weakly, to tell their box from another's); none when no
  // factory was set.
  static std::shared_ptr<PopUpMessageBox> ShowMessageBox(const std::string& message,
                                                         std::function<void()> onOK = nullptr,
                                                         std::function<void()> onCancel = nullptr);
  static void HideMessageBox();
  static bool isPopUp(const engine::DisplayObject* popUp);
  static bool isTopLevelPopUp(const engine::DisplayObject* popUp);
  // The topmost pop-up that is not sliding out, or none.
  static engine::DisplayObject* topOpenPopUp();
  static void centerPopUp(engine::DisplayObject& popUp);

  static engine::Container* root();
  static void setRoot(engine::Container* root);
  static const OverlayFactory& overlayFactory();
  static void setOverlayFactory(OverlayFactory factory);
  static engine::DisplayObjectPtr defaultOverlayFactory();

  static const std::vector<engine::DisplayObjectPtr>& popUps();
  static engine::DisplayObject* overlayOf(const engine::DisplayObject* popUp);
  static PopUpMessageBox* msg_popup();

  // Drops every pop-up and the stage link without animation (tests, and the end of the run).
  static void shutdown();
};
