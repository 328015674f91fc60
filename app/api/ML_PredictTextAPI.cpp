/*
 * Asks for one prediction text. A missing or empty text still completes, with kNoPrediction in its
 * place, so callers must compare with that constant to know whether there was a prediction, as
 * DailyReminder does.
 */
#include "api/ML_PredictTextAPI.h"

#include "api/AnswerReading.h"
#include "api/RequestBody.h"

ML_PredictTextAPI::ML_PredictTextAPI(int fid, const std::string& clipId, int seq)
    : BaseAPI("api/ClipText2",
              {{"token", body::token()}, {"fid", fid}, {"clipId", answer::toInteger(clipId)}, {"seq", seq}}) {
  readFailureIsDataError = true;
}

void ML_PredictTextAPI::successHandler(const nlohmann::json& data) {
  std::optional<std::string> text = answer::asText(answer::field(data, "text"));
  perdicttext = (text && !text->empty()) ? std::move(*text) : std::string(kNoPrediction);
  BaseAPI::successHandler(data);
}
