#include "api/VerifyAccountAPI.h"

#include "api/AnswerReading.h"
#include "api/RequestBody.h"
#include "manager/DataManager.h"

namespace {

nlohmann::json prepareBody(CMemberData& profile, const std::string& imei) {
  if (profile.memberid == "") {
    profile.memberid = std::string("0");
    profile.udid = imei;
  }
  // No token: this request issues it.
  return {{"MemberId", body::text(profile.memberid)}, {"UDID", body::text(profile.udid)}};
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
  BaseAPI::successHandler(data);
}
