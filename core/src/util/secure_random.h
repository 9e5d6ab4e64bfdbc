// The process's cryptographically secure random source (the kernel's).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tolvara {

std::vector<std::uint8_t> secureRandomBytes(std::size_t count);

// Uniform in [0, bound) without modulo bias; bound must be positive.
std::uint64_t secureRandomBelow(std::uint64_t bound);

}  // namespace tolvara
