#include "platform/desktop/DesktopDevice.h"

namespace platform::desktop {

namespace {

class DesktopImeiExtension final : public ImeiExtension {
 public:
  std::optional<std::map<std::string, std::string>> call(const std::string& function) override {
    if (function != "getDeviceimei") return std::nullopt;
    return std::map<std::string, std::string>{{"imei", DesktopDevice::kImei}};
  }
};

class DesktopPropertiesReader final : public BuildPropertiesReader {
 public:
  explicit DesktopPropertiesReader(core::TimerQueue& timers) : timers_(timers) {}
  ~DesktopPropertiesReader() override { stop(); }

  void start(bool /*debugOutput*/,
             std::function<void(const std::map<std::string, std::string>&)> onParsed) override {
    stop();
    onParsed_ = std::move(onParsed);
    timer_ = timers_.setTimeout(0, [this] {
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
  return std::make_unique<DesktopImeiExtension>();
}

std::unique_ptr<BuildPropertiesReader> DesktopDevice::buildPropertiesReader() {
  return std::make_unique<DesktopPropertiesReader>(timers_);
}

}  // namespace platform::desktop
