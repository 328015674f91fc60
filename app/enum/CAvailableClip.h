#pragma once
// One entry of the day's clip list of the daily horoscope.

#include <string>
#include <utility>

class CAvailableClip {
 public:
  CAvailableClip() = default;
  CAvailableClip(std::string clipId, std::string clipName)
      : id(std::move(clipId)), name(std::move(clipName)) {}

  std::string id;
  std::string name;

  bool operator==(const CAvailableClip&) const = default;
};
