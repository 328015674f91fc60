#include "api/BRC_DesignNumber1API.h"

#include "api/DesignNumberList.h"
#include "api/RequestBody.h"

#include <exception>

BRC_DesignNumber1API::BRC_DesignNumber1API(int love, int work, int money, int scholar, int health, int luck,
                                           int travel)
    : BaseAPI("api/DesignNumber1", {{"token", body::token()},
                                    {"love", love},
                                    {"work", work},
                                    {"money", money},
                                    {"scholar", scholar},
                                    {"health", health},
                                    {"luck", luck},
                                    {"travel", travel}}) {}

void BRC_DesignNumber1API::successHandler(const nlohmann::json& data) {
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
