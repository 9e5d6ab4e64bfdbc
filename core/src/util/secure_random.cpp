#include "util/secure_random.h"

#include <sys/random.h>

#include <cerrno>
#include <limits>
#include <stdexcept>

namespace tolvara {

namespace {

// Straight from the kernel's generator: the first identifier made at start-up would otherwise
// bring up OpenSSL's whole library (its configuration, providers and generator), a couple of
// megabytes that stay resident in a program that may publish nothing in the session.
void fill(void* buffer, std::size_t count) {
  auto* at = static_cast<unsigned char*>(buffer);
  while (count > 0) {
    const ssize_t got = getrandom(at, count, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("The secure random source failed.");
    }
    at += got;
    count -= static_cast<std::size_t>(got);
  }
}

}  // namespace

std::vector<std::uint8_t> secureRandomBytes(std::size_t count) {
  std::vector<std::uint8_t> bytes(count);
  fill(bytes.data(), count);
  return bytes;
}

std::uint64_t secureRandomBelow(std::uint64_t bound) {
  if (bound == 0) throw std::invalid_argument("secureRandomBelow needs a positive bound");
  // Reject the top sliver of the range that would favour small values.
  const std::uint64_t limit = std::numeric_limits<std::uint64_t>::max() -
                              (std::numeric_limits<std::uint64_t>::max() % bound);
  for (;;) {
    std::uint64_t value = 0;
    fill(&value, sizeof value);
    if (value < limit) return value % bound;
  }
}

}  // namespace tolvara
