#include "platform/Services.h"

namespace platform {
namespace {
Services& installed() {
  static Services s;
  return s;
}
}  // namespace

Services& services() {
  return installed();
}

void installServices(const Services& s) {
  installed() = s;
}

core::Clock::WallTime wallNow() {
  if (const core::Clock* clock = installed().clock) return clock->wallNow();
  static const core::SteadyClock fallback;  // before any set is installed
  return fallback.wallNow();
}

void pumpServices() {
  // Read the slot afresh before each step: a handler may install another set (tests do).
  if (HttpClient* http = installed().http) http->pump();
  if (Browser* browser = installed().browser) browser->pump();
  if (Social* social = installed().social) social->pump();
  if (Notifications* notifications = installed().notifications) notifications->pump();
  if (core::TimerQueue* timers = installed().timers) timers->runDue();
}

}  // namespace platform
