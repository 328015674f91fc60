#pragma once
// The platform services the app uses, reached through platform::services(). The entry point (or a test)
// installs a set once at start; nothing else creates services.

#include "core/Clock.h"
#include "core/TimerQueue.h"
#include "platform/Analytics.h"
#include "platform/AppControl.h"
#include "platform/Browser.h"
#include "platform/Device.h"
#include "platform/Http.h"
#include "platform/KeyValueStore.h"
#include "platform/Notifications.h"
#include "platform/Social.h"
#include "platform/Video.h"

namespace platform {

struct Services {
  const core::Clock* clock = nullptr;
  core::TimerQueue* timers = nullptr;
  KeyValueStores* stores = nullptr;
  HttpClient* http = nullptr;
  Notifications* notifications = nullptr;
  Analytics* analytics = nullptr;
  Social* social = nullptr;  // nullptr: the device has no social extension
  Device* device = nullptr;
  Browser* browser = nullptr;
  AppControl* app = nullptr;
  Video* video = nullptr;
};

// The installed services; every pointer is set once a set is installed (except social).
Services& services();
void installServices(const Services& services);

// The calendar time of the installed clock (core::Clock::wallNow), so virtual time moves dates too.
core::Clock::WallTime wallNow();

// Moves the network, the browser, the social extension and notifications on, then runs due timers: the
// part of a frame that happens before the clocks advance.
void pumpServices();

}  // namespace platform
