/*
 * Draws random bytes from the kernel and turns sixteen of them into the text of a new token.
 */
#include "common/SecureRandom.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <stdexcept>

#include "common/Sha256.h"

namespace service {

void secureRandomBytes(void* out, std::size_t size) {
  auto* p = static_cast<std::uint8_t*>(out);
  while (size > 0) {
    const ssize_t got = getrandom(p, size, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("getrandom failed");
    }
    // A call may deliver fewer bytes than asked, so the loop advances by what arrived until
    // nothing is left.
    p += got;
    size -= static_cast<std::size_t>(got);
  }
}

std::string newTokenText() {
  std::array<std::uint8_t, 16> bytes{};
  secureRandomBytes(bytes.data(), bytes.size());
  return toHex(bytes);
}

}  // namespace service
