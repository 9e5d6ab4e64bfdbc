#include "util/percent_encoding.h"

#include <gtest/gtest.h>

#include <clocale>
#include <functional>
#include <string>

namespace tolvara {
namespace {

TEST(PercentEncoding, EachVariantKeepsItsSet) {
  struct Case {
    const char* variant;
    std::function<std::string(std::string_view)> encode;
    std::string text;
    std::string encoded;
  };
  const Case cases[] = {
      {"percentEncode", percentEncode, " &=/é", "%20%26%3D%2F%C3%A9"},
      {"percentEncode", percentEncode, "AZaz09-._~", "AZaz09-._~"},
      {"percentEncode", percentEncode, "+*!'()", "%2B%2A%21%27%28%29"},
      {"percentEncode", percentEncode, "a b/\xC3\xBC~", "a%20b%2F%C3%BC~"},
      {"percentEncodeComponent", percentEncodeComponent, "a b/!*'()~", "a%20b%2F!*'()~"},
      {"percentEncodeComponent", percentEncodeComponent, "photo 1.jpg", "photo%201.jpg"},
      {"percentEncodeComponent", percentEncodeComponent, "é+", "%C3%A9%2B"},
      {"formEncode", formEncode, "a b+c", "a+b%2Bc"},
      {"formEncode", formEncode, "x/é!", "x%2F%C3%A9%21"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.encode(c.text), c.encoded) << c.variant << " " << c.text;
}

// Which bytes stay is an ASCII rule: a locale that calls a Latin-1 letter alphanumeric must not
// let that byte through unencoded.
TEST(PercentEncoding, EveryByteAboveAsciiIsEncodedWhateverTheLocale) {
  const std::string before = std::setlocale(LC_CTYPE, nullptr);
  for (const char* name : {"de_DE.ISO-8859-1", "en_US.ISO-8859-1", "C.UTF-8"}) {
    if (!std::setlocale(LC_CTYPE, name)) continue;
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
      const std::string one(1, static_cast<char>(byte));
      EXPECT_EQ(percentEncodeComponent(one).size(), 3u) << name << " " << byte;
      EXPECT_EQ(percentEncode(one).size(), 3u) << name << " " << byte;
    }
  }
  std::setlocale(LC_CTYPE, before.c_str());
}

TEST(PercentDecoding, LenientKeepsBadEscapesStrictRefusesThem) {
  struct Case {
    std::string text;
    std::string lenient;
    std::optional<std::string> strict;
  };
  const Case cases[] = {
      {"file%20name", "file name", "file name"},
      {"%c3%A9", "\xC3\xA9", "\xC3\xA9"},
      {"a+b", "a+b", "a+b"},
      {"bad%zzescape", "bad%zzescape", std::nullopt},
      {"%4", "%4", std::nullopt},
      {"a%zz%41", "a%zzA", std::nullopt},
      {"ends%", "ends%", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(percentDecode(c.text, false), c.lenient) << c.text;
    EXPECT_EQ(percentDecodeStrict(c.text), c.strict) << c.text;
  }
  EXPECT_EQ(percentDecode("a+b%2B", true), "a b+");
}

}  // namespace
}  // namespace tolvara
