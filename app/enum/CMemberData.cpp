/*
 * Carries the eight profile texts between memory and the key-value store. The constructor opens
 * the store and loads once; after that, changes reach the store only through save(). Both
 * directions pair kKeys with fields() by index.
 */
#include "enum/CMemberData.h"

#include "core/Log.h"
#include "platform/Services.h"

#include <array>
#include <utility>
#include <variant>
#include <vector>

namespace {

// Must keep the order of fields(): a key moved here alone would load and save another field's
// text.
constexpr std::array<const char*, 8> kKeys = {"memberid",     "udid",    "dateofbirth", "timeofbirth",
                                              "placeofbirth", "zodiaca", "zodiacb",     "name"};

}  // namespace

CMemberData::CMemberData() {
  // Without stores store_ stays null: load() then leaves the defaults and save() returns an error.
  if (platform::KeyValueStores* stores = platform::services().stores) {
    store_ = stores->open(kStoreName);
  } else {
    core::debugLog("CMemberData: no key-value stores installed; the profile is not persisted");
  }
  load();
}

CMemberData::~CMemberData() = default;

// In the order of kKeys.
std::array<ProfileText*, 8> CMemberData::fields() {
  return {&memberid, &udid, &dateofbirth, &timeofbirth, &placeofbirth, &zodiaca, &zodiacb, &name};
}

void CMemberData::load() {
  if (!store_) return;
  const std::array<ProfileText*, 8> fields = this->fields();
  for (std::size_t i = 0; i < kKeys.size(); ++i) {
    std::optional<platform::StoreValue> value = store_->get(kKeys[i]);
    // A missing key, an empty text or a value of another type leaves the field as it was; a stored
    // flag becomes "true" or "false".
    if (!value) continue;
    if (const std::string* text = std::get_if<std::string>(&*value)) {
      if (!text->empty()) *fields[i] = *text;
    } else if (const bool* flag = std::get_if<bool>(&*value)) {
      *fields[i] = *flag ? "true" : "false";
    }
  }
}

std::optional<platform::StoreError> CMemberData::save() {
  if (!store_) return platform::StoreError{"No key-value store for the member profile.", 0};
  const std::array<ProfileText*, 8> fields = this->fields();
  std::vector<std::pair<std::string, platform::StoreValue>> values;
  values.reserve(kKeys.size());
  for (std::size_t i = 0; i < kKeys.size(); ++i) {
    // A field without a value is written too, so an older value under its key does not return at
    // the next load.
    platform::StoreValue value;  // none
    if (*fields[i]) value = **fields[i];
    values.emplace_back(kKeys[i], std::move(value));
  }
  std::optional<platform::StoreError> error = store_->setAll(values);
  if (error) core::debugLog("CMemberData: saving the profile failed: " + error->message);
  return error;
}
