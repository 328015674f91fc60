// The asset store's decoder on a worker thread of its own (the desktop and the phones' native builds).

#include "core/PngText.h"
#include "engine/AssetDecoder.h"
#include "platform/PictureCodec.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

namespace engine {

namespace {

bool isPng(const std::string& path) {
  std::string e = std::filesystem::path(path).extension().string();
  std::transform(e.begin(), e.end(), e.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return e == ".png";
}

DecodedAsset decodeFile(const AssetFile& job) {
  DecodedAsset r;
  r.file = job;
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
  r.ok = platform::decodePictureFile(job.full, r.bitmap, &r.error);
  if (!r.ok) return r;
  if (isPng(job.full)) r.texts = core::pngTexts(job.full);
  // Found here, off the display thread, so that the upload need not.
  r.facts = PictureFacts::of(r.bitmap);
  return r;
}

// Pictures decoded ahead, by full path, until a decoder takes them.
struct Ahead {
  std::mutex mutex;
  std::map<std::string, std::future<DecodedAsset>> files;
};

Ahead& ahead() {
  static Ahead a;
  return a;
}

std::optional<DecodedAsset> takeAhead(const std::string& full) {
  std::future<DecodedAsset> decoding;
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

class ThreadAssetDecoder final : public AssetDecoder {
 public:
  ThreadAssetDecoder() : thread_([this] { loop(); }) {}
  ~ThreadAssetDecoder() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }

  void submit(std::vector<AssetFile> files) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      for (AssetFile& f : files) jobs_.push_back(std::move(f));
    }
    wake_.notify_all();
  }

  bool take(DecodedAsset& out) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (results_.empty()) return false;
      out = std::move(results_.front());
      results_.pop_front();
      pendingBytes_ -= out.bitmap.pixels.size();
    }
    wake_.notify_all();
    return true;
  }

  bool waitForResult() override {
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait(lock, [&] { return !results_.empty() || (jobs_.empty() && busy_ == 0); });
    return !results_.empty();
  }

  bool waitForDecoded(int maxMs) override {
    std::unique_lock<std::mutex> lock(mutex_);
    // Also stops waiting when the worker waits for a take: only the display thread lets it go on.
    idle_.wait_for(lock, std::chrono::milliseconds(std::max(0, maxMs)),
                   [&] { return busy_ == 0 && (jobs_.empty() || pendingBytes_ > 0); });
    return jobs_.empty() && busy_ == 0;
  }

 private:
  void loop() {
    for (;;) {
      AssetFile job;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        // Decoded pixels wait for their upload: none may. The next picture is decoded while the display
        // thread uploads the last one, never further ahead (a load's transient memory is part of the
        // app's peak).
        wake_.wait(lock, [&] { return stop_ || (!jobs_.empty() && pendingBytes_ == 0); });
        if (stop_) return;
        job = std::move(jobs_.front());
        jobs_.pop_front();
        ++busy_;
      }
      std::optional<DecodedAsset> decodedAhead;
      if (!job.descriptor) decodedAhead = takeAhead(job.full);
      DecodedAsset r = decodedAhead ? std::move(*decodedAhead) : decodeFile(job);
      r.file = job;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        pendingBytes_ += r.bitmap.pixels.size();
        results_.push_back(std::move(r));
        --busy_;
      }
      idle_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_, idle_;
  std::deque<AssetFile> jobs_;
  std::deque<DecodedAsset> results_;
  std::size_t pendingBytes_ = 0;  // decoded pixels waiting in results_
  int busy_ = 0;
  bool stop_ = false;
  std::thread thread_;  // last: starts once the rest exists
};

}  // namespace

std::unique_ptr<AssetDecoder> makeAssetDecoder() {
  return std::make_unique<ThreadAssetDecoder>();
}

void decodeAhead(const std::vector<AssetFile>& files) {
  Ahead& a = ahead();
  std::lock_guard<std::mutex> lock(a.mutex);
  for (const AssetFile& f : files) {
    if (f.descriptor || a.files.count(f.full)) continue;
    a.files.emplace(f.full, std::async(std::launch::async, [f] { return decodeFile(f); }));
  }
}

}  // namespace engine
