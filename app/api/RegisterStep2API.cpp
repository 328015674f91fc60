/*
 * Sends the place of birth and saves the zodiac from the answer in the member's profile. The
 * request completes only once the profile is saved; a store error becomes its own error, with the
 * store's message and number.
 */
#include "api/RegisterStep2API.h"

#include "api/AnswerReading.h"
#include "api/RequestBody.h"
#include "manager/DataManager.h"

RegisterStep2API::RegisterStep2API(const std::string& placeOfBirth)
    : BaseAPI("api/RegisterStep2", {{"token", body::token()}, {"POB", placeOfBirth}}) {}

void RegisterStep2API::successHandler(const nlohmann::json& data) {
  std::optional<std::string> zodiac = answer::asText(answer::field(data, "zodiac"));
  CMemberData& profile = DataManager::core().MemberData;
  profile.zodiacb = std::move(zodiac);
  if (std::optional<platform::StoreError> error = profile.save()) {
    errorHandler(error->message, error->code);
    return;
  }
  BaseAPI::successHandler(data);
}
