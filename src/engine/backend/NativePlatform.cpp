// The native builds' back end: SDL's own window and events.

#include "backend/SdlPlatform.h"
#include "engine/Platform.h"

namespace engine {

std::unique_ptr<PlatformBackend> makePlatformBackend(const WindowOptions& options) {
  return makeSdlPlatform(options);
}

}  // namespace engine
