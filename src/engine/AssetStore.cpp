#include "engine/AssetStore.h"

#include "core/Log.h"
#include "core/PngText.h"
#include "platform/PictureCodec.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <sstream>
#include <thread>

namespace engine {

// [SECTION] Worker: decodes files off the display thread.

namespace {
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

struct AssetStore::Job {
  std::uint64_t loadId = 0;
  std::string relative;
  std::string full;
  bool descriptor = false;  // .xml
};

struct AssetStore::Result {
  Job job;
  bool ok = false;
  core::Bitmap bitmap;
  float scale = 1;              // picture pixels per point, from the file
  std::optional<IntRect> trim;  // where the stored pixels sit in the picture as drawn, from the file
  PictureFacts facts;           // what the upload notes about the pixels, found beside the decoding
  std::string xml;
  std::string error;
};

// [SECTION] Decoding ahead: files decoded at once, each on a thread of its own, for a load to come.

struct AssetStore::Ahead {
  std::mutex mutex;
  std::map<std::string, std::future<Result>> files;  // by full path
};

AssetStore::Ahead& AssetStore::ahead() {
  static Ahead a;
  return a;
}

void AssetStore::decodeAhead(const std::string& rootFolder, const std::vector<std::string>& relativePaths) {
  Ahead& a = ahead();
  std::lock_guard<std::mutex> lock(a.mutex);
  for (const std::string& rel : relativePaths) {
    Job job;
    job.relative = rel;
    job.full = fullPath(rootFolder, rel);
    if (lowerExtension(rel) == ".xml" || a.files.count(job.full)) continue;
    a.files.emplace(job.full, std::async(std::launch::async, [job] { return decodeJob(job); }));
  }
}

std::optional<AssetStore::Result> AssetStore::takeAhead(const std::string& full) {
  std::future<Result> decoding;
  {
    Ahead& a = ahead();
    std::lock_guard<std::mutex> lock(a.mutex);
    auto it = a.files.find(full);
    if (it == a.files.end()) return std::nullopt;
    decoding = std::move(it->second);
    a.files.erase(it);
  }
  return decoding.get();
}

struct AssetStore::Load {
  std::uint64_t id = 0;
  Progress onProgress;
  std::size_t total = 0;
  std::size_t done = 0;
  std::size_t reported = 0;
  std::vector<std::pair<std::string, std::string>> descriptors;  // relative path, XML
};

struct AssetStore::Worker {
  std::mutex mutex;
  std::condition_variable wake, idle;
  std::deque<Job> jobs;
  std::deque<Result> results;
  std::size_t pendingBytes = 0;  // decoded pixels waiting in results
  int busy = 0;
  bool stop = false;
  std::thread thread;

  Worker() : thread([this] { loop(); }) {}
  ~Worker() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      stop = true;
    }
    wake.notify_all();
    thread.join();
  }

  void loop() {
    for (;;) {
      Job job;
      {
        std::unique_lock<std::mutex> lock(mutex);
        // Decoded pixels wait for their upload: none may. It decodes the next picture while the display
        // thread uploads the last one, so a load holds at most two decoded pictures at any moment (a
        // load's transient memory is part of the app's peak).
        wake.wait(lock, [&] { return stop || (!jobs.empty() && pendingBytes == 0); });
        if (stop) return;
        job = std::move(jobs.front());
        jobs.pop_front();
        ++busy;
      }
      std::optional<Result> decodedAhead;
      if (!job.descriptor) decodedAhead = takeAhead(job.full);
      Result r = decodedAhead ? std::move(*decodedAhead) : decodeJob(job);
      r.job = job;
      {
        std::lock_guard<std::mutex> lock(mutex);
        pendingBytes += r.bitmap.pixels.size();
        results.push_back(std::move(r));
        --busy;
      }
      idle.notify_all();
    }
  }
};

namespace {

// Uploads from one update() stop after this long, so a large load spreads over frames.
constexpr double kUploadBudgetMs = 6.0;

}  // namespace

// [SECTION] Decoding

