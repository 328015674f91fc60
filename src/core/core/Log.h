#pragma once
// The platform's debug output. Diagnostic lines go here and nowhere else; the app keeps no log.

#include <functional>
#include <string_view>

namespace core {

void debugLog(std::string_view line);
// Replaces where lines go (stderr by default); tests capture them. An empty function restores stderr.
void setDebugSink(std::function<void(std::string_view)> sink);

}  // namespace core
