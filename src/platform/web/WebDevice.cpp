/*
 * Tells the app what device it runs on, from the page script's description and an id kept in a
 * key-value store. Kind and model are read in the constructor; the id is loaded or made at the
 * first deviceId() call. A properties reader starts from that model and asks the script for a
 * better one: start() puts a waiter in a shared set, sh_device_model runs the waiters, and the
 * result reaches the listener through the timer queue.
 */
#include "platform/web/WebDevice.h"

#include "core/Log.h"
#include "web/Js.h"

#include <emscripten/emscripten.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <set>

namespace platform::web {

namespace {

constexpr const char* kModelProperty = "ro.product.model";

class WebImeiExtension final : public ImeiExtension {
 public:
  explicit WebImeiExtension(WebDevice& device) : device_(device) {}
  std::optional<std::map<std::string, std::string>> call(const std::string& function) override {
    if (function != "getDeviceimei") return std::nullopt;
    return std::map<std::string, std::string>{{"imei", device_.deviceId()}};
  }

 private:
  WebDevice& device_;
};

// Readers waiting for the model the browser tells later.
std::set<std::function<void(const std::string&)>*>& modelWaiters() {
  // Holds pointers into the readers, so a reader has to take its waiter out before it dies; its
  // destructor does so through stop().
  static std::set<std::function<void(const std::string&)>*> w;
  return w;
}

class WebPropertiesReader final : public BuildPropertiesReader {
 public:
  WebPropertiesReader(core::TimerQueue& timers, std::string model)
      : timers_(timers), model_(std::move(model)) {}
  ~WebPropertiesReader() override { stop(); }

  void start(bool /*debugOutput*/,
             std::function<void(const std::map<std::string, std::string>&)> onParsed) override {
    // Starting again drops the earlier listener and any report still due.
    stop();
    onParsed_ = std::move(onParsed);
    waiter_ = [this](const std::string& model) {
      // An empty answer keeps the model given at construction.
      if (!model.empty()) model_ = model;
      report();
    };
    modelWaiters().insert(&waiter_);
    // Asked last, so that an answer given during the call already finds the waiter.
    sh_device_model_request();
  }

  void stop() override {
    modelWaiters().erase(&waiter_);
    if (timer_ != 0) timers_.clearTimeout(timer_);
    timer_ = 0;
    onParsed_ = nullptr;
  }

 private:
  // Between frames, with the due timers.
  void report() {
    modelWaiters().erase(&waiter_);
    if (!onParsed_ || timer_ != 0) return;
    timer_ = timers_.setTimeout(0, [this] {
      // Cleared before the listener runs, so that a stop() from inside it does not cancel a timer
      // that has already fired.
      timer_ = 0;
      // The listener commonly drops this reader: nothing of it is touched after the call.
      auto report = std::move(onParsed_);
      const std::string model = model_;
      if (report) report({{kModelProperty, model}});
    });
  }

  core::TimerQueue& timers_;
  std::string model_;
  core::TimerId timer_ = 0;
  std::function<void(const std::map<std::string, std::string>&)> onParsed_;
  std::function<void(const std::string&)> waiter_;
};

}  // namespace

WebDevice::WebDevice(KeyValueStores& stores, core::TimerQueue& timers)
    : store_(stores.open(kStoreName)), timers_(timers) {
  // Empty or malformed text makes parse throw, and a field of the wrong type makes value() throw;
  // the fields not yet assigned then keep their initial values.
  try {
    const auto info = nlohmann::json::parse(takeJsString(sh_device_info()));
    if (info.value("kind", std::string()) == "ios") kind_ = DeviceKind::IOS;
    model_ = info.value("model", std::string());
  } catch (const std::exception& e) {
    core::debugLog(std::string("device: the browser's description is unreadable: ") + e.what());
  }
}

WebDevice::~WebDevice() = default;

// The store is read once per object. A stored value that is missing, empty or not a string is
// replaced by a new random id, and that id is returned even when saving it fails.
const std::string& WebDevice::deviceId() {
  if (idRead_) return id_;
  idRead_ = true;
  if (auto v = store_->get(kIdKey)) {
    if (const auto* text = std::get_if<std::string>(&*v); text && !text->empty()) {
      id_ = *text;
      return id_;
    }
  }
  id_ = takeJsString(sh_random_id());
  if (auto error = store_->set(kIdKey, id_))
    core::debugLog("device: the device id holds for this visit only: " + error->message);
  return id_;
}

std::unique_ptr<ImeiExtension> WebDevice::openImeiExtension(const std::string& /*extensionId*/) {
  return std::make_unique<WebImeiExtension>(*this);
}

std::unique_ptr<BuildPropertiesReader> WebDevice::buildPropertiesReader() {
  return std::make_unique<WebPropertiesReader>(timers_, model_);
}

}  // namespace platform::web

extern "C" EMSCRIPTEN_KEEPALIVE void sh_device_model(const char* model) {
  const std::string m = model ? model : "";
  // Copied: a waiter removes itself.
  const auto waiters = platform::web::modelWaiters();
  // Looked up again before the call, as a waiter may have left the set since the copy was taken.
  for (auto* w : waiters)
    if (platform::web::modelWaiters().count(w)) (*w)(m);
}
