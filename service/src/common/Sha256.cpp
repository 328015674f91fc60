/*
 * Computes SHA-256 through OpenSSL's EVP interface, either in pieces (construct, update, finish)
 * or in one call with of, and writes bytes as lower-case hex. Both routes take the algorithm from
 * sha256() and report an OpenSSL failure as std::runtime_error.
 */
#include "common/Sha256.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace service {

namespace {

// Fetched once: a digest given OpenSSL's built-in handle looks its implementation up again each time,
// which costs more than hashing a token.
const EVP_MD* sha256() {
  // A function-local static is initialised once even when several threads call; a failed fetch
  // stays null, and later calls keep taking the fallback.
  static EVP_MD* const fetched = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  return fetched ? fetched : EVP_sha256();
}

}  // namespace

Sha256::Sha256() : ctx_(EVP_MD_CTX_new()) {
  if (!ctx_ || EVP_DigestInit_ex(ctx_, sha256(), nullptr) != 1) {
    // The destructor does not run when a constructor throws, so the context is freed here; freeing
    // null does nothing.
    EVP_MD_CTX_free(ctx_);
    throw std::runtime_error("SHA-256 is not available");
  }
}

Sha256::~Sha256() {
  EVP_MD_CTX_free(ctx_);
}

void Sha256::update(const void* data, std::size_t size) {
  if (EVP_DigestUpdate(ctx_, data, size) != 1) throw std::runtime_error("SHA-256 failed");
}

Sha256::Digest Sha256::finish() {
  Digest out{};
  unsigned int size = 0;
  if (EVP_DigestFinal_ex(ctx_, out.data(), &size) != 1 || size != out.size())
    throw std::runtime_error("SHA-256 failed");
  return out;
}

Sha256::Digest Sha256::of(std::string_view text) {
  Digest out{};
  unsigned int size = 0;
  if (EVP_Digest(text.data(), text.size(), out.data(), &size, sha256(), nullptr) != 1 || size != out.size())
    throw std::runtime_error("SHA-256 failed");
  return out;
}

std::string toHex(const std::uint8_t* data, std::size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  for (std::size_t i = 0; i < size; ++i) {
    // High nibble first: 0xa3 becomes "a3".
    out.push_back(kDigits[data[i] >> 4]);
    out.push_back(kDigits[data[i] & 0x0f]);
  }
  return out;
}

}  // namespace service
