#pragma once
// Loading one of the app's own modules (a shared object built with it, beside the executable) and
// looking up its one factory. Modules keep libraries that are seldom needed (FFmpeg for clips, libnotify
// for notifications) out of the start-up; a loaded module stays loaded until the process ends.

#include <filesystem>
#include <string>

namespace platform::desktop {

// The file `fileName` beside /proc/self/exe (empty when that cannot be read).
std::filesystem::path besideExecutable(const std::string& fileName);

// The address of `symbol` in the module at `path` (loaded now, RTLD_LOCAL), or nullptr with the reason in
// *why. Only an absolute path: a bare name would have the loader search the library folders.
void* loadModuleSymbol(const std::filesystem::path& path, const char* symbol, std::string* why);

}  // namespace platform::desktop
