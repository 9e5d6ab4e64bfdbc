#include "adapters/bluesky/bluesky_rich_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvara {
namespace {

std::vector<std::string> spansOf(const std::string& text) {
  std::vector<std::string> out;
  for (const BlueskySpan& span : BlueskyRichText::detect(text)) out.push_back(span.toString());
  return out;
}

std::string repeated(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

struct SpanCase {
  std::string text;
  std::vector<std::string> spans;
};

TEST(BlueskyRichTextTest, DetectsLinksMentionsAndTagsInUtf16Positions) {
  const std::vector<SpanCase> cases = {
      {"Hi @Writer.Example.", {"mention(3-18: writer.example)"}},
      {"(@alice.test) hi", {"mention(1-12: alice.test)"}},
      {"thanks @carol.test", {"mention(7-18: carol.test)"}},
      {"@writer has no dot", {}},
      {"@-bad.example starts with a hyphen", {}},
      {"#123 and # alone", {}},
      {"#tag123", {"tag(0-7: tag123)"}},
      {"#a\xE2\x80\x8D"
       "b",
       {"tag(0-2: a)"}},
      {"#tag!! wow", {"tag(0-4: tag)"}},
      {"a#tag", {}},
      {"#\xEF\xB8\x8F\xE2\x83\xA3 keycap", {}},
      {"h\xC3\xA9llo #tag", {"tag(6-10: tag)"}},
      {"\xEF\xBC\x83\xE3\x82\xBF\xE3\x82\xB0", {"tag(0-3: \xE3\x82\xBF\xE3\x82\xB0)"}},
      {"See https://example.com/a.", {"link(4-25: https://example.com/a)"}},
      {"at example.com/x", {"link(3-16: https://example.com/x)"}},
      {"https://example.com/#frag #tag",
       {"link(0-25: https://example.com/#frag)", "tag(26-30: tag)"}},
      {"#" + repeated("a", 65), {}},
  };
  for (const SpanCase& c : cases) {
    EXPECT_EQ(spansOf(c.text), c.spans) << c.text;
  }
}

TEST(BlueskyRichTextTest, AnAtSignInsideAWordStartsNoMention) {
  for (const auto& span : BlueskyRichText::detect("write to me@writer.example please")) {
    EXPECT_NE(span.kind, BlueskySpanKind::mention) << span.toString();
  }
  for (const auto& span : BlueskyRichText::detect("see https://example.com/@alice.test")) {
    EXPECT_NE(span.kind, BlueskySpanKind::mention) << span.toString();
  }
}

struct FacetCase {
  std::string text;
  std::vector<std::pair<int, int>> bytes;  // byteStart, byteEnd of each facet
};

TEST(BlueskyRichTextTest, FacetsCountUtf8Bytes) {
  const std::vector<FacetCase> cases = {
      {"h\xC3\xA9llo #tag", {{7, 11}}},              // precomposed é
      {"\xF0\x9F\x98\x80 #caf\xC3\xA9", {{5, 11}}},  // emoji, then a tag
      {"e\xCC\x81 #x", {{4, 6}}},                    // combining acute
      {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E #\xE6\x9D\xB1\xE4\xBA\xAC", {{10, 17}}},  // CJK
      {"\xF0\x9F\x98\x80 https://example.com/a. @alice.test", {{5, 26}, {28, 39}}},
  };
  const std::map<std::string, std::string> dids{{"alice.test", "did:plc:alice"}};
  for (const FacetCase& c : cases) {
    const auto facets = BlueskyRichText::facets(c.text, dids);
    ASSERT_EQ(facets.size(), c.bytes.size()) << c.text;
    for (std::size_t i = 0; i < facets.size(); ++i) {
      EXPECT_EQ(facets[i]["index"]["byteStart"], c.bytes[i].first) << c.text;
      EXPECT_EQ(facets[i]["index"]["byteEnd"], c.bytes[i].second) << c.text;
      // Every range must cover exactly the marked text.
      const std::string covered =
          c.text.substr(c.bytes[i].first, c.bytes[i].second - c.bytes[i].first);
      EXPECT_TRUE(covered.starts_with("#") || covered.starts_with("@") ||
                  covered.starts_with("http"))
          << covered;
    }
  }
}

TEST(BlueskyRichTextTest, FacetFeaturesInOrderAndUnresolvedMentionsStayPlain) {
  const std::string text = "@alice.test meets @nobody.test at https://example.com #party";
  EXPECT_EQ(BlueskyRichText::mentionedHandles(text + " @Alice.Test"),
            (std::vector<std::string>{"alice.test", "nobody.test"}));
  const auto facets = BlueskyRichText::facets(text, {{"alice.test", "did:plc:alice"}});
  ASSERT_EQ(facets.size(), 3u);
  EXPECT_EQ(
      facets[0].dump(),
      R"({"index":{"byteStart":0,"byteEnd":11},"features":[{"$type":"app.bsky.richtext.facet#mention","did":"did:plc:alice"}]})");
  EXPECT_EQ(facets[1]["features"][0].dump(),
            R"({"$type":"app.bsky.richtext.facet#link","uri":"https://example.com"})");
  EXPECT_EQ(facets[2]["features"][0].dump(),
            R"({"$type":"app.bsky.richtext.facet#tag","tag":"party"})");
}

TEST(BlueskyRichTextTest, OverlongTagsAreListedOnlyWhenTooManyGraphemes) {
  const std::string tooMany = repeated("a", 65);
  // 64 graphemes of 11 bytes each (a letter under five accents): too many bytes, but not too
  // long to read.
  const std::string accented = "e" + repeated("\xCC\x81", 5);
  const std::string heavy = repeated(accented, 64);
  EXPECT_EQ(BlueskyRichText::overlongTags("#" + tooMany + "!! and #" + heavy + " #ok"),
            (std::vector<std::string>{tooMany + "!!"}));
  // The full-width number sign starts a tag too; text without either sign has none.
  EXPECT_EQ(BlueskyRichText::overlongTags("see \xEF\xBC\x83" + tooMany),
            (std::vector<std::string>{tooMany}));
  EXPECT_TRUE(BlueskyRichText::overlongTags("no sign " + tooMany).empty());
  // A long tag among short ones and long words, and one after a line break or another space.
  EXPECT_EQ(BlueskyRichText::overlongTags("#a #b " + tooMany + " #" + tooMany),
            (std::vector<std::string>{tooMany}));
  EXPECT_EQ(BlueskyRichText::overlongTags("#short\n#" + tooMany + "\xC2\xA0next"),
            (std::vector<std::string>{tooMany}));
  EXPECT_TRUE(BlueskyRichText::overlongTags("#" + repeated("a", 64) + " #b").empty());
  EXPECT_TRUE(BlueskyRichText::detect("#" + heavy).empty());
  EXPECT_EQ(spansOf("#" + repeated("a", 64)).size(), 1u);
}

}  // namespace
}  // namespace tolvara
