#include "util/secure_random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <stdexcept>

namespace tolvara {
namespace {

TEST(SecureRandom, FillsEveryByteItIsAskedFor) {
  for (const std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{16},
                                  std::size_t{257}, std::size_t{1} << 20}) {
    const std::vector<std::uint8_t> bytes = secureRandomBytes(count);
    ASSERT_EQ(bytes.size(), count);
    if (count < 256) continue;
    // A draw that stopped short would leave its end as the vector made it: zeros. Of the last
    // 256 bytes about one is zero by chance.
    EXPECT_LT(std::count(bytes.end() - 256, bytes.end(), 0), 16) << count << " bytes";
  }
  EXPECT_NE(secureRandomBytes(32), secureRandomBytes(32));
}

TEST(SecureRandom, BelowStaysUnderItsBoundAndReachesEveryValue) {
  EXPECT_EQ(secureRandomBelow(1), 0u);
  std::set<std::uint64_t> seen;
  for (int i = 0; i < 300; ++i) {
    const std::uint64_t value = secureRandomBelow(3);
    ASSERT_LT(value, 3u);
    seen.insert(value);
  }
  EXPECT_EQ(seen.size(), 3u);
  EXPECT_THROW((void)secureRandomBelow(0), std::invalid_argument);
}

}  // namespace
}  // namespace tolvara
