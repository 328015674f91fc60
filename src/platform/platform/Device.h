#pragma once
// What the app reads about the device: its kind, its IMEI (through a native extension), its build properties.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace platform {

enum class DeviceKind { Android, IOS, Desktop };

// The native extension that reads the device's IMEI.
class ImeiExtension {
 public:
  virtual ~ImeiExtension() = default;
  // A record of named text fields ("imei"), or nullopt when the call gives something else.
  virtual std::optional<std::map<std::string, std::string>> call(const std::string& function) = 0;
};

// Asynchronous reader of the device's build properties.
class BuildPropertiesReader {
 public:
  virtual ~BuildPropertiesReader() = default;
  // Reports the parsed properties once, later, between frames.
  virtual void start(bool debugOutput,
                     std::function<void(const std::map<std::string, std::string>&)> onParsed) = 0;
  virtual void stop() = 0;
};

class Device {
 public:
  virtual ~Device() = default;
  virtual DeviceKind kind() const = 0;
  // Opens the IMEI extension by its identifier; nullptr when it cannot be opened.
  virtual std::unique_ptr<ImeiExtension> openImeiExtension(const std::string& extensionId) = 0;
  virtual std::unique_ptr<BuildPropertiesReader> buildPropertiesReader() = 0;
};

}  // namespace platform
