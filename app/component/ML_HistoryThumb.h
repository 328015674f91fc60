#pragma once
// One entry of the clip history: the thumbnail with a play symbol, "ดวงประจำ" and the clip's name,
// mirrored on every other entry. A press dims it; lifting the finger on it (or within MAX_DRAG_DIST of
// its edges) emits the trigger event.

#include "engine/DisplayObject.h"
#include "toolkit/TapTracker.h"

#include <memory>
#include <string>

namespace engine {
class Image;
class TextField;
}  // namespace engine

class ML_HistoryThumb : public engine::Container {
 public:
  static constexpr float MAX_DRAG_DIST = 40;
  static constexpr float kHeight = 220;

  // weekStr: the clip's name, shown as received; fileExisted: show the play symbol; odd: picture right.
  ML_HistoryThumb(const std::string& weekStr, bool fileExisted, bool odd);
  ~ML_HistoryThumb() override;

  bool isDown() const { return tap_.isDown(); }
  std::shared_ptr<engine::Image> thumb;
  std::shared_ptr<engine::Image> playIcon;  // none without the file
  std::shared_ptr<engine::TextField> titleTxt;
  std::shared_ptr<engine::TextField> weekTxt;

  std::string className() const override { return "ML_HistoryThumb"; }

 protected:
  // A tap anywhere on the entry opens its clip: one button, read with its texts.
  engine::SemanticRole defaultSemanticRole() const override { return engine::SemanticRole::Button; }

 public:
  void dispose() override;

 private:
  void onTouch(core::Event& event);

  toolkit::TapTracker tap_;
  core::Subscription touchListener_;
};
