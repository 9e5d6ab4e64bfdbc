#include <gtest/gtest.h>

#include "state/composer/differentiation.h"

namespace tolvara {
namespace {

PlatformDescriptor networkOf(std::string id, std::optional<int> maxLength = 500,
                             bool threads = false) {
  PlatformDescriptor d;
  d.id = std::move(id);
  d.displayName = d.id;
  d.text.maxLength = maxLength;
  d.text.threads = threads;
  return d;
}

TEST(VersionTransforms, RewriteTheText) {
  const auto x = networkOf("x");
  const auto threads = networkOf("threads");
  struct Case {
    const char* name;
    VersionTransform transform;
    PlatformDescriptor network;
    std::string text;
    std::string expected;
  } cases[] = {
      {"inline tags lose #, first spelling wins", VersionTransform::hashtagsToEnd, x,
       "I love #Coffee and #coffee\n#Tea #coffee", "I love Coffee and coffee\n\n#Coffee #Tea"},
      {"threads keeps one tag", VersionTransform::fewerHashtags, threads,
       "Morning #one #two\n\n#three", "Morning one two\n\n#one"},
      {"no hashtags", VersionTransform::noHashtags, x, "A #b c\n\n#d #e", "A b c"},
      {"label and link go, full stop stays", VersionTransform::noLink, x,
       "New article is up.\nRead more: https://example.com/post", "New article is up."},
      {"space before punctuation goes", VersionTransform::noLink, x,
       "See https://example.com/a , or https://example.com/b !", "See, or!"},
      {"link in bio, trailing tags kept", VersionTransform::linkInBio, x,
       "Shop now https://shop.example.com\n\n#sale", "Shop now\n\nLink in bio.\n\n#sale"},
      {"no link: unchanged", VersionTransform::linkInBio, x, "Nothing to link #tag",
       "Nothing to link #tag"},
      {"fits: unchanged", VersionTransform::fit, networkOf("x", 10), "short", "short"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(applyTransform(c.transform, c.text, c.network), c.expected) << c.name;
  }
  const std::string longText(30, 'a');
  const auto cut =
      applyTransform(VersionTransform::fit, longText + " " + longText, networkOf("x", 20));
  EXPECT_LT(cut.size(), longText.size() * 2);
}

TEST(VersionTransforms, AiryParagraphsSplitOnlyPastOneHundredUnits) {
  const auto x = networkOf("x");
  const std::string first = "This sentence is exactly long enough.";  // 37
  auto paragraph = [&](size_t length) {
    std::string text = first + " " + "Second one";
    text += std::string(length - text.size() - 1, 'x') + ".";
    return text;
  };
  EXPECT_EQ(paragraph(100).size(), 100u);
  EXPECT_EQ(applyTransform(VersionTransform::airy, paragraph(100), x), paragraph(100));
  const auto split = applyTransform(VersionTransform::airy, paragraph(101), x);
  EXPECT_EQ(split.find(first + "\n\nSecond one"), 0u);
}

TEST(VersionTransforms, OfferedOnlyWhenTheyChangeSomething) {
  const auto useful =
      usefulTransforms("Read this https://a.example.com #x", networkOf("x", 10, true));
  EXPECT_EQ(std::count(useful.begin(), useful.end(), VersionTransform::fit), 0)
      << "never offered where long texts go as threads";
  EXPECT_EQ(std::count(useful.begin(), useful.end(), VersionTransform::noLink), 1);
  const auto plain = usefulTransforms("Just words", networkOf("x"));
  EXPECT_TRUE(plain.empty());
  EXPECT_EQ(styleFor("misskey").tags, 5);
  EXPECT_EQ(styleFor("unknown-network").tip, "Write it the way people there talk.");
  EXPECT_EQ(versionTransformLabel(VersionTransform::linkInBio), "\"Link in bio\"");
}

}  // namespace
}  // namespace tolvara
