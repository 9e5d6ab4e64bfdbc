#include "text/text_counter.h"

#include <gtest/gtest.h>

#include <string>

namespace tolvara {
namespace {

TextRules rulesFor(CountingRule rule, std::optional<int> maxLength = std::nullopt) {
  TextRules rules;
  rules.counting = rule;
  rules.maxLength = maxLength;
  return rules;
}

struct CountCase {
  const char* name;
  std::string text;
  size_t graphemes, utf16, utf8Bytes, weightedX, codePointsWithUrlWeight, codePoints;
};

class CountUnderEveryRule : public ::testing::TestWithParam<CountCase> {};

TEST_P(CountUnderEveryRule, MatchesTheNetworkCount) {
  const CountCase& c = GetParam();
  EXPECT_EQ(TextCounter::count(c.text, rulesFor(CountingRule::graphemes)), c.graphemes);
  EXPECT_EQ(TextCounter::count(c.text, rulesFor(CountingRule::utf16)), c.utf16);
  EXPECT_EQ(TextCounter::count(c.text, rulesFor(CountingRule::utf8Bytes)), c.utf8Bytes);
  EXPECT_EQ(TextCounter::count(c.text, rulesFor(CountingRule::weightedX)), c.weightedX);
  EXPECT_EQ(TextCounter::count(c.text, rulesFor(CountingRule::codePointsWithUrlWeight)),
            c.codePointsWithUrlWeight);
  EXPECT_EQ(TextCounter::count(c.text, rulesFor(CountingRule::codePoints)), c.codePoints);
}

const std::string kLongLink = "https://example.com/a/very/long/path/that/goes/on/and/on?x=1";

TEST(TextCounterTest, RepeatedCountsFollowEveryPartOfTheRules) {
  // Counts of one text are remembered; each rule that counts differently must get its own.
  const std::string text = "Hi @alice@mastodon.social, see a.co and " + kLongLink + " now";
  TextRules rules = rulesFor(CountingRule::codePointsWithUrlWeight);
  for (int round = 0; round < 2; ++round) {
    rules.urlWeight = std::nullopt;
    rules.countFullMentions = false;
    EXPECT_EQ(TextCounter::count(text, rules), 70u);
    rules.urlWeight = 10;
    EXPECT_EQ(TextCounter::count(text, rules), 44u);
    rules.countFullMentions = true;
    EXPECT_EQ(TextCounter::count(text, rules), 60u);
    EXPECT_EQ(TextCounter::count(text, rulesFor(CountingRule::codePoints)), 104u);
    EXPECT_EQ(TextCounter::count(text + "!", rulesFor(CountingRule::codePoints)), 105u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, CountUnderEveryRule,
    ::testing::Values(
        CountCase{"empty", "", 0, 0, 0, 0, 0, 0}, CountCase{"ascii", "hello", 5, 5, 5, 5, 5, 5},
        CountCase{"emoji", "😀", 1, 2, 4, 2, 1, 1}, CountCase{"cjk", "日本", 2, 2, 6, 4, 2, 2},
        // Family joined with zero-width joiners: one cluster, one weighted emoji.
        CountCase{"zwjFamily", "👨‍👩‍👧", 1, 8, 18, 2, 5, 5},
        CountCase{"flag", "🇩🇪", 1, 4, 8, 2, 2, 2}, CountCase{"keycap", "1️⃣", 1, 3, 7, 2, 3, 3},
        CountCase{"skinTone", "👍🏽", 1, 4, 8, 2, 2, 2},
        // NFD input: X counts the composed letter once; the others count as written.
        CountCase{"nfd", "e\u0301", 1, 2, 3, 1, 2, 2}, CountCase{"nfc", "\u00E9", 1, 1, 2, 1, 1, 1},
        CountCase{"link", "see " + kLongLink, 4 + kLongLink.size(), 4 + kLongLink.size(),
                  4 + kLongLink.size(), 27, 27, 4 + kLongLink.size()},
        CountCase{"bareLink", "a.co", 4, 4, 4, 23, 23, 4},
        // The server of a mention is no bare link; these rules count full mentions.
        CountCase{"mention", "hi @alice@example.social", 24, 24, 24, 24, 24, 24},
        CountCase{"punctuationRanges", "\u2014\u2026", 2, 2, 6, 3, 2, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TextCounterTest, RemoteMentionsShortenedWhenRulesSaySo) {
  TextRules rules = rulesFor(CountingRule::codePointsWithUrlWeight);
  rules.countFullMentions = false;
  struct Case {
    std::string text;
    size_t count;
  };
  const Case cases[] = {
      {"@alice@mastodon.social", 6},
      {"@alice@a.very.long.server.example.com hi", 9},
      {"mail@alice@host.com", 19},  // the first "@" follows a letter: not a mention
      {"@bob@localhost", 14},       // no dot in the server part
      {"x https://a.example.org/@alice@b.social y", 27},
      {"@a.b-c_d@srv.io!", 9},
  };
  for (const Case& c : cases) EXPECT_EQ(TextCounter::count(c.text, rules), c.count) << c.text;
}

TEST(TextCounterTest, UrlWeightFromRules) {
  TextRules rules = rulesFor(CountingRule::codePointsWithUrlWeight);
  rules.urlWeight = 10;
  EXPECT_EQ(TextCounter::count("see https://example.com/long", rules), 14u);
  rules.counting = CountingRule::weightedX;
  EXPECT_EQ(TextCounter::count("see https://example.com/long", rules), 14u);
}

TEST(TextCounterTest, FitsAgainstMaximum) {
  EXPECT_TRUE(TextCounter::fits("anything at all", rulesFor(CountingRule::utf16)));
  EXPECT_TRUE(TextCounter::fits("", rulesFor(CountingRule::utf16, 0)));
  EXPECT_TRUE(TextCounter::fits("abc", rulesFor(CountingRule::utf16, 3)));
  EXPECT_FALSE(TextCounter::fits("abcd", rulesFor(CountingRule::utf16, 3)));
  EXPECT_FALSE(TextCounter::fits("😀", rulesFor(CountingRule::utf16, 1)));
  EXPECT_TRUE(TextCounter::fits("😀", rulesFor(CountingRule::graphemes, 1)));
}

TEST(TextCounterTest, WeightedCountsEveryLinkAsUrlWeight) {
  EXPECT_EQ(TextCounter::weightedX(kLongLink, 23), 23u);
  EXPECT_EQ(TextCounter::weightedX("a.co", 23), 23u);
  EXPECT_EQ(TextCounter::weightedX("a.co b.io", 23), 47u);
  // A link ends where the path characters end: the Japanese words after it count 2 each.
  EXPECT_EQ(TextCounter::weightedX("https://example.com日本語のテキスト", 23), 23u + 8 * 2);
  // Half weights round up: one light letter plus one CJK character is 3.
  EXPECT_EQ(TextCounter::weightedX("a日", 23), 3u);
}

}  // namespace
}  // namespace tolvara
