/*
 * Turns the answer's "texts" array into the clip list DataManager holds, leaving sending and
 * notification to BaseAPI.
 */
#include "api/AvailableClipListAPI.h"

#include "api/AnswerReading.h"
#include "api/RequestBody.h"
#include "manager/DataManager.h"

#include <vector>

AvailableClipListAPI::AvailableClipListAPI(int fid)
    : BaseAPI("api/AvailableClipList2", {{"token", body::token()}, {"fid", fid}}) {}

void AvailableClipListAPI::successHandler(const nlohmann::json& data) {
  const nlohmann::json* texts = answer::field(data, "texts");
  if (texts == nullptr || !texts->is_array()) {
    errorHandler("No Clip.", 500);
    return;
  }
  // Filled apart from the shared list: asText throws on an id or name that is an array or object,
  // and AvailableClips must then keep its old content.
  std::vector<CAvailableClip> clips;
  clips.reserve(texts->size());
  for (const nlohmann::json& element : *texts) {
    clips.emplace_back(answer::asText(answer::field(element, "id")).value_or(""),
                       answer::asText(answer::field(element, "name")).value_or(""));
  }
  DataManager::core().AvailableClips = std::move(clips);
  BaseAPI::successHandler(data);
}
