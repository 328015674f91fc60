/*
 * Builds the desktop set of platform services, owns it and publishes it through install(). Options
 * decide the variants: virtual time brings a manual clock, and headless mode a recording browser
 * and no desktop notifications. The parts hold references to one another, so the order of
 * construction matters. The set handed out by services() is plain pointers, valid only while this
 * object lives.
 */
#include "platform/desktop/DesktopServices.h"

#include <cstdlib>

namespace platform::desktop {

std::filesystem::path DesktopServices::defaultDataDir() {
  // The XDG rules: only an absolute XDG_DATA_HOME counts.
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // A relative value is passed over, and the choice falls to HOME: with /home/user the result is
  // /home/user/.local/share/soravahoro.
  if (xdg && xdg[0] == '/') return std::filesystem::path(xdg) / "soravahoro";
  const char* home = std::getenv("HOME");
  if (home && home[0] != '\0') return std::filesystem::path(home) / ".local" / "share" / "soravahoro";
  // Last resort, below the working directory. The error code keeps current_path() from throwing;
  // on failure it gives an empty path and the result is relative.
  std::error_code ec;
  return std::filesystem::current_path(ec) / "soravahoro-data";
}

DesktopServices::DesktopServices(DesktopOptions options) : options_(std::move(options)) {
  if (options_.dataDir.empty()) options_.dataDir = defaultDataDir();
  if (options_.virtualTime) {
    // The plain pointer is taken before the move, since clock_ knows the object only as a general
    // clock. The recording browser below is handled the same way.
    auto manual = std::make_unique<core::ManualClock>();
    manualClock_ = manual.get();
    clock_ = std::move(manual);
  } else {
    clock_ = std::make_unique<core::SteadyClock>();
  }
  // The clock must exist by now: the timer queue, and later the video player, are given a
  // reference to it.
  timers_ = std::make_unique<core::TimerQueue>(*clock_);
  stores_ = std::make_unique<SqliteKeyValueStores>(options_.dataDir);
  http_ = std::make_unique<BeastHttpClient>(options_.http);
  notifications_ = std::make_unique<DesktopNotifications>(
      *stores_, [this] { return wallNow(); }, !options_.headless, options_.notifyModule);
  analytics_ = std::make_unique<DesktopAnalytics>(options_.analyticsSupported);
  if (options_.headless) {
    auto recording = std::make_unique<RecordingBrowser>();
    recordingBrowser_ = recording.get();
    browser_ = std::move(recording);
  } else {
    browser_ = std::make_unique<SystemBrowser>();
  }
  // Needs browser_ to be set, as the device below needs the timers and stores.
  social_ = std::make_unique<DesktopSocial>(*browser_, options_.storeLink, options_.dataDir / "shared");
  device_ = std::make_unique<DesktopDevice>(*timers_, *stores_);
  app_ = std::make_unique<DesktopAppControl>();
  video_ = std::make_unique<ModuleVideo>(options_.videoModule, options_.dataDir, *clock_,
                                         FfmpegVideo::Options{true, options_.headless, options_.virtualTime});
}

DesktopServices::~DesktopServices() {
  // Leave no pointers to the objects about to go.
  // (A test may have installed the set with one of them swapped for its own.)
  const Services& s = platform::services();
  // One matching pointer is enough to clear the whole set. If none matches, another set has been
  // installed since and stays in place.
  if (s.timers == timers_.get() || s.stores == stores_.get() || s.http == http_.get() ||
      s.notifications == notifications_.get() || s.social == social_.get() || s.video == video_.get())
    installServices(Services{});
}

std::chrono::system_clock::time_point DesktopServices::wallNow() const {
  return clock_->wallNow();
}

Services DesktopServices::services() {
  Services s;
  s.clock = clock_.get();
  s.timers = timers_.get();
  s.stores = stores_.get();
  s.http = http_.get();
  s.notifications = notifications_.get();
  s.analytics = analytics_.get();
  s.social = social_.get();
  s.device = device_.get();
  s.browser = browser_.get();
  s.app = app_.get();
  s.video = video_.get();
  return s;
}

void DesktopServices::install() {
  installServices(services());
}

}  // namespace platform::desktop
