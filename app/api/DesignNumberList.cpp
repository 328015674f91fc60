/*
 * Turns the answer's "n2" into one text per element, in the same order; an element without a text
 * becomes "", so positions are kept.
 */
#include "api/DesignNumberList.h"

#include "api/AnswerReading.h"

namespace designnumber {

std::optional<std::vector<std::string>> readList(const nlohmann::json& data) {
  const nlohmann::json* n2 = answer::field(data, "n2");
  if (n2 == nullptr || n2->is_null()) return std::nullopt;
  std::vector<std::string> numbers;
  for (const nlohmann::json& element : n2->get_ref<const nlohmann::json::array_t&>())
    numbers.push_back(answer::asText(&element).value_or(""));
  return numbers;
}

}  // namespace designnumber
