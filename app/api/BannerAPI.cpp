#include "api/BannerAPI.h"

#include "api/AnswerReading.h"
#include "api/RequestBody.h"

#include <algorithm>
#include <exception>

BannerAPI::BannerAPI() : BaseAPI("api/banner", {{"token", body::token()}}) {}

void BannerAPI::successHandler(const nlohmann::json& data) {
  try {
    const nlohmann::json* image = answer::field(data, "image_url");
    const nlohmann::json* link = answer::field(data, "link_url");
    const bool linkEmpty =
        link != nullptr && link->is_string() && link->get_ref<const std::string&>().empty();
    if (image == nullptr || image->is_null() || linkEmpty) {
      errorHandler("Error in data.", 500);
      return;
    }
    std::string imageUrl = answer::asText(image).value_or("");
    std::replace(imageUrl.begin(), imageUrl.end(), '\\', '/');
    std::string linkUrl = answer::asText(link).value_or("");
    image_url = std::move(imageUrl);
    link_url = std::move(linkUrl);
  } catch (const std::exception&) {
    errorHandler("Error in data.", 500);
    return;
  }
  BaseAPI::successHandler(data);
}
