/*
 * Finds a module next to the running executable and loads one symbol from it; the empty path
 * besideExecutable() gives on failure is turned away by the absolute-path check.
 */
#include "platform/desktop/Module.h"

#include <dlfcn.h>

#include <system_error>

namespace platform::desktop {

std::filesystem::path besideExecutable(const std::string& fileName) {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || !exe.is_absolute()) return {};
  return exe.parent_path() / fileName;
}

void* loadModuleSymbol(const std::filesystem::path& path, const char* symbol, std::string* why) {
  auto fail = [&](const std::string& reason) -> void* {
    if (why) *why = reason;
    return nullptr;
  };
  if (!path.is_absolute()) return fail(path.string() + ": not an absolute path");
  // RTLD_NOW makes an unresolved symbol fail here rather than at a later call.
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* error = ::dlerror();  // names the file itself
    return fail(error ? error : path.string() + ": cannot be loaded");
  }
  void* found = ::dlsym(handle, symbol);
  if (!found) {
    ::dlclose(handle);
    return fail(path.string() + ": no " + symbol);
  }
  // The handle stays open, since closing it could unmap the code behind found.
  return found;
}

}  // namespace platform::desktop
