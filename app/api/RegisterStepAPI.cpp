/*
 * Sends one registration request and carries its answer into the stored profile. The display texts
 * wait in the object until successHandler has a usable memberid; the base's success handling comes
 * last, after the save.
 */
#include "api/RegisterStepAPI.h"

#include "api/AnswerReading.h"
#include "api/RequestBody.h"
#include "manager/DataManager.h"

#include <utility>

namespace {

// The token is the one held when the request is built; a later change does not reach this body.
nlohmann::json prepareBody(const std::string& name, const std::string& dateTimeOfBirth,
                           const RegisterStepAPI::Device& device) {
  return {{"token", body::token()},
          {"name", name},
          {"DOB", dateTimeOfBirth},
          {"udid", device.udid},
          {"brand", device.brand}};
}

}  // namespace

// The base is built before the members, so the body has read the name before it is moved away.
RegisterStepAPI::RegisterStepAPI(std::string name, std::string dateTimeOfBirth, std::string displayDate,
                                 std::string displayTime, const Device& device)
    : BaseAPI("api/RegisterStep1", prepareBody(name, dateTimeOfBirth, device)),
      name_(std::move(name)),
      displayDate_(std::move(displayDate)),
      displayTime_(std::move(displayTime)) {}

void RegisterStepAPI::successHandler(const nlohmann::json& data) {
  const nlohmann::json* memberid = answer::field(data, "memberid");
  if (!answer::isTrueLike(memberid)) {
    errorHandler("No memberid.", 500);
    return;
  }
  // Failures of the reading propagate to the base, which reports them with their own number.
  std::optional<std::string> id = answer::asText(memberid);
  // Read before the profile is touched, so a failed reading leaves it as it was.
  std::optional<std::string> zodiac = answer::asText(answer::field(data, "zodiac"));

  CMemberData& profile = DataManager::core().MemberData;
  profile.memberid = std::move(id);
  profile.zodiaca = std::move(zodiac);
  profile.dateofbirth = displayDate_;
  profile.timeofbirth = displayTime_;
  profile.name = name_;
  if (std::optional<platform::StoreError> error = profile.save()) {
    errorHandler(error->message, error->code);
    return;
  }
  BaseAPI::successHandler(data);
}
