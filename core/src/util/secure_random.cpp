#include "util/secure_random.h"

#include <openssl/rand.h>

#include <limits>
#include <stdexcept>

namespace tolvara {

std::vector<std::uint8_t> secureRandomBytes(std::size_t count) {
  std::vector<std::uint8_t> bytes(count);
  if (count > 0 && RAND_bytes(bytes.data(), static_cast<int>(count)) != 1) {
    throw std::runtime_error("The secure random source failed.");
  }
  return bytes;
}

std::uint64_t secureRandomBelow(std::uint64_t bound) {
  if (bound == 0) throw std::invalid_argument("secureRandomBelow needs a positive bound");
  // Reject the top sliver of the range that would favour small values.
  const std::uint64_t limit = std::numeric_limits<std::uint64_t>::max() -
                              (std::numeric_limits<std::uint64_t>::max() % bound);
  for (;;) {
    std::uint64_t value = 0;
    if (RAND_bytes(reinterpret_cast<unsigned char*>(&value), sizeof value) != 1) {
      throw std::runtime_error("The secure random source failed.");
    }
    if (value < limit) return value % bound;
  }
}

}  // namespace tolvara
