/*
 * Sends two signs and takes over three texts, each of which may be missing without making the
 * request fail.
 */
#include "api/CP_MatchStellaAPI.h"

#include "api/AnswerReading.h"
#include "api/RequestBody.h"

CP_MatchStellaAPI::CP_MatchStellaAPI(const std::string& stella1, const std::string& stella2)
    : BaseAPI("api/MatchStella", {{"token", body::token()}, {"stella1", stella1}, {"stella2", stella2}}) {
  readFailureIsDataError = true;
}

void CP_MatchStellaAPI::successHandler(const nlohmann::json& data) {
  std::optional<std::string> t1 = answer::asText(answer::field(data, "text1"));
  std::optional<std::string> t2 = answer::asText(answer::field(data, "text2"));
  std::optional<std::string> t3 = answer::asText(answer::field(data, "text3"));
  // Assigned only after all three were read, so an exception from the third leaves the members as
  // they were.
  text1 = std::move(t1);
  text2 = std::move(t2);
  text3 = std::move(t3);
  BaseAPI::successHandler(data);
}
