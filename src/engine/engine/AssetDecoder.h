#pragma once
// Reading and decoding the asset store's files off the display thread: a back end each (a worker thread
// on the desktop, the browser's own picture decoder in the browser build). Files go in with submit() and
// come out with take() on the display thread, in the order they were submitted. A decoder holds at most
// one decoded picture waiting to be taken while it decodes the next, so a load keeps at most two decoded
// pictures in memory.

#include "core/Bitmap.h"
#include "core/PngText.h"
#include "engine/Gpu.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine {

struct AssetFile {
  std::uint64_t loadId = 0;
  std::string relative;     // as queued
  std::string full;         // with the store's root folder
  bool descriptor = false;  // an atlas descriptor (.xml), read as text
};

struct DecodedAsset {
  AssetFile file;
  bool ok = false;
  core::Bitmap bitmap;   // a picture, RGBA
  core::PngTexts texts;  // a PNG's text chunks
  PictureFacts facts;    // what the upload notes about the pixels, when the decoder found it beside them
  std::string xml;       // a descriptor
  std::string error;     // why it failed
};

class AssetDecoder {
 public:
  virtual ~AssetDecoder() = default;
  virtual void submit(std::vector<AssetFile> files) = 0;
  // The next finished file; false when none is ready yet.
  virtual bool take(DecodedAsset& out) = 0;
  // Blocks until a finished file can be taken (true) or nothing is left to decode (false). A back end
  // that cannot block (the browser's) answers at once whether one is ready.
  virtual bool waitForResult() = 0;
  // Blocks up to maxMs until nothing is being decoded, or the decoder waits for a take(); true when
  // nothing is left to decode.
  virtual bool waitForDecoded(int maxMs) = 0;
};

// The back end's decoder.
std::unique_ptr<AssetDecoder> makeAssetDecoder();

// Starts decoding these pictures at once, each on a thread of its own, before any store exists (the
// application does so while the display starts): a decoder given one of them later takes its pixels
// instead of decoding it again. A back end that cannot decode ahead ignores it.
void decodeAhead(const std::vector<AssetFile>& files);

}  // namespace engine
