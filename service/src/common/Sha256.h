/*
 * Offers an incremental hasher, a one-call form and hex conversion. An object serves one message:
 * update as often as needed, then finish once, after which the context takes no more data.
 */
#pragma once
// SHA-256 from OpenSSL's libcrypto. The service stores access tokens only as their digest.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// Declaring OpenSSL's context struct here spares includers the OpenSSL headers.
struct evp_md_ctx_st;

namespace service {

class Sha256 {
 public:
  using Digest = std::array<std::uint8_t, 32>;

  Sha256();
  ~Sha256();
  // The object owns a raw context pointer, so a copy would free it twice.
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void update(const void* data, std::size_t size);
  void update(std::string_view text) { update(text.data(), text.size()); }
  Digest finish();

  static Digest of(std::string_view text);

 private:
  evp_md_ctx_st* ctx_;
};

std::string toHex(const std::uint8_t* data, std::size_t size);
template <std::size_t N>
std::string toHex(const std::array<std::uint8_t, N>& bytes) {
  return toHex(bytes.data(), bytes.size());
}

}  // namespace service
