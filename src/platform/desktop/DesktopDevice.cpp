/*
 * Answers device queries on the desktop. The value given as the IMEI is a random hex string, made
 * once, kept in a key-value store and cached in the object. The properties reader reports one
 * fixed map, and does so from the timer queue rather than inside start(), so a listener may
 * destroy the reader during the call.
 */
#include "platform/desktop/DesktopDevice.h"

#include "core/Log.h"

#include <cstdio>
#include <random>
#include <variant>

namespace platform::desktop {

namespace {

class DesktopImeiExtension final : public ImeiExtension {
 public:
  explicit DesktopImeiExtension(std::string identity) : identity_(std::move(identity)) {}
  std::optional<std::map<std::string, std::string>> call(const std::string& function) override {
    if (function != "getDeviceimei") return std::nullopt;
    return std::map<std::string, std::string>{{"imei", identity_}};
  }

 private:
  std::string identity_;
};

// Four numbers of eight hex digits each, zero-padded, give the 32 characters that isIdentity()
// asks for.
std::string randomIdentity() {
  std::random_device source;  // the kernel's random source
  std::string out;
  for (int i = 0; i < 4; ++i) {
    // Eight digits and the closing zero byte.
    char part[9];
    std::snprintf(part, sizeof part, "%08x", static_cast<unsigned>(source()));
    out += part;
  }
  return out;
}

// Accepts just the form randomIdentity() writes; a stored value with capitals or another length is
// replaced by a new identity.
bool isIdentity(const std::string& text) {
  if (text.size() != 32) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

class DesktopPropertiesReader final : public BuildPropertiesReader {
 public:
  explicit DesktopPropertiesReader(core::TimerQueue& timers) : timers_(timers) {}
  ~DesktopPropertiesReader() override { stop(); }

  void start(bool /*debugOutput*/,
             std::function<void(const std::map<std::string, std::string>&)> onParsed) override {
    // A second start() replaces the first: its timer is cleared and its listener never called.
    stop();
    onParsed_ = std::move(onParsed);
    timer_ = timers_.setTimeout(0, [this] {
      // The timer has fired, so stop(), which the destructor also calls, must not clear it again.
      timer_ = 0;
      // The listener commonly drops this reader: nothing of it is touched after the call.
      auto report = std::move(onParsed_);
      if (report) report({{"ro.product.model", ""}});
    });
  }

  void stop() override {
    if (timer_ != 0) timers_.clearTimeout(timer_);
    timer_ = 0;
    onParsed_ = nullptr;
  }

 private:
  core::TimerQueue& timers_;
  core::TimerId timer_ = 0;
  std::function<void(const std::map<std::string, std::string>&)> onParsed_;
};

}  // namespace

std::unique_ptr<ImeiExtension> DesktopDevice::openImeiExtension(const std::string& /*extensionId*/) {
  return std::make_unique<DesktopImeiExtension>(identity());
}

// Looks in the cache, then in the store, and makes a new identity last.
const std::string& DesktopDevice::identity() {
  if (identity_) return *identity_;
  std::unique_ptr<KeyValueStore> store = stores_.open(kStoreName);
  if (std::optional<StoreValue> stored = store->get(kKey)) {
    if (const std::string* text = std::get_if<std::string>(&*stored); text && isIdentity(*text)) {
      return identity_.emplace(*text);
    }
  }
  identity_ = randomIdentity();
  // A failed write is only logged: the identity holds for this object's life, but the next run
  // will make another.
  if (std::optional<StoreError> error = store->set(kKey, *identity_)) {
    core::debugLog("DesktopDevice: the device identity could not be stored: " + error->message);
  }
  return *identity_;
}

std::unique_ptr<BuildPropertiesReader> DesktopDevice::buildPropertiesReader() {
  return std::make_unique<DesktopPropertiesReader>(timers_);
}

}  // namespace platform::desktop
