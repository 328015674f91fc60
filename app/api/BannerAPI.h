#pragma once
// "api/banner": the hub's advertising banner. Both results are addresses without a scheme.

#include "api/BaseAPI.h"

#include <string>

class BannerAPI : public BaseAPI {
 public:
  BannerAPI();

  // The picture's address, backslashes turned into "/".
  std::string image_url;
  // Where a tap on the banner leads, as the service gave it.
  std::string link_url;

 protected:
  void successHandler(const nlohmann::json& data) override;
};
