#pragma once
// Bytes from the operating system's random source, for access tokens.

#include <cstddef>
#include <string>

namespace service {

// Fills `size` bytes; throws std::runtime_error if the kernel source fails.
void secureRandomBytes(void* out, std::size_t size);

// 128 random bits as 32 lower-case hex digits.
std::string newTokenText();

}  // namespace service
