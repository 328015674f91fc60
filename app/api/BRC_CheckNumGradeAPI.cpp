#include "api/BRC_CheckNumGradeAPI.h"

#include "api/AnswerReading.h"
#include "api/RequestBody.h"

#include <exception>

BRC_CheckNumGradeAPI::BRC_CheckNumGradeAPI(const std::string& number)
    : BaseAPI("api/CheckNumberGrade", {{"token", body::token()}, {"number", number}}) {}

void BRC_CheckNumGradeAPI::successHandler(const nlohmann::json& data) {
  try {
    std::optional<std::string> message = answer::asText(answer::field(data, "message"));
    if (!message || message->empty()) {
      errorHandler("Error in data.", 500);
      return;
    }
    perdicttext = std::move(*message);
  } catch (const std::exception&) {
    errorHandler("Error in data.", 500);
    return;
  }
  BaseAPI::successHandler(data);
}
