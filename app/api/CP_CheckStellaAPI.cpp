/*
 * Sends two birth dates and stores the two signs of the answer. An answer without a usable first
 * sign ends in the data error; otherwise both signs are set before the base version decides
 * completion.
 */
#include "api/CP_CheckStellaAPI.h"

#include "api/AnswerReading.h"
#include "api/RequestBody.h"

CP_CheckStellaAPI::CP_CheckStellaAPI(const std::string& dateOfBirth1, const std::string& dateOfBirth2)
    : BaseAPI("api/CheckStella", {{"token", body::token()}, {"DOB1", dateOfBirth1}, {"DOB2", dateOfBirth2}}) {
  readFailureIsDataError = true;
}

void CP_CheckStellaAPI::successHandler(const nlohmann::json& data) {
  const nlohmann::json* first = answer::field(data, "stella1");
  const nlohmann::json* second = answer::field(data, "stella2");
  // Only a second sign that is present as an empty string is refused; one left out passes and is
  // stored as "".
  const bool secondEmpty =
      second != nullptr && second->is_string() && second->get_ref<const std::string&>().empty();
  if (first == nullptr || first->is_null() || secondEmpty) {
    errorHandler(kErrorInData, 500);
    return;
  }
  std::string s1 = answer::asText(first).value_or("");
  std::string s2 = answer::asText(second).value_or("");
  stella1 = std::move(s1);
  stella2 = std::move(s2);
  BaseAPI::successHandler(data);
}
