/*
 * Keeps textures and atlases by name and fills them from files decoded elsewhere. enqueue()
 * gathers paths, loadQueue() hands them to the decoder as one load, and each update() takes
 * finished results, uploads pictures within a time budget and then reports progress. Atlas
 * descriptors wait in their load until all its files have arrived, because the picture they cut up
 * may come later than they do. When an entry is replaced or removed, its picture is released once
 * no registered texture or atlas uses it.
 */
#include "engine/AssetStore.h"

#include "core/Log.h"
#include "core/PngText.h"
#include "engine/AssetDecoder.h"
#include "platform/PictureCodec.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace engine {

namespace {
// "ui/main.png" becomes "main". Folder and extension are lost, so pictures with the same stem in
// two folders share one name and the later one replaces the earlier.
std::string baseName(const std::string& path) {
  return std::filesystem::path(path).stem().string();
}

std::string lowerExtension(const std::string& path) {
  std::string e = std::filesystem::path(path).extension().string();
  std::transform(e.begin(), e.end(), e.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return e;
}
}  // namespace

// The state of one loadQueue() call. reported is the value of done last passed on, so a frame in
// which nothing arrived makes no callback.
struct AssetStore::Load {
  std::uint64_t id = 0;
  Progress onProgress;
  std::size_t total = 0;
  std::size_t done = 0;
  std::size_t reported = 0;
  std::vector<std::pair<std::string, std::string>> descriptors;  // relative path, XML
};

namespace {

// Uploads from one update() stop after this long, so a large load spreads over frames.
constexpr double kUploadBudgetMs = 6.0;

}  // namespace

// [SECTION] Decoding

float AssetStore::pictureScale(const std::string& path) {
  // Other formats are answered without opening the file. This call reads the file's notes itself,
  // while loading uses the texts that came with the decoded result.
  if (lowerExtension(path) != ".png") return 1;
  return scaleFrom(core::pngText(path, kScaleKeyword), path);
}

std::optional<IntRect> AssetStore::pictureTrim(const std::string& path, int width, int height) {
  if (lowerExtension(path) != ".png") return std::nullopt;
  return trimFrom(core::pngText(path, kTrimKeyword), width, height, path);
}

float AssetStore::scaleFrom(const std::optional<std::string>& text, const std::string& path) {
  if (!text) return 1;
  char* end = nullptr;
  // The whole text must be a number: "2x" stops at the x and is refused. The range test below is
  // written as a negation so that "nan", which strtof accepts, fails it too.
  const float s = std::strtof(text->c_str(), &end);
  // Scales from an eighth to eight; anything else is a broken file, laid out at its pixel size.
  if (end == text->c_str() || *end != '\0' || !(s >= 0.125f && s <= 8)) {
    core::debugLog("assets: " + path + " has an unreadable scale \"" + *text + "\"; drawn at its size");
    return 1;
  }
  return s;
}

// The text holds four numbers: the offset of the stored pixels, then the full size. "10 20 100 80"
// fits a stored picture of 60 by 40, since 10 <= 100 - 60 and 20 <= 80 - 40. The trailing %c
// catches leftovers: anything but white space after the fourth number makes sscanf return 5.
std::optional<IntRect> AssetStore::trimFrom(const std::optional<std::string>& text, int width, int height,
                                            const std::string& path) {
  if (!text) return std::nullopt;
  IntRect t;
  char extra = 0;
  // The stored pixels must lie inside the picture they were cut from.
  if (std::sscanf(text->c_str(), "%d %d %d %d %c", &t.x, &t.y, &t.width, &t.height, &extra) != 4 || t.x < 0 ||
      t.y < 0 || t.width > 16384 || t.height > 16384 || t.x > t.width - width || t.y > t.height - height) {
    core::debugLog("assets: " + path + " has an unreadable trim \"" + *text + "\"; drawn as stored");
    return std::nullopt;
  }
  return t;
}

bool AssetStore::decodePicture(const std::string& path, core::Bitmap& out, std::string* error) {
  return platform::decodePictureFile(path, out, error);
}

bool AssetStore::savePng(const core::Bitmap& bmp, const std::string& path, std::string* error) {
  return platform::savePng(bmp, path, error);
}

core::Bitmap AssetStore::placeholderBitmap() {
  return engine::placeholderBitmap();
}

// [SECTION] Store

namespace {
// Display thread only, as the stores themselves.
std::vector<AssetStore*>& liveStores() {
  static std::vector<AssetStore*> stores;
  return stores;
}
}  // namespace

AssetStore::AssetStore(GpuBackend& gpu, std::string rootFolder) : gpu_(gpu), root_(std::move(rootFolder)) {
  liveStores().push_back(this);
}

AssetStore::~AssetStore() {
  auto& live = liveStores();
  live.erase(std::remove(live.begin(), live.end(), this), live.end());
  decoder_.reset();  // ends its work before the maps go
  purge();
}

void AssetStore::settleAll() {
  // Copied: a progress callback may create or destroy a store.
  const std::vector<AssetStore*> stores = liveStores();
  // Every store is looked up again, as a callback run by an earlier one may have destroyed it.
  // uploadResults() makes no callbacks, so s stays valid until its own update(), after which it
  // isn't touched.
  for (AssetStore* s : stores) {
    const auto& live = liveStores();
    if (std::find(live.begin(), live.end(), s) == live.end() || !s->isLoading()) continue;
    // Each picture uploaded (and its pixels freed) as soon as it is decoded, until none is left.
    while (s->waitForResult()) s->uploadResults(-1);
    s->update();  // progress, in one step: the same calls on any machine
  }
}

bool AssetStore::anyLoading() {
  const auto& live = liveStores();
  return std::any_of(live.begin(), live.end(), [](const AssetStore* s) { return s->isLoading(); });
}

// Without a decoder nothing was ever submitted, so there is nothing to wait for.
bool AssetStore::waitForResult() {
  return decoder_ && decoder_->waitForResult();
}

std::string AssetStore::fullPath(const std::string& relative) const {
  if (root_.empty()) return relative;
  return (std::filesystem::path(root_) / relative).string();
}

// These entries belong to no load, so loadId is left unset. The full path is put together as in
// fullPath(), so both name a file the same way.
void AssetStore::decodeAhead(const std::string& rootFolder, const std::vector<std::string>& relativePaths) {
  std::vector<AssetFile> files;
  for (const std::string& rel : relativePaths) {
    AssetFile f;
    f.relative = rel;
    f.full = rootFolder.empty() ? rel : (std::filesystem::path(rootFolder) / rel).string();
    f.descriptor = lowerExtension(rel) == ".xml";
    files.push_back(std::move(f));
  }
  engine::decodeAhead(files);
}

// Duplicates are looked for in the current queue only; a path handed over by an earlier
// loadQueue() is queued again.
void AssetStore::enqueue(const std::string& relativePath) {
  if (relativePath.empty()) return;
  if (std::find(queue_.begin(), queue_.end(), relativePath) != queue_.end()) return;
  queue_.push_back(relativePath);
}

// An empty queue still makes a load. Its total is 0, so it counts as complete and its callback
// gets 1.0 from a later update(), never from inside this call.
void AssetStore::loadQueue(Progress onProgress) {
  auto load = std::make_unique<Load>();
  load->id = nextLoadId_++;
  load->onProgress = std::move(onProgress);
  load->total = queue_.size();
  if (!queue_.empty()) {
    if (!decoder_) decoder_ = makeAssetDecoder();
    std::vector<AssetFile> files;
    for (const std::string& rel : queue_) {
      AssetFile f;
      f.loadId = load->id;
      f.relative = rel;
      f.full = fullPath(rel);
      f.descriptor = lowerExtension(rel) == ".xml";
      files.push_back(std::move(f));
    }
    decoder_->submit(std::move(files));
  }
  queue_.clear();
  loads_.push_back(std::move(load));
}

bool AssetStore::waitForDecoded(int maxMs) {
  return !decoder_ || decoder_->waitForDecoded(maxMs);
}

void AssetStore::update() {
  upload(kUploadBudgetMs);
}

// Uploads come first so that the progress reported includes this call's results. Callbacks may
// destroy the store, so nothing may follow reportProgress() here. A negative budget means no time
// limit.
void AssetStore::upload(double budgetMs) {
  uploadResults(budgetMs);
  reportProgress();
}

void AssetStore::uploadResults(double budgetMs) {
  const auto started = std::chrono::steady_clock::now();
  bool first = true;
  while (decoder_) {
    // The first result is taken whatever the budget, so each call makes headway even when one
    // picture costs more than the whole budget. The time is checked between results, so a single
    // upload can run over.
    if (!first && budgetMs >= 0 &&
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count() >
            budgetMs)
      break;
    DecodedAsset r;
    if (!decoder_->take(r)) break;
    first = false;
    auto it =
        std::find_if(loads_.begin(), loads_.end(), [&](const auto& l) { return l->id == r.file.loadId; });
    if (r.file.descriptor) {
      if (!r.ok) {
        core::debugLog("assets: cannot load the atlas descriptor " + r.file.full + ": " + r.error);
      } else if (it != loads_.end()) {
        (*it)->descriptors.emplace_back(r.file.relative, std::move(r.xml));
      }
    } else {
      GpuPicturePtr picture;
      // The file's notes about its layout.
      const float scale = r.ok ? scaleFrom(core::pngText(r.texts, kScaleKeyword), r.file.full) : 1;
      const std::optional<IntRect> trim =
          r.ok ? trimFrom(core::pngText(r.texts, kTrimKeyword), r.bitmap.width, r.bitmap.height, r.file.full)
               : std::nullopt;
      if (r.ok) {
        picture =
            gpu_.createPicture(r.bitmap, PictureSource{r.file.full, nullptr, {}, scale}, std::move(r.facts));
      } else {
        core::debugLog("assets: cannot load the picture " + r.file.full + ": " + r.error +
                       " (shown as a placeholder)");
        // The name is registered even for a broken file, so getTexture() still finds something to
        // draw. The placeholder has no file behind it, so its source carries the bitmap instead of
        // a path.
        auto bitmap = std::make_shared<core::Bitmap>(placeholderBitmap());
        picture = gpu_.createPicture(*bitmap, PictureSource{{}, bitmap, {}, 1});
      }
      const float w = static_cast<float>(picture->width()), h = static_cast<float>(picture->height());
      std::optional<Rect> frame;
      if (r.ok && trim) {
        // In points, as every frame: the margins the file left out lie around the stored pixels.
        const float s = scale;
        // With scale 2, a trim of "10 20 100 80" gives the frame {-5, -10, 50, 40}.
        frame = Rect{-trim->x / s, -trim->y / s, trim->width / s, trim->height / s};
      }
      auto texture = std::make_shared<Texture>(picture, Rect{0, 0, w, h}, frame);
      texture->setScale(scale);
      registerTexture(baseName(r.file.relative), texture);
    }
    // Failed files count too; otherwise one bad file would keep its load, and those behind it,
    // open for good.
    if (it != loads_.end()) ++(*it)->done;
  }
}

// Works in two passes: the loop settles the state of every load and gathers the calls, and only
// then do the callbacks run. At most one ratio per load goes out in a call.
void AssetStore::reportProgress() {
  // Loads complete in the order they were started.
  std::vector<std::pair<Progress, double>> calls;
  std::vector<std::unique_ptr<Load>> finished;
  bool earlierOpen = false;
  for (auto it = loads_.begin(); it != loads_.end();) {
    Load& l = **it;
    if (!earlierOpen && l.done >= l.total) {
      // Runs before the 1.0 goes out, so the load's atlases are registered by the time its
      // callback asks for them.
      finishLoad(l);
      if (l.onProgress) calls.emplace_back(l.onProgress, 1.0);
      finished.push_back(std::move(*it));
      it = loads_.erase(it);
      continue;
    }
    // With 2 of 4 files done the ratio is 0.5. A load that is complete but waits behind an open
    // one fails the second test and stays silent until its turn.
    if (l.done > l.reported && l.done < l.total) {
      l.reported = l.done;
      if (l.onProgress)
        calls.emplace_back(l.onProgress, static_cast<double>(l.done) / static_cast<double>(l.total));
    }
    earlierOpen = true;
    ++it;
  }
  // Only locals are used from here on: a callback may call loadQueue(), which changes loads_, or
  // destroy the store.
  for (auto& [fn, ratio] : calls) fn(ratio);
}

// The picture is looked up by the image name in the XML, or by the descriptor's own name when it
// gives none. "ui/main.xml" naming "sheet.png" uses the texture "sheet" and is registered as the
// atlas "main". The picture may come from an earlier load. An unusable descriptor is logged and
// skipped, and the load still completes.
void AssetStore::finishLoad(Load& load) {
  for (const auto& [relative, xml] : load.descriptors) {
    const std::string name = baseName(relative);
    std::string image = TextureAtlas::imagePathOf(xml);
    const std::string pictureName = image.empty() ? name : baseName(image);
    TexturePtr texture = getTexture(pictureName);
    if (!texture) {
      core::debugLog("assets: atlas " + relative + ": its picture \"" + pictureName + "\" is not loaded");
      continue;
    }
    std::string error;
    TextureAtlasPtr atlas = TextureAtlas::fromXml(texture, xml, &error);
    if (!atlas) {
      core::debugLog("assets: atlas " + relative + " is not usable: " + error);
      continue;
    }
    addTextureAtlas(name, atlas);
  }
  load.descriptors.clear();
}

// [SECTION] Registry

TexturePtr AssetStore::getTexture(const std::string& name) const {
  auto it = textures_.find(name);
  return it == textures_.end() ? nullptr : it->second;
}

TextureAtlasPtr AssetStore::getTextureAtlas(const std::string& name) const {
  auto it = atlases_.find(name);
  return it == atlases_.end() ? nullptr : it->second;
}

std::vector<std::string> AssetStore::textureNames(const std::string& prefix) const {
  std::vector<std::string> out;
  for (const auto& [name, t] : textures_) {
    // An empty prefix matches every name.
    if (name.compare(0, prefix.size(), prefix) == 0) out.push_back(name);
  }
  return out;
}

std::vector<std::string> AssetStore::atlasNames() const {
  std::vector<std::string> out;
  for (const auto& [name, a] : atlases_) out.push_back(name);
  return out;
}

TexturePtr AssetStore::addTexture(const std::string& name, const core::Bitmap& pixels) {
  TexturePtr t = Texture::fromBitmap(gpu_, pixels);
  registerTexture(name, t);
  return t;
}

void AssetStore::addTextureAtlas(const std::string& name, TextureAtlasPtr atlas) {
  if (!atlas) return;
  TextureAtlasPtr old;
  if (auto it = atlases_.find(name); it != atlases_.end()) old = it->second;
  atlases_[name] = atlas;
  if (old && old != atlas) {
    // A name is dropped only while it still leads to the old atlas's texture; one that has since
    // been registered over it stays.
    for (const auto& [sub, t] : old->textures()) {
      auto it = textures_.find(sub);
      if (it != textures_.end() && it->second == t) textures_.erase(it);
    }
  }
  for (const auto& [sub, t] : atlas->textures()) registerTexture(sub, t);
  // Left until the new entries are in place: if the new atlas uses the same picture, the search
  // finds it there and the picture is kept.
  if (old && old != atlas) freeIfUnused(old->texture()->picture());
}

// texture must not be null, since freeIfUnused() reads the picture of each entry. The new entry is
// stored before the old picture is checked, or the old entry itself would count as a user.
void AssetStore::registerTexture(const std::string& name, TexturePtr texture) {
  TexturePtr old;
  if (auto it = textures_.find(name); it != textures_.end()) old = it->second;
  textures_[name] = std::move(texture);
  if (old && old->picture() != textures_[name]->picture()) freeIfUnused(old->picture());
}

// In use means registered in this store. A TexturePtr held by a caller isn't counted and doesn't
// hold off the release.
void AssetStore::freeIfUnused(const std::shared_ptr<GpuPicture>& picture) {
  if (!picture) return;
  for (const auto& [n, t] : textures_) {
    if (t->picture() == picture) return;
  }
  for (const auto& [n, a] : atlases_) {
    if (a->texture()->picture() == picture) return;
  }
  picture->release();
}

void AssetStore::removeTexture(const std::string& name) {
  auto it = textures_.find(name);
  if (it == textures_.end()) return;
  // Copied before the erase, which ends the iterator and may drop the last reference to the
  // texture.
  auto picture = it->second->picture();
  textures_.erase(it);
  freeIfUnused(picture);
}

void AssetStore::removeTextureAtlas(const std::string& name) {
  auto it = atlases_.find(name);
  if (it == atlases_.end()) return;
  // Keeps the atlas alive past the erase, as its list of textures is still needed below.
  TextureAtlasPtr atlas = it->second;
  atlases_.erase(it);
  for (const auto& [sub, t] : atlas->textures()) {
    auto ti = textures_.find(sub);
    if (ti != textures_.end() && ti->second == t) textures_.erase(ti);
  }
  freeIfUnused(atlas->texture()->picture());
}

// Pictures are gathered first and released after both maps are empty, so the registry never leads
// to a released one. A picture shared by several entries is listed once for each, so release()
// must bear repeated calls. Open loads aren't touched: their files still register on a later
// update().
void AssetStore::purge() {
  std::vector<GpuPicturePtr> pictures;
  for (const auto& [n, t] : textures_) pictures.push_back(t->picture());
  for (const auto& [n, a] : atlases_) pictures.push_back(a->texture()->picture());
  textures_.clear();
  atlases_.clear();
  for (auto& p : pictures) {
    if (p) p->release();
  }
}

}  // namespace engine