AssetStore::Result AssetStore::decodeJob(const Job& job) {
  Result r;
  r.job = job;
  if (job.descriptor) {
    std::ifstream in(job.full, std::ios::binary);
    if (in) {
      std::ostringstream s;
      s << in.rdbuf();
      r.xml = s.str();
      r.ok = !in.bad();
    }
    if (!r.ok) r.error = "cannot read the file";
    return r;
  }
  r.ok = decodePicture(job.full, r.bitmap, &r.error);
  if (!r.ok) return r;
  if (lowerExtension(job.full) == ".png") {
    // The file's notes about its layout, read once for both.
    const auto texts = core::pngTexts(job.full);
    r.scale = scaleFrom(core::pngText(texts, kScaleKeyword), job.full);
    r.trim = trimFrom(core::pngText(texts, kTrimKeyword), r.bitmap.width, r.bitmap.height, job.full);
  }
  r.facts = PictureFacts::of(r.bitmap);
  return r;
}

float AssetStore::pictureScale(const std::string& path) {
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
  const float s = std::strtof(text->c_str(), &end);
  // Scales from an eighth to eight; anything else is a broken file, laid out at its pixel size.
  if (end == text->c_str() || *end != '\0' || !(s >= 0.125f && s <= 8)) {
    core::debugLog("assets: " + path + " has an unreadable scale \"" + *text + "\"; drawn at its size");
    return 1;
  }
  return s;
}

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
  worker_.reset();  // joins before the maps go
  purge();
}

void AssetStore::settleAll() {
  // Copied: a progress callback may create or destroy a store.
  const std::vector<AssetStore*> stores = liveStores();
  for (AssetStore* s : stores) {
    const auto& live = liveStores();
    if (std::find(live.begin(), live.end(), s) == live.end() || !s->isLoading()) continue;
    // Each picture uploaded (and its pixels freed) as soon as it is decoded, until none is left.
    while (s->waitForResult()) s->uploadResults(-1);
    s->update();  // progress, in one step: the same calls on any machine
  }
}

bool AssetStore::waitForResult() {
  if (!worker_) return false;
  std::unique_lock<std::mutex> lock(worker_->mutex);
  worker_->idle.wait(
      lock, [&] { return !worker_->results.empty() || (worker_->jobs.empty() && worker_->busy == 0); });
  return !worker_->results.empty();
}

std::string AssetStore::fullPath(const std::string& relative) const {
  return fullPath(root_, relative);
}

std::string AssetStore::fullPath(const std::string& root, const std::string& relative) {
  if (root.empty()) return relative;
  return (std::filesystem::path(root) / relative).string();
}

void AssetStore::enqueue(const std::string& relativePath) {
  if (relativePath.empty()) return;
  if (std::find(queue_.begin(), queue_.end(), relativePath) != queue_.end()) return;
  queue_.push_back(relativePath);
}

void AssetStore::loadQueue(Progress onProgress) {
  auto load = std::make_unique<Load>();
  load->id = nextLoadId_++;
  load->onProgress = std::move(onProgress);
  load->total = queue_.size();
  if (!queue_.empty()) {
    if (!worker_) worker_ = std::make_unique<Worker>();
    {
      std::lock_guard<std::mutex> lock(worker_->mutex);
      for (const std::string& rel : queue_) {
        Job j;
        j.loadId = load->id;
        j.relative = rel;
        j.full = fullPath(rel);
        j.descriptor = lowerExtension(rel) == ".xml";
        worker_->jobs.push_back(std::move(j));
      }
    }
    worker_->wake.notify_all();
  }
  queue_.clear();
  loads_.push_back(std::move(load));
}

bool AssetStore::waitForDecoded(int maxMs) {
  if (!worker_) return true;
  std::unique_lock<std::mutex> lock(worker_->mutex);
  Worker& w = *worker_;
  // Also stops waiting when the worker waits for an upload: only update() lets it go on.
  w.idle.wait_for(lock, std::chrono::milliseconds(std::max(0, maxMs)),
                  [&] { return w.busy == 0 && (w.jobs.empty() || w.pendingBytes > 0); });
  return w.jobs.empty() && w.busy == 0;
}

void AssetStore::update() {
  upload(kUploadBudgetMs);
}

void AssetStore::upload(double budgetMs) {
  uploadResults(budgetMs);
  reportProgress();
}

