#pragma once
// Local video playback: clips stored in the application's storage folder, decoded off the display thread.
// The display thread asks a stream for the frame due now and uploads it itself; the sound (when a clip
// has any) plays on the device's audio output. Play time follows the app's clock, so it stops while
// paused and runs on virtual time in tests and the script mode.

#include "core/Bitmap.h"

#include <memory>
#include <string>

namespace platform {

enum class VideoStatus {
  Playing,
  Paused,
  Ended,     // the clip played to its end
  NotFound,  // no such file
  Failed,    // unreadable: not a video, damaged, or a refused path
};

inline bool finished(VideoStatus s) {
  return s == VideoStatus::Ended || s == VideoStatus::NotFound || s == VideoStatus::Failed;
}

class VideoStream {
 public:
  virtual ~VideoStream() = default;
  virtual VideoStatus status() const = 0;
  virtual void pause() = 0;
  virtual void resume() = 0;
  // Display thread: when a frame newer than the last one taken is due, moves it into `out` (RGBA) and
  // returns true.
  virtual bool takeFrame(core::Bitmap& out) = 0;
};

// The local stream connection: opens clips of the storage folder.
class Video {
 public:
  virtual ~Video() = default;
  virtual bool connected() const = 0;
  virtual void connect() = 0;
  // Starts playing a clip by its path inside the storage folder ("VDO/x.flv"). Never nullptr: a missing
  // file, an unreadable one, and a path that is empty, absolute or climbs out with ".." end in a status.
  virtual std::unique_ptr<VideoStream> play(const std::string& storagePath) = 0;
};

// Idle-sleep control lives in AppControl (setKeepAwake).

}  // namespace platform
