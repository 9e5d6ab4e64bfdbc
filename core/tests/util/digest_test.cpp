#include <gtest/gtest.h>

#include "util/digest.h"

namespace tolvara {
namespace {

// RFC 4231, test cases 1 and 2.
TEST(Digest, HmacSha256MatchesThePublishedVectors) {
  EXPECT_EQ(lowerHex(hmacSha256(std::string(20, '\x0b'), "Hi There")),
            "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7");
  EXPECT_EQ(lowerHex(hmacSha256("Jefe", "what do ya want for nothing?")),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
}

TEST(Digest, HexIsTwoLowerCaseDigitsPerByteIncludingZeroAndHighBytes) {
  EXPECT_EQ(lowerHex(std::string("\x00\x0f\xa0\xff", 4)), "000fa0ff");
  EXPECT_EQ(lowerHex(""), "");
  EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
}  // namespace tolvara
