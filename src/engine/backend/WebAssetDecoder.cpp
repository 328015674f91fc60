// The asset store's decoder in the browser: each file fetched from beside the page (all of a load at
// once) into the file system at its path, where a rebuild after a lost GPU context finds it again, and
// each picture decoded by the browser's own decoder off the page's thread. Results come out in the order
// the files were submitted; pictures are decoded one at a time, in that order, each while no decoded one
// waits to be taken.

#include "core/PngText.h"
#include "engine/AssetDecoder.h"
#include "platform/PictureCodec.h"
#include "platform/web/WebSystem.h"

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

namespace engine {

namespace {

// The picture decoder's limit: a damaged file claiming more is refused before it is decoded.
constexpr int kMaxPixels = static_cast<int>(platform::kMaxPicturePixels);

class WebAssetDecoder final : public AssetDecoder {
 public:
  WebAssetDecoder() : alive_(std::make_shared<bool>(true)) {}

  void submit(std::vector<AssetFile> files) override {
    for (AssetFile& f : files) {
      auto item = std::make_shared<Item>();
      item->result.file = std::move(f);
      items_.push_back(item);
      std::weak_ptr<bool> alive = alive_;
      const std::string path = item->result.file.full;
      platform::web::fetchFile(path, path, [this, alive, item](bool ok, const std::string& error) {
        if (alive.expired()) return;
        fetched(*item, ok, error);
      });
    }
  }

  bool take(DecodedAsset& out) override {
    if (items_.empty() || items_.front()->state != State::Done) return false;
    out = std::move(items_.front()->result);
    items_.pop_front();
    advance();
    return true;
  }

  // Nothing here can wait for the browser: whether a result is ready now.
  bool waitForResult() override { return !items_.empty() && items_.front()->state == State::Done; }
  bool waitForDecoded(int) override { return items_.empty(); }

 private:
  enum class State { Fetching, Fetched, Decoding, Done };
  struct Item {
    State state = State::Fetching;
    DecodedAsset result;
  };

  void fetched(Item& item, bool ok, const std::string& error) {
    DecodedAsset& r = item.result;
    if (!ok) {
      r.error = error;
      item.state = State::Done;
    } else if (r.file.descriptor) {
      std::ifstream in(r.file.full, std::ios::binary);
      std::ostringstream s;
      s << in.rdbuf();
      r.ok = in.good() || in.eof();
      r.xml = s.str();
      if (!r.ok) r.error = "cannot read the file";
      item.state = State::Done;
    } else {
      item.state = State::Fetched;
    }
    advance();
  }

  // Pictures are decoded one at a time in the order of the queue, so the one decoded is always the next
  // to be taken: a picture decoded ahead of an earlier one still on its way would wait for ever.
  void advance() {
    for (const auto& i : items_) {
      if (i->state == State::Decoding) return;
      if (i->state == State::Done && !i->result.bitmap.empty()) return;  // waits for its upload
    }
    auto next =
        std::find_if(items_.begin(), items_.end(), [](const auto& i) { return i->state != State::Done; });
    if (next == items_.end() || (*next)->state != State::Fetched) return;
    std::shared_ptr<Item> item = *next;
    item->state = State::Decoding;
    std::weak_ptr<bool> alive = alive_;
    platform::web::decodeFile(item->result.file.full, kMaxPixels,
                              [this, alive, item](bool ok, core::Bitmap bitmap, const std::string& error) {
                                if (alive.expired()) return;
                                DecodedAsset& r = item->result;
                                r.ok = ok;
                                if (ok) {
                                  r.bitmap = std::move(bitmap);
                                  if (std::filesystem::path(r.file.full).extension() == ".png")
                                    r.texts = core::pngTexts(r.file.full);
                                } else {
                                  r.error = error;
                                }
                                item->state = State::Done;
                                advance();
                              });
  }

  std::shared_ptr<bool> alive_;
  std::deque<std::shared_ptr<Item>> items_;
};

}  // namespace

std::unique_ptr<AssetDecoder> makeAssetDecoder() {
  return std::make_unique<WebAssetDecoder>();
}

// The browser fetches and decodes each load's files at once already.
void decodeAhead(const std::vector<AssetFile>&) {}

}  // namespace engine
