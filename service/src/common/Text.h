#pragma once
// Small text and hashing helpers shared by the readings.

#include <cstdint>
#include <string>
#include <string_view>

namespace service {

void replaceAll(std::string& text, std::string_view from, std::string_view to);

// SplitMix64 step: a fixed, platform-independent mix, so seeded choices stay the same across
// builds and machines (std::hash gives no such promise).
constexpr std::uint64_t mix64(std::uint64_t x) {
  x += 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

constexpr std::uint64_t mixIn(std::uint64_t seed, std::uint64_t value) {
  return mix64(seed ^ mix64(value));
}

}  // namespace service
