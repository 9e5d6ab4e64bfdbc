#include "text/network_text_transforms.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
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

TEST(NetworkTextTransformsTest, LongTextsAdaptAsTheyWouldFirstTimeWhateverCameBefore) {
  // Long enough to be remembered between calls.
  std::string longText;
  for (int i = 0; i < 60; ++i) longText += "We walked (^_^) along `(^_^)` the river. ";
  const auto fresh = [](const std::string& text, const std::string& network) {
    return network == "misskey" ? NetworkTextTransforms::plainKaomojiForMfm(text)
                                : NetworkTextTransforms::escapeKaomojiForCommonMark(text);
  };
  std::string edited = longText;
  edited.replace(edited.size() / 2, 1, "(^o^)");
  const struct {
    std::string text;
    std::string network;
  } calls[] = {
      {longText, "lemmy"},   {longText, "misskey"}, {longText, "lemmy"},
      {edited, "lemmy"},     {longText, "lemmy"},   {edited, "misskey"},
      {longText, "misskey"}, {edited, "reddit"},    {longText, "telegram"},
  };
  for (const auto& c : calls) {
    const PlatformDescriptor d = descriptor(c.network, true);
    const std::string expected = NetworkTextTransforms::dialectOf(d) == MarkdownDialect::chat
                                     ? c.text
                                     : fresh(c.text, c.network);
    EXPECT_EQ(NetworkTextTransforms::adapt(c.text, d), expected)
        << c.network << (c.text == edited ? " (edited)" : "");
  }
  // Networks are resolved side by side: every thread gets the whole answer for its text.
  std::vector<std::string> texts;
  for (int i = 0; i < 8; ++i) texts.push_back(longText + std::to_string(i % 3) + " (^_^)");
  std::vector<std::string> results(texts.size());
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    threads.emplace_back([&, i] {
      for (int round = 0; round < 20; ++round)
        results[i] = NetworkTextTransforms::adapt(texts[i], descriptor("lemmy", true));
    });
  }
  for (auto& t : threads) t.join();
  for (std::size_t i = 0; i < texts.size(); ++i)
    EXPECT_EQ(results[i], fresh(texts[i], "lemmy")) << i;
}

TEST(NetworkTextTransformsTest, AsciiPunctuation) {
  for (char16_t c : std::u16string(u"!/:@[`{~"))
    EXPECT_TRUE(NetworkTextTransforms::isAsciiPunctuation(c));
  for (char16_t c : std::u16string(u"a0 \u00BF"))
    EXPECT_FALSE(NetworkTextTransforms::isAsciiPunctuation(c));
}

}  // namespace
}  // namespace tolvara
