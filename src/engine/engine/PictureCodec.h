#pragma once
// Picture files to RGBA bitmaps and back: the decoder back end. The asset store decodes on its worker
// thread through it, GPU back ends rebuild pictures from their files through it after a device reset.
// backend/SdlImageCodec.cpp is the one in use; no type of its library appears here.

#include "core/Bitmap.h"

#include <string>

namespace engine {

class PictureCodec {
 public:
  virtual ~PictureCodec() = default;
  // Decodes a PNG or JPEG file to RGBA (straight alpha); false with *error on failure. Thread-safe.
  virtual bool decode(const std::string& path, core::Bitmap& out, std::string* error) = 0;
  // Writes RGBA pixels as a PNG file; false with *error on failure.
  virtual bool savePng(const core::Bitmap& pixels, const std::string& path, std::string* error) = 0;
  // Called by a thread of ours that decoded, before it ends (per-thread state of the library).
  virtual void threadEnded() {}
};

// The process's codec (the back end's).
PictureCodec& pictureCodec();

// A 64 x 64 magenta and black checker: what a picture that cannot be read shows instead.
core::Bitmap placeholderBitmap();

}  // namespace engine
