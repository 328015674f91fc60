#pragma once
// The member profile of the person using the device, persisted in the key-value store "memberdata".

#include "platform/KeyValueStore.h"

#include <array>
#include <memory>
#include <optional>
#include <string>

// A profile text: "" until loaded or set; std::nullopt (none) when the service left the field out of a
// registration answer. None is saved as none and loads back as "".
using ProfileText = std::optional<std::string>;

class CMemberData {
 public:
  static constexpr const char* kStoreName = "memberdata";

  // Opens the store "memberdata" (through platform::services().stores) and loads the eight fields.
  CMemberData();
  ~CMemberData();
  CMemberData(const CMemberData&) = delete;
  CMemberData& operator=(const CMemberData&) = delete;

  // Writes all eight fields in one transaction: all of them or, on error, none, and the stored record
  // stays as it was. The values in memory are kept either way.
  [[nodiscard]] std::optional<platform::StoreError> save();
  // The store the profile lives in (none without stores), for what is kept beside it.
  platform::KeyValueStore* store() const { return store_.get(); }

  // "" = not yet introduced to the service this run; "0" = guest; anything else = registered.
  ProfileText memberid = "";
  ProfileText udid = "";
  ProfileText dateofbirth = "";
  ProfileText timeofbirth = "";
  ProfileText placeofbirth = "";
  ProfileText zodiaca = "";
  ProfileText zodiacb = "";
  ProfileText name = "";

 private:
  void load();
  std::array<ProfileText*, 8> fields();

  std::unique_ptr<platform::KeyValueStore> store_;
};
