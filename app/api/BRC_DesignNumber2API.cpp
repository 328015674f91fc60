#include "api/BRC_DesignNumber2API.h"

#include "api/DesignNumberList.h"
#include "api/RequestBody.h"

#include <exception>

BRC_DesignNumber2API::BRC_DesignNumber2API(int category, int occupation)
    : BaseAPI("api/DesignNumber2",
              {{"token", body::token()}, {"category", category}, {"occupation", occupation}}) {}

void BRC_DesignNumber2API::successHandler(const nlohmann::json& data) {
  try {
    std::optional<std::vector<std::string>> numbers = designnumber::readList(data);
    if (!numbers) {
      errorHandler("Error in data.", 500);
      return;
    }
    numList = std::move(numbers);
  } catch (const std::exception&) {
    errorHandler("Error in data.", 500);
    return;
  }
  BaseAPI::successHandler(data);
}
