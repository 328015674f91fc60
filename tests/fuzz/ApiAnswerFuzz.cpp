// Every request's reading of the service's answer, through the request's real path: load() goes to an
// installed HttpClient that delivers the fuzz input as the answer's body.
//
// Input: byte 0 picks the request, byte 1 how the transfer ends and how the caller behaves (bit 0: the
// transfer fails instead, and a request that repeats does so; bit 1: the listener releases the request
// from inside its event, the app's normal use), the rest is the body. Checked besides "never crashes":
// each load() ends in exactly one event ("complete" or an APIErrorEvent "error"), nothing arrives
// after it, and a request that ends in "error" leaves the stored profile as it was.

#include "SoravaHoroEvents.h"
#include "api/APIErrorEvent.h"
#include "api/AvailableClipListAPI.h"
#include "api/BRC_CheckNumGradeAPI.h"
#include "api/BRC_DesignNumber1API.h"
#include "api/BRC_DesignNumber2API.h"
#include "api/BannerAPI.h"
#include "api/CP_CheckStellaAPI.h"
#include "api/CP_MatchStellaAPI.h"
#include "api/GetNotificationAPI.h"
#include "api/ML_PredictTextAPI.h"
#include "api/RegisterStep2API.h"
#include "api/RegisterStepAPI.h"
#include "api/VerifyAccountAPI.h"
#include "core/Log.h"
#include "imei/Deviceimei.h"
#include "manager/DataManager.h"
#include "platform/desktop/DesktopServices.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// Transfers end at the next pump() with the outcome set for this run.
class FakeHttp final : public platform::HttpClient {
 public:
  platform::HttpOutcome outcome;

  platform::TransferId start(platform::HttpRequest,
                             std::function<void(const platform::HttpOutcome&)> done) override {
    pending_.emplace(next_, std::move(done));
    return next_++;
  }
  platform::TransferId startPicture(std::string,
                                    std::function<void(const platform::PictureOutcome&)> done) override {
    const platform::TransferId id = next_++;
    pending_.emplace(id, [done = std::move(done)](const platform::HttpOutcome&) {
      done(platform::PictureOutcome{false, {}, "no pictures here"});
    });
    return id;
  }
  void abort(platform::TransferId id) override { pending_.erase(id); }
  void pump() override {
    // Only the transfers started before this pump; one a callback aborts is dropped.
    std::vector<platform::TransferId> due;
    for (const auto& [id, done] : pending_) due.push_back(id);
    for (platform::TransferId id : due) {
      auto it = pending_.find(id);
      if (it == pending_.end()) continue;
      auto done = std::move(it->second);
      pending_.erase(it);
      done(outcome);
    }
  }
  std::size_t activeCount() const override { return pending_.size(); }
  void waitForActivity(int) override {}
  void clear() { pending_.clear(); }

 private:
  std::map<platform::TransferId, std::function<void(const platform::HttpOutcome&)>> pending_;
  platform::TransferId next_ = 1;
};

class MemoryStore final : public platform::KeyValueStore {
 public:
  explicit MemoryStore(std::map<std::string, platform::StoreValue>& values) : values_(values) {}
  std::optional<platform::StoreValue> get(const std::string& key) const override {
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
  }
  std::optional<platform::StoreError> setAll(
      const std::vector<std::pair<std::string, platform::StoreValue>>& values) override {
    for (const auto& [key, value] : values) values_[key] = value;
    return std::nullopt;
  }
  std::optional<platform::StoreError> remove(const std::string& key) override {
    values_.erase(key);
    return std::nullopt;
  }
  std::vector<std::string> keys() const override {
    std::vector<std::string> out;
    for (const auto& [key, value] : values_) out.push_back(key);
    return out;
  }

 private:
  std::map<std::string, platform::StoreValue>& values_;
};

class MemoryStores final : public platform::KeyValueStores {
 public:
  std::unique_ptr<platform::KeyValueStore> open(const std::string& name) override {
    return std::make_unique<MemoryStore>(stores_[name]);
  }
  void clear() { stores_.clear(); }
  using Contents = std::map<std::string, std::map<std::string, platform::StoreValue>>;
  const Contents& contents() const { return stores_; }

 private:
  Contents stores_;
};

class MemoryNotifications final : public platform::Notifications {
 public:
  bool supported() const override { return true; }
  void cancelAll() override { scheduled_.clear(); }
  void schedule(const platform::LocalNotification& n) override { scheduled_[n.id] = n; }
  std::vector<platform::LocalNotification> scheduled() const override {
    std::vector<platform::LocalNotification> out;
    for (const auto& [id, n] : scheduled_) out.push_back(n);
    return out;
  }
  void pump() override {}

