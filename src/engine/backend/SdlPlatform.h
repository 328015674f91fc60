#pragma once
// The platform back end on SDL2: a window (SDL's offscreen driver with the opengles2 renderer when
// headless), its renderer, the stage target texture, and SdlGpu on that renderer. The same code serves
// SDL's Android and iOS ports.

#include "engine/Platform.h"

#include <memory>

namespace engine {

// Starts the video system and opens the window; throws EngineError when that is impossible.
std::unique_ptr<PlatformBackend> makeSdlPlatform(const WindowOptions& options);

}  // namespace engine
