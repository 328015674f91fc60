#pragma once
// The browser's platform services, one of each, owned together (as DesktopServices on the desktop).
// install() hands them to platform::installServices; the set uninstalls itself when destroyed.

#include "core/Clock.h"
#include "core/TimerQueue.h"
#include "platform/Services.h"
#include "platform/desktop/DesktopAnalytics.h"
#include "platform/web/FetchHttpClient.h"
#include "platform/web/IndexedDbStores.h"
#include "platform/web/WebDevice.h"
#include "platform/web/WebNotifications.h"
#include "platform/web/WebSocial.h"
#include "platform/web/WebSystem.h"
#include "platform/web/WebVideo.h"

#include <memory>
#include <string>

namespace platform::web {

struct WebOptions {
  // Timers run on a ManualClock that the owner advances (the page's virtual-time mode, for tests).
  bool virtualTime = false;
  bool analyticsSupported = true;
  std::string storeLink;
  FetchHttpClient::Options http;
};

class WebServices {
 public:
  explicit WebServices(WebOptions options);
  ~WebServices();
  WebServices(const WebServices&) = delete;
  WebServices& operator=(const WebServices&) = delete;

  Services services();
  void install();

  const core::Clock& clock() const { return *clock_; }
  // nullptr unless virtualTime.
  core::ManualClock* manualClock() { return manualClock_; }
  core::TimerQueue& timers() { return *timers_; }
  IndexedDbStores& stores() { return *stores_; }
  FetchHttpClient& http() { return *http_; }
  WebNotifications& notifications() { return *notifications_; }
  WebDevice& device() { return *device_; }
  WebAppControl& app() { return *app_; }

 private:
  WebOptions options_;
  std::unique_ptr<core::Clock> clock_;
  core::ManualClock* manualClock_ = nullptr;
  std::unique_ptr<core::TimerQueue> timers_;
  std::unique_ptr<IndexedDbStores> stores_;
  std::unique_ptr<FetchHttpClient> http_;
  std::unique_ptr<WebNotifications> notifications_;
  std::unique_ptr<desktop::DesktopAnalytics> analytics_;
  std::unique_ptr<WebBrowser> browser_;
  std::unique_ptr<WebSocial> social_;
  std::unique_ptr<WebDevice> device_;
  std::unique_ptr<WebAppControl> app_;
  std::unique_ptr<WebVideo> video_;
};

}  // namespace platform::web
