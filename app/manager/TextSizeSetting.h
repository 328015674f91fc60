#pragma once
// The reader's large-text setting: every text of the app drawn larger, kept across starts in the
// key-value store "readersettings" (flag "largetext").

#include "platform/KeyValueStore.h"

#include <optional>

class TextSizeSetting {
 public:
  static constexpr const char* kStoreName = "readersettings";
  static constexpr const char* kKey = "largetext";
  // Texts at a quarter more than their designed size: a phone's "large" system text.
  static constexpr float kLargeScale = 1.25f;

  // Reads the stored flag and applies it (a missing or damaged flag: normal size).
  static void load();
  static bool largeText();
  // Applies the setting at once (texts lay out again on their next frame) and stores it; a store that
  // refuses the write leaves the setting applied for this run and says why.
  static std::optional<platform::StoreError> setLargeText(bool on);
};
