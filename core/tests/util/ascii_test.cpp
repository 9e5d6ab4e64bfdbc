#include <gtest/gtest.h>

#include "util/ascii.h"

namespace tolvara {
namespace {

TEST(Ascii, MapsOnlyAsciiLettersAndLeavesUtf8Alone) {
  EXPECT_EQ(asciiLower("Content-Type: ÄÖ @[`{"), "content-type: ÄÖ @[`{");
  EXPECT_EQ(asciiUpper("get ä @[`{"), "GET ä @[`{");
  EXPECT_EQ(asciiLower(std::string("\xC3\x84", 2)), std::string("\xC3\x84", 2));
}

TEST(Ascii, ComparesIgnoringOnlyAsciiCase) {
  EXPECT_TRUE(equalsIgnoreAsciiCase("Idempotency-Key", "idempotency-KEY"));
  EXPECT_TRUE(equalsIgnoreAsciiCase("", ""));
  EXPECT_FALSE(equalsIgnoreAsciiCase("ab", "abc"));
  EXPECT_FALSE(equalsIgnoreAsciiCase("@", "`"));  // differ by 0x20 but are not letters
  EXPECT_FALSE(equalsIgnoreAsciiCase("Ä", "ä"));
}

TEST(Ascii, ReadsHexDigitsOfEitherCaseAndNothingElse) {
  EXPECT_EQ(asciiHexValue('0'), 0);
  EXPECT_EQ(asciiHexValue('9'), 9);
  EXPECT_EQ(asciiHexValue('a'), 10);
  EXPECT_EQ(asciiHexValue('F'), 15);
  for (const char c : {'g', 'G', '/', ':', '@', '`', ' ', '\xC3'}) EXPECT_EQ(asciiHexValue(c), -1);
}

}  // namespace
}  // namespace tolvara
