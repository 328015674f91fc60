#pragma once
// Pictures and atlases by name. Files are queued by path relative to a root folder and loaded together:
// decoding runs off the display thread (engine/AssetDecoder.h), uploading to the GPU on the display thread
// in update() (the engine calls it once per frame), so a load never freezes the display.
//
// Names: "midnight/BG_Sky.png" registers the texture "BG_Sky". An atlas is a picture and an XML
// descriptor with the same base name ("sprite/s.png" + "sprite/s.xml"): the picture registers as the
// texture "s", the atlas as "s", and every sub-picture as a texture under its own name. Texture names are
// global across everything loaded; a later registration of a name replaces the earlier one.
//
// A missing or unreadable picture is reported on the debug output and registers as a 64 x 64 magenta
// checker placeholder; a broken descriptor registers no atlas. Nothing here throws.
//
// Textures belong to the store: removal frees the GPU memory at once (Texture::valid() then false).
// No mip-maps are made.

#include "core/Bitmap.h"
#include "engine/Gpu.h"
#include "engine/Texture.h"
#include "engine/TextureAtlas.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {

class AssetDecoder;

class AssetStore {
 public:
  // ratio in (0, 1]; the last call of a load gets exactly 1.
  using Progress = std::function<void(double ratio)>;

  AssetStore(GpuBackend& gpu, std::string rootFolder = ".");
  ~AssetStore();
  AssetStore(const AssetStore&) = delete;
  AssetStore& operator=(const AssetStore&) = delete;

  const std::string& rootFolder() const { return root_; }
  void setRootFolder(std::string root) { root_ = std::move(root); }
  GpuBackend& gpu() { return gpu_; }

  // Adds a file to the queue (".png", ".jpg" pictures and ".xml" atlas descriptors).
  void enqueue(const std::string& relativePath);
  std::size_t numQueued() const { return queue_.size(); }
  // Starts loading everything queued and empties the queue. onProgress is called from update() only,
  // never from here, so an empty queue completes on the next frame. A load started while another runs
  // completes after it.
  void loadQueue(Progress onProgress);
  bool isLoading() const { return !loads_.empty(); }
  // Display-thread step: uploads decoded files (within a time budget) and reports progress.
  void update();
  // Blocks until the decoder has decoded every file of the running loads or waits for an upload, or maxMs
  // passed (tests; the frame loop never calls it). True when nothing is left to decode. The decoder decodes
  // a picture only when none waits for its upload: a load of several needs update() meanwhile.
  bool waitForDecoded(int maxMs);
  // Starts decoding these files (paths relative to rootFolder) at once, each on a thread of its own, with
  // no store needed yet (the application does so while the display starts): a store's load of one of
  // them later takes its decoded pixels instead of decoding it again. Descriptors are left to the load.
  static void decodeAhead(const std::string& rootFolder, const std::vector<std::string>& relativePaths);
  // For every store alive: uploads each picture as the decoder decodes it (waiting on the decoder's word,
  // not a time window) until everything started so far is on the GPU, then reports progress. The frame
  // loop on a virtual clock calls it each frame, so a load completes on the frame after it started on
  // any machine.
  static void settleAll();
  // Whether any store alive is loading.
  static bool anyLoading();

  TexturePtr getTexture(const std::string& name) const;  // nullptr when absent
  TextureAtlasPtr getTextureAtlas(const std::string& name) const;
  std::vector<std::string> textureNames(const std::string& prefix = {}) const;
  std::vector<std::string> atlasNames() const;

  // Registers pictures made in code (tests, generated art).
  TexturePtr addTexture(const std::string& name, const core::Bitmap& pixels);
  void addTextureAtlas(const std::string& name, TextureAtlasPtr atlas);
  // Unregisters and frees. Removing an atlas also unregisters its sub-pictures' names (those that still
  // refer to it). A GPU picture is freed as soon as nothing registered in the store uses it.
  void removeTexture(const std::string& name);
  void removeTextureAtlas(const std::string& name);
  // Removes everything.
  void purge();

  // The placeholder's pixels (a magenta and black checker).
  static core::Bitmap placeholderBitmap();
  // Decodes a picture file to RGBA; false with *error on failure. Thread-safe.
  static bool decodePicture(const std::string& path, core::Bitmap& out, std::string* error);
  // A PNG stored smaller (or larger) than it is laid out says so in a text chunk under this keyword, as
  // picture pixels per point ("0.5"); its texture then lays out at pixels / scale.
  static constexpr const char* kScaleKeyword = "Pixels per point";
  // That scale, 1 when the file says nothing readable.
  static float pictureScale(const std::string& path);
  // A PNG stored without its transparent margins says where the rest sat, in its pixels: "left top
  // width height" of the whole picture. Its texture then lays out at the whole size, like a trimmed
  // sub-picture of an atlas (so it is drawn whole: no custom texture coordinates, no repeat).
  static constexpr const char* kTrimKeyword = "Trim";
  // That place, nullopt when the file says nothing readable or it does not hold the stored pixels.
  static std::optional<IntRect> pictureTrim(const std::string& path, int width, int height);
  // Writes RGBA pixels as a PNG file; false with *error on failure.
  static bool savePng(const core::Bitmap& pixels, const std::string& path, std::string* error);

 private:
  // The two above from the text a file gave (path: for the log line).
  static float scaleFrom(const std::optional<std::string>& text, const std::string& path);
  static std::optional<IntRect> trimFrom(const std::optional<std::string>& text, int width, int height,
                                         const std::string& path);
  struct Load;
  void registerTexture(const std::string& name, TexturePtr texture);
  void upload(double budgetMs);
  void uploadResults(double budgetMs);
  void reportProgress();
  bool waitForResult();
  void freeIfUnused(const std::shared_ptr<GpuPicture>& picture);
  void finishLoad(Load& load);
  std::string fullPath(const std::string& relative) const;

  GpuBackend& gpu_;
  std::string root_;
  std::vector<std::string> queue_;
  std::vector<std::unique_ptr<Load>> loads_;
  std::map<std::string, TexturePtr> textures_;
  std::map<std::string, TextureAtlasPtr> atlases_;
  std::unique_ptr<AssetDecoder> decoder_;
  std::uint64_t nextLoadId_ = 1;
};

}  // namespace engine
