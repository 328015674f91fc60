/*
 * Lines go to one replaceable sink held in a function-local static, which exists by the first
 * call, even one made during static initialisation.
 */
#include "core/Log.h"

#include <cstdio>
#include <string>

namespace core {
namespace {
std::function<void(std::string_view)>& sink() {
  static std::function<void(std::string_view)> s;
  return s;
}
}  // namespace

void debugLog(std::string_view line) {
  if (sink()) {
    sink()(line);
    return;
  }
  std::fprintf(stderr, "[soravahoro] %.*s\n", static_cast<int>(line.size()), line.data());
}

void setDebugSink(std::function<void(std::string_view)> s) {
  sink() = std::move(s);
}

}  // namespace core
