#include "api/ML_PredictTextAPI.h"

#include "api/AnswerReading.h"
#include "api/RequestBody.h"
#include "core/Log.h"
#include "manager/DataManager.h"

namespace {

nlohmann::json prepareBody() {
  const DataManager& core = DataManager::core();
  std::int64_t clipId = 0;
  const int index = core.CurrentAvailableClipIndex;
  if (index >= 0 && static_cast<std::size_t>(index) < core.AvailableClips.size()) {
    clipId = answer::toInteger(core.AvailableClips[static_cast<std::size_t>(index)].id);
  } else {
    core::debugLog("ML_PredictTextAPI: no clip at index " + std::to_string(index) + "; asking for clip 0");
  }
  return {
      {"token", body::token()}, {"fid", core.fid}, {"clipId", clipId}, {"seq", core.CurrentZodiacIndex + 1}};
}

}  // namespace

ML_PredictTextAPI::ML_PredictTextAPI() : BaseAPI("api/ClipText2", prepareBody()) {
  readFailureIsDataError = true;
}

void ML_PredictTextAPI::successHandler(const nlohmann::json& data) {
  std::optional<std::string> text = answer::asText(answer::field(data, "text"));
  perdicttext = (text && !text->empty()) ? std::move(*text) : std::string(kNoPrediction);
  BaseAPI::successHandler(data);
}
