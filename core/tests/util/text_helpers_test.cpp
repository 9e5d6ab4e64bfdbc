#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "util/utf8.h"
#include "util/uuid.h"
#include "util/whitespace.h"

namespace tolvara {
namespace {

TEST(Whitespace, TrimsTheCoreSetAndNothingElse) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"  a b \t\n", "a b"},
      {"\u00A0\u3000x\uFEFF\u205F", "x"},
      {"\u2000\u200Ax\u2028\u2029\u202F", "x"},
      {"\u200Bx\u200B", "\u200Bx\u200B"},  // zero width space is not white space here
      {"\u0085\u1680", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(trimSpace(c.in), c.out) << c.in;
  EXPECT_EQ(trimSpaceStart(" x "), "x ");
  EXPECT_EQ(trimSpaceEnd(" x "), " x");
  EXPECT_TRUE(isBlank(" \u3000 "));
  EXPECT_FALSE(isBlank(" . "));
}

TEST(Utf16, CountsSurrogatePairsAsTwoUnits) {
  EXPECT_EQ(utf16Length("a\u00e9\U0001F600"), 4u);
  EXPECT_EQ(codePointCount("a\u00e9\U0001F600"), 3u);
  EXPECT_EQ(toUtf8(toUtf16("h\u00e9llo \U0001F44D\U0001F3FD")), "h\u00e9llo \U0001F44D\U0001F3FD");
  // Malformed input never crashes and becomes the replacement character.
  EXPECT_EQ(toUtf8(toUtf16(std::string("a\xff" "b"))), "a\uFFFDb");
}

TEST(Utf16, EveryByteSequenceBecomesTheUnitsItSpells) {
  struct Case {
    std::string utf8;
    std::u16string units;
    const char* what;
  };
  const Case cases[] = {
      {"plain ASCII", u"plain ASCII", "ASCII, a unit a byte"},
      {"", u"", "nothing"},
      {"\xC3\xA9\xE6\xBC\xA2\xF0\x9F\x98\x80!", u"\u00E9\u6F22\U0001F600!",
       "two, three and four bytes"},
      {"a\xF0\x9F\x98", u"a\uFFFD\uFFFD\uFFFD", "a four-byte character cut short at the end"},
      {"\xE6\xBCx", u"\uFFFD\uFFFDx", "a three-byte character broken by a letter"},
      {"\xC0\xAF", u"\uFFFD\uFFFD", "an overlong slash"},
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD", "a surrogate spelled in UTF-8"},
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD", "past the last code point"},
      {"\x80\x80z", u"\uFFFD\uFFFDz", "stray continuation bytes"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(toUtf16(c.utf8), c.units) << c.what;
    EXPECT_EQ(utf16Length(c.utf8), c.units.size()) << c.what;
  }
}

TEST(Uuid, VersionsAndVariantAreSet) {
  const std::regex v4("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  const std::regex v7("[0-9a-f]{8}-[0-9a-f]{4}-7[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    const auto id = uuidV4();
    EXPECT_TRUE(std::regex_match(id, v4)) << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 50u);
  const Timestamp early{std::chrono::milliseconds{1'700'000'000'000}};
  const auto a = uuidV7(early);
  const auto b = uuidV7(early + std::chrono::milliseconds{1});
  EXPECT_TRUE(std::regex_match(a, v7)) << a;
  EXPECT_EQ(a.substr(0, 13), "018bcfe5-6800");
  EXPECT_LT(a, b);  // time-ordered
}

}  // namespace
}  // namespace tolvara
