#pragma once
// The daily horoscope: a wheel of the reading's sign icons (12 animals or 7 weekdays) turning the
// selected one to the bottom, the disc that opens its prediction for the current clip, the clip's name in
// the bottom strip that leads to the history, and the credit pop-up.

#include "component/BusySign.h"
#include "component/FacebookShare.h"
#include "component/PictureShare.h"
#include "engine/Geometry.h"
#include "engine/Image.h"
#include "engine/TextField.h"
#include "mainscreen/AppScreen.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class TapButton;
class ML_InfoItem;
class ML_PredictItem;
class AvailableClipListAPI;
class ML_PredictTextAPI;

class ML_MainScreen : public AppScreen {
 public:
  static constexpr float radious = 270;
  // How far a finger goes before it turns the wheel rather than taps.
  static constexpr float kWheelDrag = 60;
  // The sign a drag from `from` to `to` (stage points) turns the wheel to: the one nearest the chosen
  // slot once the wheel has turned with the finger; `selected` for a drag that does not start on the
  // wheel's ring or is too short.
  static int signAfterDrag(int selected, int n, engine::Point from, engine::Point to);
  static constexpr float kCenterY = 634;
  static constexpr float kSelectY = 912;
  static constexpr double kTweenTime = 0.5;
  // Top of the bottom strip (history icon, labels, clip name).
  static constexpr float kStripTop = 1040;

  ML_MainScreen();
  ~ML_MainScreen() override;

  // The slot of icon i on a wheel of n icons while icon s is selected: s straight below the centre,
  // the others clockwise in index order.
  static engine::Point slotOf(int i, int s, int n);
  // The intro text of a reading (stored shaped), naming the Buddhist-era year of the readings.
  static std::string introText(int fid, int buddhistYear);
  // The current Buddhist-era year, from the app's date.
  static int currentBuddhistYear();

  int zodiacIndex = 0;
  int Num_Zodiac = 0;
  std::vector<std::shared_ptr<TapButton>> ZodiacIconList;
  std::shared_ptr<engine::Image> ZodiacBigIcon;
  std::shared_ptr<engine::Image> ZodiacSelectIcon;
  std::shared_ptr<TapButton> btn_zodiac_bg;
  std::shared_ptr<TapButton> btn_info;
  std::shared_ptr<TapButton> btn_history;
  std::shared_ptr<engine::TextField> ClipnameTxt;
  std::shared_ptr<engine::TextField> introTxt;
  std::shared_ptr<ML_InfoItem> infopopup;
  std::shared_ptr<ML_PredictItem> predictpopup;
  std::unique_ptr<AvailableClipListAPI> availableclip_api;
  // The prediction under way for predictpopup.
  std::unique_ptr<ML_PredictTextAPI> predictapi;

  // Asks for the prediction of the current fid, clip and sign, for the prediction pop-up.
  void setZodiacValue();
  // The share flow, over the open prediction pop-up.
  void onShare();
  // The reading shown in the prediction pop-up, as a picture.
  void onSharePicture();

  // The clip list of this visit has arrived.
  bool clipsArrived() const { return clipsArrived_; }

  std::string className() const override { return "ML_MainScreen"; }

 protected:
  void initialize() override;
  void onBack() override;
  void onLeave() override;

 private:
  // The screen's parts, back to front.
  void addCornerAndStrip();
  void addWheelBack();
  void addAstrologer(int fid);
  void addDiscAndSign();
  void addTexts(int fid);
  void addWheelIcons();
  void makePopUps();
  void UpdateZodiac();
  void onZodiacTap(int index);
  void onWheelTouch(core::Event& event);
  void openPrediction();
  // Starts the prediction of the current clip for the open pop-up (or says there is none).
  void loadPrediction();
  void onPrediction(bool ok);
  bool hasCurrentClip() const;
  void onClipList(bool ok);
  void requestClips();
  // Whether a reading of this fid is kept from an earlier visit.
  bool hasKeptReadings() const;
  // Shows the reading kept for the selected sign, with the note of its day (or that there is none).
  void showKept();
  void closePopUps();
  std::shared_ptr<engine::Image> picture(const std::string& name);

  // The stage the screen was built on; its clock runs the wheel's tweens (kept for the release).
  engine::Stage* stage_ = nullptr;
  bool clipsArrived_ = false;
  // The pop-up was opened before the list came: its request waits for the list.
  bool predictionWaits_ = false;
  // The prediction was opened on this visit already (by a tap, or by itself).
  bool predictionOpened_ = false;
  // Taken from the core when the screen is made: the history chose the clip to read.
  bool openChosen_ = false;
  std::optional<engine::Point> dragFrom_;
  std::shared_ptr<BusySign> clipBusy_;
  // The clip list could not be had and readings are kept: the prediction shows them.
  bool offline_ = false;
  // The prediction pop-up shows a kept reading (a failed retry leaves it).
  bool showingKept_ = false;
  FacebookShare share_{popUps()};
  PictureShare sharePicture_{popUps()};
};
