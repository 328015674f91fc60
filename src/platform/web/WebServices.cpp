/*
 * Builds and owns the browser's platform services and hands them out as a struct of plain
 * pointers, which stay valid only as long as this object lives. install() makes them the program's
 * current services.
 */
#include "platform/web/WebServices.h"

namespace platform::web {

WebServices::WebServices(WebOptions options) : options_(std::move(options)) {
  // manualClock_ is a second pointer to the clock that clock_ owns; it is assigned here only under
  // virtual time.
  if (options_.virtualTime) {
    auto manual = std::make_unique<core::ManualClock>();
    manualClock_ = manual.get();
    clock_ = std::move(manual);
  } else {
    clock_ = std::make_unique<core::SteadyClock>();
  }
  // The order matters from here: the queue needs the clock, notifications need the stores, and the
  // device needs both stores and timers.
  timers_ = std::make_unique<core::TimerQueue>(*clock_);
  stores_ = std::make_unique<IndexedDbStores>();
  http_ = std::make_unique<FetchHttpClient>(options_.http);
  notifications_ = std::make_unique<WebNotifications>(*stores_, [this] { return clock_->wallNow(); });
  analytics_ = std::make_unique<desktop::DesktopAnalytics>(options_.analyticsSupported);
  browser_ = std::make_unique<WebBrowser>();
  social_ = std::make_unique<WebSocial>(options_.storeLink);
  device_ = std::make_unique<WebDevice>(*stores_, *timers_);
  app_ = std::make_unique<WebAppControl>();
  video_ = std::make_unique<WebVideo>();
}

WebServices::~WebServices() {
  const Services& s = platform::services();
  // Services installed since by another owner are left in place.
  if (s.timers == timers_.get() || s.stores == stores_.get() || s.http == http_.get())
    installServices(Services{});
}

Services WebServices::services() {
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

void WebServices::install() {
  installServices(services());
}

}  // namespace platform::web
