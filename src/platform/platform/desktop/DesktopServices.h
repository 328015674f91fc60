#pragma once
// The desktop's platform services, one of each, owned together. install() hands them to
// platform::installServices; the set uninstalls itself when destroyed.

#include "core/Clock.h"
#include "core/TimerQueue.h"
#include "platform/Services.h"
#include "platform/desktop/BeastHttpClient.h"
#include "platform/desktop/Browsers.h"
#include "platform/desktop/DesktopAnalytics.h"
#include "platform/desktop/DesktopAppControl.h"
#include "platform/desktop/DesktopDevice.h"
#include "platform/desktop/DesktopNotifications.h"
#include "platform/desktop/DesktopSocial.h"
#include "platform/desktop/ModuleVideo.h"
#include "platform/desktop/SqliteKeyValueStores.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

namespace platform::desktop {

struct DesktopOptions {
  std::filesystem::path dataDir;  // empty: defaultDataDir()
  // Timers (and the notifications' wall clock) run on a ManualClock that the owner advances.
  bool virtualTime = false;
  // No desktop notifications and a recording browser: for tests, CI and the script mode.
  bool headless = false;
  bool analyticsSupported = true;
  std::string storeLink;
  BeastHttpClient::Options http;
  // The clip player's module, loaded on the first clip; empty: the one beside the executable.
  std::filesystem::path videoModule;
  // The notifications' module, loaded with the first one shown on the desktop; empty: beside the executable.
  std::filesystem::path notifyModule;
};

class DesktopServices {
 public:
  explicit DesktopServices(DesktopOptions options);
  ~DesktopServices();
  DesktopServices(const DesktopServices&) = delete;
  DesktopServices& operator=(const DesktopServices&) = delete;

  // $XDG_DATA_HOME/soravahoro, or ~/.local/share/soravahoro.
  static std::filesystem::path defaultDataDir();

  Services services();
  void install();

  const DesktopOptions& options() const { return options_; }
  const core::Clock& clock() const { return *clock_; }
  // nullptr unless virtualTime.
  core::ManualClock* manualClock() { return manualClock_; }
  // The wall clock that schedules fall due by: the system's, or, on virtual time, the start time plus
  // the virtual time elapsed.
  std::chrono::system_clock::time_point wallNow() const;

  core::TimerQueue& timers() { return *timers_; }
  SqliteKeyValueStores& stores() { return *stores_; }
  BeastHttpClient& http() { return *http_; }
  DesktopNotifications& notifications() { return *notifications_; }
  DesktopAnalytics& analytics() { return *analytics_; }
  DesktopSocial& social() { return *social_; }
  DesktopDevice& device() { return *device_; }
  Browser& browser() { return *browser_; }
  // nullptr unless headless.
  RecordingBrowser* recordingBrowser() { return recordingBrowser_; }
  DesktopAppControl& app() { return *app_; }
  // Clips of the storage folder (the data folder); headless: SDL's dummy sound output.
  ModuleVideo& video() { return *video_; }

 private:
  DesktopOptions options_;
  std::unique_ptr<core::Clock> clock_;
  core::ManualClock* manualClock_ = nullptr;
  std::unique_ptr<core::TimerQueue> timers_;
  std::unique_ptr<SqliteKeyValueStores> stores_;
  std::unique_ptr<BeastHttpClient> http_;
  std::unique_ptr<DesktopNotifications> notifications_;
  std::unique_ptr<DesktopAnalytics> analytics_;
  std::unique_ptr<Browser> browser_;
  RecordingBrowser* recordingBrowser_ = nullptr;
  std::unique_ptr<DesktopSocial> social_;
  std::unique_ptr<DesktopDevice> device_;
  std::unique_ptr<DesktopAppControl> app_;
  std::unique_ptr<ModuleVideo> video_;
};

}  // namespace platform::desktop
