/*
 * Stores one flag and applies it as the text scale of engine::TextField. That scale is also what
 * largeText() reads, so the setting works for the current run even without a store.
 */
#include "manager/TextSizeSetting.h"

#include "core/Log.h"
#include "engine/TextField.h"
#include "platform/Services.h"

#include <memory>
#include <variant>

namespace {
std::unique_ptr<platform::KeyValueStore> openStore() {
  platform::KeyValueStores* stores = platform::services().stores;
  return stores ? stores->open(TextSizeSetting::kStoreName) : nullptr;
}
}  // namespace

void TextSizeSetting::load() {
  bool on = false;
  if (auto store = openStore()) {
    const std::optional<platform::StoreValue> v = store->get(kKey);
    // The type is tested first because std::get would throw on a value that is not a bool.
    on = v && std::holds_alternative<bool>(*v) && std::get<bool>(*v);
  }
  engine::TextField::setTextScale(on ? kLargeScale : 1.0f);
}

bool TextSizeSetting::largeText() {
  return engine::TextField::textScale() > 1.0f;
}

std::optional<platform::StoreError> TextSizeSetting::setLargeText(bool on) {
  // Applied before the store is opened, so no storage failure can hold it back.
  engine::TextField::setTextScale(on ? kLargeScale : 1.0f);
  auto store = openStore();
  if (!store) return platform::StoreError{"no key-value store", 0};
  std::optional<platform::StoreError> error = store->set(kKey, on);
  if (error) core::debugLog(std::string("readersettings: cannot store the text size: ") + error->message);
  return error;
}
