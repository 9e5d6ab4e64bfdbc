#include "text/network_text_transforms.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvara {
namespace {

PlatformDescriptor descriptor(const std::string& id, bool markdown) {
  PlatformDescriptor d;
  d.id = id;
  d.text.markdown = markdown;
  return d;
}

TEST(NetworkTextTransformsTest, DialectByNetwork) {
  struct Case {
    std::string id;
    bool markdown;
    MarkdownDialect dialect;
  };
  const Case cases[] = {
      {"reddit", true, MarkdownDialect::commonMark},
      {"reddit", false, MarkdownDialect::none},
      {"telegram", true, MarkdownDialect::chat},
      {"matrix", true, MarkdownDialect::chat},
      {"misskey", true, MarkdownDialect::mfm},
      {"someblog", true, MarkdownDialect::commonMark},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NetworkTextTransforms::dialectOf(descriptor(c.id, c.markdown)), c.dialect) << c.id;
  }
  EXPECT_EQ(toString(MarkdownDialect::commonMark), "MarkdownDialect.commonMark");
}

TEST(NetworkTextTransformsTest, LongestKaomojiWins) {
  const std::string text = "meh ¯\\_(ಠ_ಠ)_/¯ ok";
  const auto spans = NetworkTextTransforms::kaomojiSpans(text);
  ASSERT_EQ(spans.size(), 1u);
  EXPECT_EQ(spans[0], (TextSpan{4, 15}));
  EXPECT_TRUE(NetworkTextTransforms::kaomojiSpans("no punctuation here").empty());
}

TEST(NetworkTextTransformsTest, EscapesForCommonMarkOutsideCode) {
  EXPECT_EQ(NetworkTextTransforms::escapeKaomojiForCommonMark("¯\\_(ツ)_/¯"),
            "¯\\\\\\_\\(ツ\\)\\_\\/¯");
  // Inside inline code or a fence the face is left alone; outside it is protected.
  EXPECT_EQ(NetworkTextTransforms::escapeKaomojiForCommonMark("`(^_^)` and (^_^)"),
            "`(^_^)` and \\(\\^\\_\\^\\)");
  EXPECT_EQ(NetworkTextTransforms::escapeKaomojiForCommonMark("```\n(^_^)\n```"),
            "```\n(^_^)\n```");
  EXPECT_EQ(NetworkTextTransforms::escapeKaomojiForCommonMark("``` open (^_^)"), "``` open (^_^)");
  EXPECT_EQ(NetworkTextTransforms::escapeKaomojiForCommonMark("plain *text*"), "plain *text*");
}

TEST(NetworkTextTransformsTest, AdaptPerDialect) {
  const std::string text = "hi (^_^) and (^o^)";
  EXPECT_EQ(NetworkTextTransforms::adapt(text, descriptor("reddit", false)), text);
  EXPECT_EQ(NetworkTextTransforms::adapt(text, descriptor("telegram", true)), text);
  EXPECT_EQ(NetworkTextTransforms::adapt(text, descriptor("lemmy", true)),
            "hi \\(\\^\\_\\^\\) and \\(\\^o\\^\\)");
  // MFM wraps only faces holding MFM markup: "(^o^)" has none.
  EXPECT_EQ(NetworkTextTransforms::adapt(text, descriptor("misskey", true)),
            "hi <plain>(^_^)</plain> and (^o^)");
}

TEST(NetworkTextTransformsTest, AsciiPunctuation) {
  for (char16_t c : std::u16string(u"!/:@[`{~"))
    EXPECT_TRUE(NetworkTextTransforms::isAsciiPunctuation(c));
  for (char16_t c : std::u16string(u"a0 \u00BF"))
    EXPECT_FALSE(NetworkTextTransforms::isAsciiPunctuation(c));
}

}  // namespace
}  // namespace tolvara
