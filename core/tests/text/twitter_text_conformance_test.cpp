// X's public conformance suite (twitter-text, Apache-2.0, kept in fixtures/twitter_text) read at
// test time: where links are found, which texts are one whole link, and X's weighted count.
#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "support/test_fixtures.h"
#include "text/text_counter.h"
#include "text/url_detector.h"

namespace tolvara {
namespace {

YAML::Node suiteFile(const std::string& name) {
  return YAML::LoadFile((testing::testFixtures() / "twitter_text" / name).string());
}

// Cases of the suite this detector deliberately answers otherwise, with the reason. Every one of
// them must still be in the suite (a stale entry fails).
const std::map<std::string, std::string>& deliberateExceptions() {
  static const std::map<std::string, std::string> exceptions{
      // validate.yml's "urls" judges whether a string is a well-formed address; the extraction
      // cases never find a link with user information, and the weighted count follows
      // extraction, so it stays ordinary text.
      {"Valid url: port and userinfo", "user information before the host"},
      // The older counter configuration weighs every code point of an emoji sequence; X now
      // counts a sequence as one emoji, as the section with the discount expects.
      {"WeightedTweetsCounterTest: Count a mix of single byte single word, and double word "
       "unicode characters",
       "emoji sequence counted per code point"},
      {"WeightedTweetsCounterTest: Count unicode emoji chars outside the basic multilingual "
       "plane with skin tone modifiers",
       "emoji sequence counted per code point"},
  };
  return exceptions;
}

std::vector<std::string> foundTexts(const std::string& text) {
  std::vector<std::string> out;
  for (const UrlMatch& match : UrlDetector::find(text)) out.push_back(match.text);
  return out;
}

std::vector<std::string> expectedTexts(const YAML::Node& expected) {
  std::vector<std::string> out;
  for (const YAML::Node& item : expected) out.push_back(item.as<std::string>());
  return out;
}

TEST(TwitterTextConformance, FindsTheLinksOfTheExtractionCases) {
  const YAML::Node tests = suiteFile("extract.yml")["tests"];
  size_t cases = 0;
  for (const char* section : {"urls", "tco_urls_with_params"}) {
    for (const YAML::Node& c : tests[section]) {
      const auto text = c["text"].as<std::string>();
      EXPECT_EQ(foundTexts(text), expectedTexts(c["expected"]))
          << section << ": " << c["description"].as<std::string>() << "\n"
          << text;
      ++cases;
    }
  }
  EXPECT_GT(cases, 90u);
}

TEST(TwitterTextConformance, FindsLinksAtTheirIndices) {
  const YAML::Node tests = suiteFile("extract.yml")["tests"];
  size_t cases = 0;
  for (const char* section : {"urls_with_indices", "urls_with_directional_markers"}) {
    for (const YAML::Node& c : tests[section]) {
      std::vector<std::pair<std::string, std::pair<size_t, size_t>>> expected;
      for (const YAML::Node& link : c["expected"]) {
        expected.push_back({link["url"].as<std::string>(),
                            {link["indices"][0].as<size_t>(), link["indices"][1].as<size_t>()}});
      }
      std::vector<std::pair<std::string, std::pair<size_t, size_t>>> found;
      for (const UrlMatch& match : UrlDetector::find(c["text"].as<std::string>())) {
        found.push_back({match.text, {match.start, match.end}});
      }
      EXPECT_EQ(found, expected) << section << ": " << c["description"].as<std::string>();
      ++cases;
    }
  }
  EXPECT_GT(cases, 10u);
}

TEST(TwitterTextConformance, KnowsEveryTopLevelDomain) {
  const YAML::Node tests = suiteFile("tlds.yml")["tests"];
  size_t cases = 0;
  for (const char* section : {"country", "generic"}) {
    for (const YAML::Node& c : tests[section]) {
      EXPECT_EQ(foundTexts(c["text"].as<std::string>()), expectedTexts(c["expected"]))
          << c["description"].as<std::string>();
      ++cases;
    }
  }
  EXPECT_GT(cases, 1500u);
}

// A validation case holds when the detector finds exactly one link spanning the whole text.
TEST(TwitterTextConformance, TellsWholeLinksFromTheRest) {
  const YAML::Node tests = suiteFile("validate.yml")["tests"];
  size_t cases = 0;
  size_t exceptionsSeen = 0;
  for (const auto& [section, withScheme] :
       {std::pair{"urls", true}, std::pair{"urls_without_protocol", false}}) {
    for (const YAML::Node& c : tests[section]) {
      const auto description = c["description"].as<std::string>();
      const auto text = c["text"].as<std::string>();
      const auto found = UrlDetector::find(text);
      const bool whole = found.size() == 1 && found[0].text == text;
      if (deliberateExceptions().count(description) != 0) {
        ++exceptionsSeen;
        EXPECT_FALSE(whole) << "now followed, drop the exception: " << description;
        continue;
      }
      EXPECT_EQ(whole, c["expected"].as<bool>()) << section << ": " << description;
      if (whole) {
        EXPECT_EQ(found[0].hasScheme, withScheme) << description;
      }
      ++cases;
    }
  }
  EXPECT_EQ(exceptionsSeen, 1u);
  EXPECT_GT(cases, 25u);
}

// X counts with its current configuration (emoji sequences discounted). The older section
// without that discount is run too: it differs only where a text holds an emoji sequence.
TEST(TwitterTextConformance, WeighsTextsAsXDoes) {
  const YAML::Node tests = suiteFile("validate.yml")["tests"];
  TextRules rules;
  rules.counting = CountingRule::weightedX;
  rules.maxLength = 280;
  size_t cases = 0;
  size_t exceptionsSeen = 0;
  for (const char* section : {"WeightedTweetsWithDiscountedEmojiCounterTest",
                              "UnicodeDirectionalMarkerCounterTest", "WeightedTweetsCounterTest"}) {
    for (const YAML::Node& c : tests[section]) {
      const auto text = c["text"].as<std::string>();
      const auto description = c["description"].as<std::string>();
      const size_t expected = c["expected"]["weightedLength"].as<size_t>();
      if (deliberateExceptions().count(std::string(section) + ": " + description) != 0) {
        ++exceptionsSeen;
        EXPECT_NE(TextCounter::weightedX(text, 23), expected) << "now followed: " << description;
        continue;
      }
      EXPECT_EQ(TextCounter::weightedX(text, 23), expected) << section << ": " << description;
      // X's "valid" also refuses the empty text and the code points U+FFFE and U+FFFF, which
      // are not a matter of length.
      const bool refusedForCharacters = text.find("\xEF\xBF\xBE") != std::string::npos ||
                                        text.find("\xEF\xBF\xBF") != std::string::npos;
      if (!refusedForCharacters) {
        EXPECT_EQ(TextCounter::fits(text, rules), c["expected"]["valid"].as<bool>()) << description;
      }
      ++cases;
    }
  }
  EXPECT_EQ(exceptionsSeen, 2u);
  EXPECT_GT(cases, 40u);
}

}  // namespace
}  // namespace tolvara
