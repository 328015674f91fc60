/*
 * Sends one number and keeps the answer's "message" as the verdict text; BaseAPI sends and
 * notifies.
 */
#include "api/BRC_CheckNumGradeAPI.h"

#include "api/AnswerReading.h"
#include "api/RequestBody.h"

BRC_CheckNumGradeAPI::BRC_CheckNumGradeAPI(const std::string& number)
    : BaseAPI("api/CheckNumberGrade", {{"token", body::token()}, {"number", number}}) {
  readFailureIsDataError = true;
}

void BRC_CheckNumGradeAPI::successHandler(const nlohmann::json& data) {
  std::optional<std::string> message = answer::asText(answer::field(data, "message"));
  // Missing, null and "" all fail here; a number would pass as its text, 7 as "7".
  if (!message || message->empty()) {
    errorHandler(kErrorInData, 500);
    return;
  }
  perdicttext = std::move(*message);
  BaseAPI::successHandler(data);
}
