#pragma once
// The application's one global state object, reached as DataManager::core(), with the class-level
// settings every request and screen reads. Screens pass information to each other only through it.

#include "core/EventDispatcher.h"
#include "enum/CAvailableClip.h"
#include "enum/CMemberData.h"
#include "manager/ClipPlayback.h"
#include "manager/MemberMemory.h"
#include "platform/Analytics.h"
#include "platform/Device.h"
#include "settings/BuildSettings.h"
#include "util/FormatTime.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class DataManager : public core::EventDispatcher {
 public:
  // Base address of the reading service, no trailing "/". The build setting, unless the desktop's
  // --host flag replaced it before the first request.
  static inline std::string HOST = buildsettings::kHost;
  // The name the hub registers a member with who skipped the registration form (its birth date is a
  // placeholder, not the member's).
  static constexpr const char* SKIP_REGISTER_NAME = "skip register";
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
  // resets TOKEN, VERSION, DEBUG_ON_DESKTOP and the clip player. HOST, FB_APP_ID and TRACKER stay as the
  // test set them.
  // The application never calls it: its core lives until the application ends.
  static void resetForTesting();

  ~DataManager() override;

  CMemberData MemberData;
  // What the app remembers of the member besides the registration (last number, readings, reminder).
  MemberMemory Memory{MemberData.store()};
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
  // The clip was chosen in the history: its reading opens on the horoscope screen, the newest one's too.
  bool OpenChosenClip = false;
  std::string CurrentMobileNumber;
  std::string CP_Stella1;
  std::string CP_Stella2;
  std::string CP_Text1;
  std::string CP_Text2;
  std::string CP_Text3;
  // The day of the couple reading kept from earlier, when that is what CP_Text1 to 3 hold.
  std::optional<std::string> CP_KeptDate;

  // The member's own birth date: registered with a date of their own (the hub's silent registration
  // gives none); none otherwise or when the stored text cannot be read.
  std::optional<DateTime> memberBirthDate() const;
  // The member's sign on the wheel of a reading (fid): the animal of the birth year for fid 1, the weekday of
  // birth (0 = Sunday) for fid 2 and 3; none without a birth date.
  std::optional<int> memberSign(int reading) const;
  // The wheel's first sign for a reading (fid): the member's own, else the first.
  int firstSign(int reading) const { return memberSign(reading).value_or(0); }

  // Set while the service could not be reached at start: the screens show what is kept.
  bool Offline = false;
  // A reminder was opened: the daily reading of this fid and sign opens once the app shows it.
  std::optional<std::pair<int, int>> OpenReading;

  // The clip video player, an object of its own that the entry point installs: the core forwards to it
  // and emits its "stop" (before the player closes, so a "stop" listener may open the next clip).
  // Without a player nothing plays.
  void PlayVDO(const std::string& name);
  void StopVDO();
  static void setClipPlayer(ClipPlayback* player);
  static ClipPlayback* clipPlayer();

  static constexpr const char* kStopEvent = ClipPlayback::kStopEvent;

 private:
  DataManager();
  void readImei();
  void startModelReader();
  void followPlayer();

  std::unique_ptr<platform::BuildPropertiesReader> propertiesReader_;
  core::Subscription playerStop_;
};
