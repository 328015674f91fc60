#include "api/DesignNumberAPI.h"

#include "api/AnswerReading.h"

namespace {

// The numbers of "n2" as texts; nullopt when "n2" is missing or null. Throws when "n2" is no array or an
// element is an array or object.
std::optional<std::vector<std::string>> readList(const nlohmann::json& data) {
  const nlohmann::json* n2 = answer::field(data, "n2");
  if (n2 == nullptr || n2->is_null()) return std::nullopt;
  std::vector<std::string> numbers;
  for (const nlohmann::json& element : n2->get_ref<const nlohmann::json::array_t&>())
    numbers.push_back(answer::asText(&element).value_or(""));
  return numbers;
}

}  // namespace

void DesignNumberAPI::successHandler(const nlohmann::json& data) {
  std::optional<std::vector<std::string>> numbers = readList(data);
  if (!numbers) {
    errorHandler(kErrorInData, 500);
    return;
  }
  numList = std::move(numbers);
  BaseAPI::successHandler(data);
}