void AssetStore::uploadResults(double budgetMs) {
  const auto started = std::chrono::steady_clock::now();
  bool first = true;
  while (worker_) {
    if (!first && budgetMs >= 0 &&
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count() >
            budgetMs)
      break;
    Result r;
    {
      std::lock_guard<std::mutex> lock(worker_->mutex);
      if (worker_->results.empty()) break;
      r = std::move(worker_->results.front());
      worker_->results.pop_front();
      worker_->pendingBytes -= r.bitmap.pixels.size();
    }
    worker_->wake.notify_all();
    first = false;
    auto it =
        std::find_if(loads_.begin(), loads_.end(), [&](const auto& l) { return l->id == r.job.loadId; });
    if (r.job.descriptor) {
      if (!r.ok) {
        core::debugLog("assets: cannot load the atlas descriptor " + r.job.full + ": " + r.error);
      } else if (it != loads_.end()) {
        (*it)->descriptors.emplace_back(r.job.relative, std::move(r.xml));
      }
    } else {
      GpuPicturePtr picture;
      if (r.ok) {
        picture = gpu_.createPicture(r.bitmap, PictureSource{r.job.full, nullptr, {}}, std::move(r.facts));
      } else {
        core::debugLog("assets: cannot load the picture " + r.job.full + ": " + r.error +
                       " (shown as a placeholder)");
        auto bitmap = std::make_shared<core::Bitmap>(placeholderBitmap());
        picture = gpu_.createPicture(*bitmap, PictureSource{{}, bitmap, {}});
      }
      const float w = static_cast<float>(picture->width()), h = static_cast<float>(picture->height());
      std::optional<Rect> frame;
      if (r.ok && r.trim) {
        // In points, as every frame: the margins the file left out lie around the stored pixels.
        const float s = r.scale;
        frame = Rect{-r.trim->x / s, -r.trim->y / s, r.trim->width / s, r.trim->height / s};
      }
      auto texture = std::make_shared<Texture>(picture, Rect{0, 0, w, h}, frame);
      texture->setScale(r.scale);
      registerTexture(baseName(r.job.relative), texture);
    }
    if (it != loads_.end()) ++(*it)->done;
  }
}

void AssetStore::reportProgress() {
  // Loads complete in the order they were started.
  std::vector<std::pair<Progress, double>> calls;
  std::vector<std::unique_ptr<Load>> finished;
  bool earlierOpen = false;
  for (auto it = loads_.begin(); it != loads_.end();) {
    Load& l = **it;
    if (!earlierOpen && l.done >= l.total) {
      finishLoad(l);
      if (l.onProgress) calls.emplace_back(l.onProgress, 1.0);
      finished.push_back(std::move(*it));
      it = loads_.erase(it);
      continue;
    }
    if (l.done > l.reported && l.done < l.total) {
      l.reported = l.done;
      if (l.onProgress)
        calls.emplace_back(l.onProgress, static_cast<double>(l.done) / static_cast<double>(l.total));
    }
    earlierOpen = true;
    ++it;
  }
  for (auto& [fn, ratio] : calls) fn(ratio);
}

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
    for (const auto& [sub, t] : old->textures()) {
      auto it = textures_.find(sub);
      if (it != textures_.end() && it->second == t) textures_.erase(it);
    }
  }
  for (const auto& [sub, t] : atlas->textures()) registerTexture(sub, t);
  if (old && old != atlas) freeIfUnused(old->texture()->picture());
}

void AssetStore::registerTexture(const std::string& name, TexturePtr texture) {
  TexturePtr old;
  if (auto it = textures_.find(name); it != textures_.end()) old = it->second;
  textures_[name] = std::move(texture);
  if (old && old->picture() != textures_[name]->picture()) freeIfUnused(old->picture());
}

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
  auto picture = it->second->picture();
  textures_.erase(it);
  freeIfUnused(picture);
}

void AssetStore::removeTextureAtlas(const std::string& name) {
  auto it = atlases_.find(name);
  if (it == atlases_.end()) return;
  TextureAtlasPtr atlas = it->second;
  atlases_.erase(it);
  for (const auto& [sub, t] : atlas->textures()) {
    auto ti = textures_.find(sub);
    if (ti != textures_.end() && ti->second == t) textures_.erase(ti);
  }
  freeIfUnused(atlas->texture()->picture());
}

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
