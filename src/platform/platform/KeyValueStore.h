#pragma once
// A per-application persistent key-value store, opened by name, with immediate write-through:
// when a write returns without an error, the value is on the device.

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace platform {

// A stored value: none (std::monostate), text or a flag.
using StoreValue = std::variant<std::monostate, std::string, bool>;

struct StoreError {
  std::string message;
  int code = 0;  // the storage engine's own error number
};

class KeyValueStore {
 public:
  virtual ~KeyValueStore() = default;

  // std::nullopt when the key is missing; a stored none comes back as std::monostate.
  virtual std::optional<StoreValue> get(const std::string& key) const = 0;
  // Writes every pair in one transaction: all of them, or (on error) none; the stored record stays as it was.
  virtual std::optional<StoreError> setAll(const std::vector<std::pair<std::string, StoreValue>>& values) = 0;
  std::optional<StoreError> set(const std::string& key, StoreValue value) {
    return setAll({{key, std::move(value)}});
  }
  virtual std::optional<StoreError> remove(const std::string& key) = 0;
  virtual std::vector<std::string> keys() const = 0;
};

class KeyValueStores {
 public:
  virtual ~KeyValueStores() = default;
  // Never fails: a store that cannot be opened reports its error on the debug output and behaves as an
  // empty store whose writes fail.
  virtual std::unique_ptr<KeyValueStore> open(const std::string& name) = 0;
};

}  // namespace platform
