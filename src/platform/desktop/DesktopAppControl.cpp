/*
 * Switches the screen saver through SDL, but only records the wish while SDL's video system is not
 * running.
 */
#include "platform/desktop/DesktopAppControl.h"

#include <SDL.h>

namespace platform::desktop {

void DesktopAppControl::setKeepAwake(bool keepAwake) {
  keepAwake_ = keepAwake;
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return;
  if (keepAwake)
    SDL_DisableScreenSaver();
  else
    SDL_EnableScreenSaver();
}

}  // namespace platform::desktop
