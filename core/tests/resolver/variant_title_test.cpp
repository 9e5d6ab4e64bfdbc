#include "resolver/variant_title.h"

#include <gtest/gtest.h>

namespace tolvara {
namespace {

TEST(VariantTitleTest, CutsBetweenGraphemeClusters) {
  struct Case {
    const char* text;
    std::ptrdiff_t limit;
    const char* expected;
  };
  const Case cases[] = {
      {"Hello", 10, "Hello"}, {"Hello", 5, "Hello"}, {"Hello", 3, "Hel"},
      {"Hello", 0, ""},       {"Hello", -2, ""},     {"a🇩🇪b", 2, "a"},  // a flag is four units
      {"a🇩🇪b", 5, "a🇩🇪"},     {"e\xCC\x81x", 1, ""},                    // e + combining accent
      {"😀x", 1, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cutToUtf16Units(c.text, c.limit), c.expected) << c.text << " " << c.limit;
  }
}

TEST(VariantTitleTest, FirstSentenceFollowsEveryLineAskedFor) {
  struct Case {
    const char* line;
    const char* sentence;
  };
  const Case cases[] = {
      {"One sentence only", "One sentence only"},
      {"First things first. Then the rest follows.", "First things first."},
      {"  Spaced out.   And more.", "Spaced out."},
  };
  // Asked in turn and again, as threads asking for several posts do: each line gets its own.
  for (int round = 0; round < 2; ++round) {
    for (const Case& c : cases) EXPECT_EQ(firstSentence(c.line), c.sentence) << c.line;
    for (const Case& c : cases) {
      EXPECT_EQ(firstSentence(c.line), c.sentence) << c.line;
      EXPECT_EQ(firstSentence(c.line), c.sentence) << c.line << " (asked twice)";
    }
  }
}

TEST(VariantTitleTest, NumberedTitlesStayWithinTheTitleLimit) {
  TextRules rules;
  EXPECT_EQ(numberedTitle("Trip", 0, 3, rules), "Trip (1/3)");
  rules.maxTitleLength = 10;
  EXPECT_EQ(numberedTitle("Trip", 1, 3, rules), "Trip (2/3)");
  EXPECT_EQ(numberedTitle("Trips", 1, 3, rules), "Tri… (2/3)");
  rules.maxTitleLength = 11;
  EXPECT_EQ(numberedTitle("Big trip", 9, 12, rules), "Bi… (10/12)");
  EXPECT_EQ(numberedTitle("A big trip", 9, 12, rules), "A… (10/12)");  // trailing space trimmed
  rules.maxTitleLength = 4;
  EXPECT_EQ(numberedTitle("Trip", 0, 2, rules), "… (1/2)");
}

}  // namespace
}  // namespace tolvara
