// The clip player's module: FfmpegVideo, and the one factory the app looks up after loading it.
//
// State shared with the app: SDL and FFmpeg are shared libraries, so the module uses the very copies the
// app loaded (one SDL audio system, counted across both). The module links its own copy of core's debug
// output, though (a static library, its symbols kept inside the module), and that copy's sink would
// start out empty; the factory therefore gets the app's core::debugLog and points this copy's sink at
// it, so every line lands wherever the app or a test sends its own, also after they change the sink.
// Handing it over keeps the app's executable free of exported symbols.

#include "core/Log.h"
#include "platform/desktop/FfmpegVideo.h"
#include "platform/desktop/ModuleVideo.h"

#include <new>
#include <type_traits>

using platform::desktop::VideoModuleArgs;

extern "C" __attribute__((visibility("default"))) platform::Video* soravahoro_make_video(
    const VideoModuleArgs* args) noexcept {
  if (!args || args->abi != platform::desktop::kVideoModuleAbi || !args->storageDir || !args->clock ||
      !args->log)
    return nullptr;
  try {
    core::setDebugSink([log = args->log](std::string_view line) { log(line); });
    return new platform::desktop::FfmpegVideo(*args->storageDir, *args->clock, args->options);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

static_assert(std::is_same_v<decltype(&soravahoro_make_video), platform::desktop::VideoModuleFactory>,
              "the factory the loader looks up");
