#include "text/text_counter.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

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

// Long texts are counted line by line: the sum must be the count of the whole, under every
// rule, wherever a line ends (a link or a mention at its end, marks and joiners after the break,
// a CR LF, a line of its own). Each text is first counted whole by the rule's own function.
TEST(TextCounterTest, LongTextsCountedByLinesCountAsAWhole) {
  const std::string line =
      "The fox jumps near https://tolvara.app/notes #river and @ada@maker.social waves.";
  const std::vector<std::pair<const char*, std::string>> endings = {
      {"a plain line", ""},
      {"a link at the end", " https://example.org/a?b=c"},
      {"a bare domain at the end", " see tolvara.app"},
      {"a remote mention at the end", " @eve@social.example"},
      {"a CR before the break", " ends\r"},
      {"an emoji sequence at the end", " \xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB"},
  };
  const std::vector<std::pair<const char*, std::string>> starts = {
      {"a plain start", ""},
      {"a combining mark after the break", "\xCC\x81"},
      {"a joiner after the break", "\xE2\x80\x8D"},
      {"a keycap after the break", "\xE2\x83\xA3"},
      {"an empty line", "\n"},
      {"a decomposed letter", "e\xCC\x81"},
  };
  const auto direct = [](const std::string& text, CountingRule rule) -> size_t {
    switch (rule) {
      case CountingRule::graphemes:
        return TextCounter::graphemes(text);
      case CountingRule::utf16:
        return TextCounter::utf16(text);
      case CountingRule::utf8Bytes:
        return TextCounter::utf8Bytes(text);
      case CountingRule::weightedX:
        return TextCounter::weightedX(text, TextCounter::kDefaultUrlWeight);
      case CountingRule::codePointsWithUrlWeight:
        return TextCounter::codePointsWithUrlWeight(text, TextRules{}.countFullMentions,
                                                    TextCounter::kDefaultUrlWeight);
      case CountingRule::codePoints:
        return TextCounter::codePoints(text);
    }
    return 0;
  };
  const CountingRule rules[] = {CountingRule::graphemes,  CountingRule::utf16,
                                CountingRule::utf8Bytes,  CountingRule::weightedX,
                                CountingRule::codePoints, CountingRule::codePointsWithUrlWeight};
  for (const auto& [endName, ending] : endings) {
    for (const auto& [startName, start] : starts) {
      SCOPED_TRACE(std::string(endName) + ", " + startName);
      std::string text;
      for (int i = 0; i < 8; ++i) text += start + line + ending + "\n";
      ASSERT_GE(text.size(), 512u);
      for (const CountingRule rule : rules) {
        const size_t whole = direct(text, rule);
        EXPECT_EQ(TextCounter::count(text, rulesFor(rule)), whole) << static_cast<int>(rule);
        // Again after a one-character edit in the middle, the other lines already known.
        const std::string edited =
            text.substr(0, text.size() / 2) + "x" + text.substr(text.size() / 2);
        EXPECT_EQ(TextCounter::count(edited, rulesFor(rule)), direct(edited, rule))
            << static_cast<int>(rule);
      }
    }
  }
}

}  // namespace
}  // namespace tolvara
