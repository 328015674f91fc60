#pragma once
// The application's one global state object, reached as DataManager::core(), with the class-level
// settings every request and screen reads. Screens pass information to each other only through it.

#include "core/EventDispatcher.h"
#include "core/TimerQueue.h"
#include "enum/CAvailableClip.h"
#include "enum/CMemberData.h"
#include "platform/Analytics.h"
#include "platform/Device.h"
#include "platform/Video.h"
#include "settings/BuildSettings.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {
class Container;
class GpuBackend;
class Image;
class Texture;
}  // namespace engine

class DataManager : public core::EventDispatcher {
 public:
  // Base address of the reading service, no trailing "/". The build setting, unless the desktop's
  // --host flag replaced it before the first request.
  static inline std::string HOST = buildsettings::kHost;
  // Access token from VerifyAccount; every later request sends it as "token".
  static inline std::string TOKEN;
  // Application version reported by VerifyAccount; none when the answer lacked it.
  static inline std::optional<std::string> VERSION = std::string();
  static inline std::string FB_APP_ID = buildsettings::kFbAppId;
  // Screen-view tracker; none when the device has no analytics.
  static inline std::shared_ptr<platform::Tracker> TRACKER;
  // Set when the core is created on anything but an Android or iOS device.
  static inline bool DEBUG_ON_DESKTOP = false;

  // The singleton, created on first access: loads the member profile and reads the device identity.
  static DataManager& core();

  // Tests only: destroys the core so that the next core() creates a fresh one (as a restart would), and
  // resets TOKEN, VERSION, DEBUG_ON_DESKTOP and the video overlay layer. HOST, FB_APP_ID and TRACKER stay
  // as the test set them.
  // The application never calls it: its core lives until the application ends.
  static void resetForTesting();

  ~DataManager() override;

  CMemberData MemberData;
  std::string IMEI;
  // Filled once the device's build properties arrive (never on the desktop).
  std::string MOBILE_MODEL;
  // "ml_main", "brc_main" or "cp_main": the feature chosen on the hub.
  std::optional<std::string> Target_MainScreen;
  // Daily horoscope kind: 1 = Chinese zodiac year (12 signs), 2 and 3 = weekday of birth (7 signs).
  int fid = 0;
  int CurrentZodiacIndex = 0;
  std::vector<CAvailableClip> AvailableClips;
  int CurrentAvailableClipIndex = 0;
  std::string CurrentMobileNumber;
  std::string CP_Stella1;
  std::string CP_Stella2;
  std::string CP_Text1;
  std::string CP_Text2;
  std::string CP_Text3;

  // The clip video player. Clips are "VDO/" + name + ".flv" of the storage folder; a name is a file
  // name (no separators, no ".."). "stop" follows the end of a clip, a missing or unreadable file and the
  // stop control, before the player closes.
  void PlayVDO(const std::string& name);
  // Closes the player without "stop"; nothing happens when nothing is open.
  void StopVDO();
  // The native overlay layer the player's view goes into (kept above the screens and pop-ups), and the
  // GPU its frames go to. The entry point sets them; without them a clip plays unseen.
  static void setVideoOverlay(engine::Container* layer, engine::GpuBackend* gpu);

  // The player's state (tests and the script mode read it).
  std::unique_ptr<platform::VideoStream> stream;
  std::shared_ptr<engine::Image> videoSurface;   // none while no clip is open
  std::shared_ptr<engine::Container> container;  // created at the first open, then reused
  std::shared_ptr<engine::Image> playControl;
  std::shared_ptr<engine::Container> stopControl;
  bool isPlaying = false;
  core::TimerId sleepTimer = 0;
  // Frames uploaded since the clip opened.
  int framesShown = 0;

  static constexpr double kSleepDelayMs = 10000;
  static constexpr const char* kStopEvent = "stop";

 private:
  void createPlayerView();
  void onPlayerFrame();
  void showFrame(core::Bitmap& frame);
  void onSurfaceTouched(core::Event& event);
  // "stop", then closes: unless a "stop" listener opened another clip meanwhile.
  void stopAndClose();
  void allowSleepLater();

  std::shared_ptr<engine::Texture> videoTexture_;
  core::ListenerId surfaceListener_ = 0;
  core::ListenerId frameListener_ = 0;
  std::uint64_t clipsOpened_ = 0;

  DataManager();
  void readImei();
  void startModelReader();

  std::unique_ptr<platform::BuildPropertiesReader> propertiesReader_;
};
