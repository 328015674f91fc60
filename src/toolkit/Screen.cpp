#include "toolkit/Screen.h"

namespace toolkit {

void Screen::requestScreen(const std::string& id) {
  dispatchEventWith(core::events::kChangeScreen, false, {{"targetscreen", id}});
}

}  // namespace toolkit
