#pragma once
// SHA-256 (FIPS 180-4). The service stores access tokens only as their digest, and no Debian
// package it already links offers one.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace service {

class Sha256 {
 public:
  using Digest = std::array<std::uint8_t, 32>;

  Sha256();
  void update(const void* data, std::size_t size);
  void update(std::string_view text) { update(text.data(), text.size()); }
  Digest finish();

  static Digest of(std::string_view text);

 private:
  void compress(const std::uint8_t* block);

  std::array<std::uint32_t, 8> state_;
  std::array<std::uint8_t, 64> buffer_{};
  std::size_t buffered_ = 0;
  std::uint64_t totalBytes_ = 0;
};

std::string toHex(const std::uint8_t* data, std::size_t size);
template <std::size_t N>
std::string toHex(const std::array<std::uint8_t, N>& bytes) {
  return toHex(bytes.data(), bytes.size());
}

}  // namespace service
