/*
 * Asks for the banner and keeps its picture and link addresses, with BaseAPI sending and
 * notifying.
 */
#include "api/BannerAPI.h"

#include "api/AnswerReading.h"
#include "api/RequestBody.h"

#include <algorithm>

BannerAPI::BannerAPI() : BaseAPI("api/banner", {{"token", body::token()}}) {
  readFailureIsDataError = true;
}

void BannerAPI::successHandler(const nlohmann::json& data) {
  const nlohmann::json* image = answer::field(data, "image_url");
  const nlohmann::json* link = answer::field(data, "link_url");
  // Only a link present as "" fails the answer; a missing or null one passes and leaves link_url
  // empty.
  const bool linkEmpty = link != nullptr && link->is_string() && link->get_ref<const std::string&>().empty();
  if (image == nullptr || image->is_null() || linkEmpty) {
    errorHandler(kErrorInData, 500);
    return;
  }
  // Both texts are read before either member changes, since asText may throw.
  std::string imageUrl = answer::asText(image).value_or("");
  std::replace(imageUrl.begin(), imageUrl.end(), '\\', '/');
  std::string linkUrl = answer::asText(link).value_or("");
  image_url = std::move(imageUrl);
  link_url = std::move(linkUrl);
  BaseAPI::successHandler(data);
}
