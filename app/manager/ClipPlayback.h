#pragma once
// What the core forwards its clip operations to: the clip video player, an object of its own that the
// entry point makes and installs (DataManager::setClipPlayer), since it draws with the engine and the
// core does not. It emits "stop" (no data) before it closes on its own.

#include "core/EventDispatcher.h"

#include <string>

class ClipPlayback : public core::EventDispatcher {
 public:
  static constexpr const char* kStopEvent = "stop";

  // Plays "VDO/" + name + ".flv" of the storage folder, closing whatever is open first (silently).
  virtual void PlayVDO(const std::string& name) = 0;
  // Closes without "stop"; nothing happens when nothing is open.
  virtual void StopVDO() = 0;
};