 private:
  std::map<std::string, platform::LocalNotification> scheduled_;
};

struct World {
  std::filesystem::path dir;
  std::unique_ptr<platform::desktop::DesktopServices> desktop;
  FakeHttp http;
  MemoryStores stores;
  MemoryNotifications notifications;

  World() {
    std::string pattern = (std::filesystem::temp_directory_path() / "sh-fuzz-api-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    dir = pattern;
    platform::desktop::DesktopOptions options;
    options.dataDir = dir;
    options.virtualTime = true;
    options.headless = true;
    desktop = std::make_unique<platform::desktop::DesktopServices>(options);
    platform::Services set = desktop->services();
    set.http = &http;
    set.stores = &stores;
    set.notifications = &notifications;
    platform::installServices(set);
    core::setDebugSink([](std::string_view) {});
    DataManager::HOST = "http://127.0.0.1:9";
  }
};

World& world() {
  // Never deleted: the services must outlive every input, and the fuzzer ends by exit(). An exit
  // handler removes the data folder.
  static World* w = [] {
    auto* made = new World();
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(world().dir, ignored);
    });
    return made;
  }();
  return *w;
}

std::unique_ptr<BaseAPI> makeRequest(int kind) {
  switch (kind) {
    case 0:
      return std::make_unique<VerifyAccountAPI>(DataManager::core().MemberData, DataManager::core().IMEI);
    case 1:
      return std::make_unique<RegisterStepAPI>("n", "1990-01-01T00:00:00", "1 มกราคม 2533", "00:00",
                                               RegisterStepAPI::Device{"imei", ""});
    case 2:
      return std::make_unique<RegisterStep2API>("กรุงเทพมหานคร");
    case 3:
      return std::make_unique<GetNotificationAPI>();
    case 4:
      return std::make_unique<BannerAPI>();
    case 5:
      return std::make_unique<AvailableClipListAPI>(1);
    case 6:
      return std::make_unique<ML_PredictTextAPI>(1, "7", 1);
    case 7:
      return std::make_unique<BRC_CheckNumGradeAPI>("0812345678");
    case 8:
      return std::make_unique<BRC_DesignNumber1API>(30, 20, 20, 0, 10, 10, 10);
    case 9:
      return std::make_unique<BRC_DesignNumber2API>(2, 19);
    case 10:
      return std::make_unique<CP_CheckStellaAPI>("1990-1-5", "2024-2-10");
    default:
      return std::make_unique<CP_MatchStellaAPI>("6", "5");
  }
}

[[noreturn]] void fail(const char* what, int kind, int completes, int errors) {
  std::fprintf(stderr, "request %d: %s (%d complete, %d error)\n", kind, what, completes, errors);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  World& w = world();
  const int kind = data[0] % 12;
  const bool transferFails = data[1] & 1;
  const bool releaseInListener = data[1] & 2;
  w.http.outcome = platform::HttpOutcome{};
  w.http.outcome.delivered = !transferFails;
  w.http.outcome.status = transferFails ? 0 : 200;
  w.http.outcome.body.assign(reinterpret_cast<const char*>(data) + 2, size - 2);
  w.http.outcome.error = transferFails ? "refused" : "";

  // A fresh core on empty stores for every input, as on a first start.
  w.stores.clear();
  w.notifications.cancelAll();
  DataManager::resetForTesting();
  Deviceimei::resetForTesting();
  DataManager::core();

  int completes = 0, errors = 0;
  std::unique_ptr<BaseAPI> api = makeRequest(kind);
  const auto onEvent = [&] {
    if (releaseInListener) {
      api->removeAllEventListeners();
      api->destroy();
      api.reset();
    }
  };
  api->addEventListener(appevents::kComplete, [&](core::Event&) {
    ++completes;
    onEvent();
  });
  api->addEventListener(APIErrorEvent::ERROR, [&](core::Event& e) {
    ++errors;
    if (!dynamic_cast<APIErrorEvent*>(&e)) fail("an error that is no APIErrorEvent", kind, completes, errors);
    onEvent();
  });
  const MemoryStores::Contents before = w.stores.contents();
  api->load();

  // Repetitions wait 2 s of virtual time each; a few rounds more show that nothing else arrives.
  for (int round = 0; round < 12; ++round) {
    platform::pumpServices();
    if (w.http.activeCount() == 0) w.desktop->manualClock()->advance(2500);
  }
  if (completes + errors != 1) fail("load() did not end in exactly one event", kind, completes, errors);
  if (errors == 1 && w.stores.contents() != before) fail("a failed reading changed the stores", kind, 0, 1);
  if (api) api->destroy();
  api.reset();
  w.http.clear();
  return 0;
}
