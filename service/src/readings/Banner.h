#pragma once
// The hub's promotional banner (a PNG drawn once at start-up) and the page it links to.

#include <string>

namespace service {

constexpr int kBannerWidth = 720;
constexpr int kBannerHeight = 160;

// PNG bytes of the banner; empty if Cairo could not draw it.
std::string renderBannerPng();

// The promotion page, UTF-8 HTML.
std::string promoPageHtml();

}  // namespace service
