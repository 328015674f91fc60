#pragma once
// Event types of the toolkit's controls and screens (besides engine::events::kTriggered).

#include "core/Event.h"

namespace toolkit::events {
inline constexpr const char* kInitialize = "initialize";          // a control's first joining of a stage
inline constexpr const char* kChange = "change";                  // selection or text changed
inline constexpr const char* kChangeScreen = "changescreen";      // a screen asks for another (data: its id)
inline constexpr const char* kScroll = "scroll";                  // the scroll position moved
inline constexpr const char* kScrollStart = "scrollStart";        // a drag, flick or animated scroll began
inline constexpr const char* kScrollComplete = "scrollComplete";  // it came to rest
inline constexpr const char* kTransitionStart = "transitionStart";
inline constexpr const char* kTransitionComplete = "transitionComplete";
inline constexpr const char* kFocusIn = "focusIn";
inline constexpr const char* kFocusOut = "focusOut";
inline constexpr const char* kEnter = "enter";  // the Enter key in a text input
}  // namespace toolkit::events
