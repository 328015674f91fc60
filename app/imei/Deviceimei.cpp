/*
 * Keeps the one Deviceimei object, made on first access, and asks its extension for the device
 * record.
 */
#include "imei/Deviceimei.h"

#include "platform/Services.h"
#include "settings/BuildSettings.h"

#include <stdexcept>

namespace {
std::unique_ptr<Deviceimei>& instance() {
  static std::unique_ptr<Deviceimei> object;
  return object;
}
}  // namespace

bool Deviceimei::constructing_ = false;

Deviceimei& Deviceimei::deviceimei() {
  std::unique_ptr<Deviceimei>& object = instance();
  if (!object) {
    // The guard clears the flag even if the constructor throws, so construction from elsewhere
    // stays refused.
    struct FlagGuard {
      FlagGuard() { constructing_ = true; }
      ~FlagGuard() { constructing_ = false; }
    } guard;
    // make_unique needs a public constructor, which is why a flag and not private access keeps
    // others out.
    object = std::make_unique<Deviceimei>();
  }
  return *object;
}

Deviceimei::Deviceimei() {
  if (!constructing_) throw std::logic_error("Error! Class can't be instantiated");
  if (platform::Device* device = platform::services().device)
    extension_ = device->openImeiExtension(buildsettings::kImeiExtensionId);
}

Deviceimei::~Deviceimei() = default;

std::optional<DeviceStats> Deviceimei::deviceinfo() {
  if (!extension_) return std::nullopt;
  std::optional<std::map<std::string, std::string>> record = extension_->call("getDeviceimei");
  if (!record) return std::nullopt;
  auto it = record->find("imei");
  if (it == record->end()) return std::nullopt;
  return DeviceStats(it->second);
}

void Deviceimei::resetForTesting() {
  // References obtained from deviceimei() earlier are invalid after this.
  instance().reset();
}
