/*
 * Asks for another screen by event; a listener does the switching.
 */
#include "toolkit/Screen.h"

#include "toolkit/Events.h"

namespace toolkit {

void Screen::requestScreen(const std::string& id) {
  dispatchEventWith(toolkit::events::kChangeScreen, false, {{"targetscreen", id}});
}

}  // namespace toolkit
