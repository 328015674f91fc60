#pragma once
// The failure of a request: what went wrong and a number (500 transfer and content failures, 200 a
// failure the service reports, or the number of the failure met while reading the answer).

#include "core/Event.h"

#include <string>
#include <utility>

class APIErrorEvent : public core::Event {
 public:
  static constexpr const char* ERROR = "error";

  explicit APIErrorEvent(std::string message, int errorCode = 0)
      : core::Event(ERROR, false), errorMessage(std::move(message)), code(errorCode) {}

  std::string errorMessage;
  int code = 0;
};
