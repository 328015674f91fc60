#include "api/VerifyAccountAPI.h"

#include "api/AnswerReading.h"
#include "api/RequestBody.h"
#include "core/Log.h"
#include "manager/DataManager.h"
#include "platform/Services.h"

#include <memory>
#include <variant>

namespace {

std::unique_ptr<platform::KeyValueStore> openSecretStore() {
  platform::KeyValueStores* stores = platform::services().stores;
  return stores ? stores->open(VerifyAccountAPI::kSecretStore) : nullptr;
}

std::optional<std::string> keptSecret() {
  std::unique_ptr<platform::KeyValueStore> store = openSecretStore();
  if (!store) return std::nullopt;
  std::optional<platform::StoreValue> value = store->get(VerifyAccountAPI::kSecretKey);
  const std::string* text = value ? std::get_if<std::string>(&*value) : nullptr;
  if (!text || text->empty()) return std::nullopt;
  return *text;
}

nlohmann::json prepareBody(CMemberData& profile, const std::string& imei) {
  if (profile.memberid == "") {
    profile.memberid = std::string("0");
    profile.udid = imei;
  }
  // No token: this request issues it.
  nlohmann::json body = {{"MemberId", body::text(profile.memberid)}, {"UDID", body::text(profile.udid)}};
  // The secret the service gave this device: without it the service binds no member to the token.
  if (std::optional<std::string> secret = keptSecret()) body["Secret"] = *secret;
  return body;
}

}  // namespace

VerifyAccountAPI::VerifyAccountAPI(CMemberData& profile, const std::string& imei)
    : BaseAPI("api/VerifyAccount", prepareBody(profile, imei)) {
  readFailureIsDataError = true;
}

void VerifyAccountAPI::successHandler(const nlohmann::json& data) {
  if (answer::isTrueLike(answer::field(data, "error"))) {
    errorHandler(kErrorInData, 500);
    return;
  }
  // Read both before storing either, so a broken answer changes nothing.
  std::optional<std::string> token = answer::asText(answer::field(data, "Token"));
  std::optional<std::string> version = answer::asText(answer::field(data, "version"));
  DataManager::TOKEN = token.value_or("");
  DataManager::VERSION = std::move(version);
  // A device without a secret is given one: kept at once, before a registration binds a member to it.
  // Not kept (the store refuses), the next start is given another; the start goes on either way.
  if (const nlohmann::json* secret = answer::field(data, "Secret"); secret && secret->is_string()) {
    std::unique_ptr<platform::KeyValueStore> store = openSecretStore();
    std::optional<platform::StoreError> error =
        store ? store->set(kSecretKey, secret->get<std::string>()) : platform::StoreError{"no store", 0};
    if (error) core::debugLog("VerifyAccountAPI: the device secret could not be kept: " + error->message);
  }
  BaseAPI::successHandler(data);
}
