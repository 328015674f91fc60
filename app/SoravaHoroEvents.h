#pragma once
// The app's own event types, between requests, pop-up contents and screens. (Taps are the engine's
// "triggered", selection changes and screen changes the toolkit's.)

namespace appevents {
inline constexpr const char* kComplete = "complete";  // a request's answer arrived and was read
inline constexpr const char* kError = "error";        // a request failed
inline constexpr const char* kClose = "close";        // a pop-up content asks to be closed
inline constexpr const char* kSet = "set";            // a picker's value was chosen
inline constexpr const char* kShare = "share";        // a reading asks to be shared
}  // namespace appevents
