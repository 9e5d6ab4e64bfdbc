#include <gtest/gtest.h>

#include "util/base64.h"

namespace tolvara {
namespace {

TEST(Base64Url, DecodesWithOrWithoutPaddingAndRefusesOtherText) {
  EXPECT_EQ(base64UrlDecode("aGk"), "hi");
  EXPECT_EQ(base64UrlDecode("aGk="), "hi");
  EXPECT_EQ(base64UrlDecode("-_8"), std::string("\xfb\xff"));
  EXPECT_FALSE(base64UrlDecode("a"));
  EXPECT_FALSE(base64UrlDecode("a+b/"));
  EXPECT_FALSE(base64UrlDecode("a=b="));
  EXPECT_EQ(base64Encode("\xfb\xff"), "+/8=");
}

}  // namespace
}  // namespace tolvara
