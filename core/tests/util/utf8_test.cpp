#include "util/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace tolvara {
namespace {

// One decoder, one rule for bad input: each malformed byte is one U+FFFD.
TEST(Utf8, DecodesWellFormedAndReplacesEachMalformedByte) {
  struct Case {
    const char* name;
    std::string bytes;
    std::u32string codePoints;
    bool valid;
  };
  const Case cases[] = {
      {"ascii", "ab", U"ab", true},
      {"two to four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", U"\u00E9\u20AC\U0001F600",
       true},
      {"a real U+FFFD", "\xEF\xBF\xBD", U"\uFFFD", true},
      {"stray continuation", "a\x80z", U"a\uFFFDz", false},
      {"invalid lead", "\xFF", U"\uFFFD", false},
      {"cut short", "\xE2\x82", U"\uFFFD\uFFFD", false},
      {"bad continuation", "\xE2(x", U"\uFFFD(x", false},
      {"overlong slash", "\xC0\xAF", U"\uFFFD\uFFFD", false},
      {"overlong three bytes", "\xE0\x80\x80", U"\uFFFD\uFFFD\uFFFD", false},
      {"encoded surrogate", "\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD", false},
      {"above U+10FFFF", "\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD", false},
      {"empty", "", U"", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(toUtf32(c.bytes), c.codePoints) << c.name;
    EXPECT_EQ(isValidUtf8(c.bytes), c.valid) << c.name;
    std::string reencoded;
    for (const char32_t cp : c.codePoints) appendUtf8(reencoded, cp);
    EXPECT_EQ(sanitizeUtf8(c.bytes), reencoded) << c.name;
    EXPECT_EQ(codePointCount(c.bytes), c.codePoints.size()) << c.name;
  }
}

TEST(Utf8, DecodesBackwardsToTheStartOfACodePoint) {
  const std::string text = "a\xC3\xA9\xF0\x9F\x98\x80";
  size_t pos = text.size();
  EXPECT_EQ(decodeUtf8Before(text, pos), U'\U0001F600');
  EXPECT_EQ(pos, 3u);
  EXPECT_EQ(decodeUtf8Before(text, pos), U'\u00E9');
  EXPECT_EQ(pos, 1u);
  EXPECT_EQ(decodeUtf8Before(text, pos), U'a');
  EXPECT_EQ(pos, 0u);
  // Never steps below the floor, even inside a sequence.
  pos = 3;
  EXPECT_EQ(decodeUtf8Before(text, pos, 2), kReplacementChar);
  EXPECT_EQ(pos, 2u);
}

TEST(Utf16, PairsSurrogatesAndReplacesLoneOnes) {
  const std::u16string text = u"a\U0001F600";
  EXPECT_EQ(toUtf32(std::u16string_view(text)), U"a\U0001F600");
  const std::u16string lone = {u'x', char16_t(0xD800), u'y', char16_t(0xDC00)};
  EXPECT_EQ(toUtf32(std::u16string_view(lone)), U"x\uFFFDy\uFFFD");
  EXPECT_EQ(toUtf8(lone), "x\xEF\xBF\xBDy\xEF\xBF\xBD");
}

}  // namespace
}  // namespace tolvara
