// Render parameters: the stable hash of long inputs and the comparison that decides whether a
// generated copy is made again.
#include "media/render_parameters.h"
#include "media/rendition_keys.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "util/utf8.h"

namespace tolvara {
namespace {

TEST(StableHash, PinnedValuesOverUtf16Units) {
  struct Case {
    std::u16string text;
    const char* hash;
  };
  const Case cases[] = {
      {u"", "811c9dc5"},
      {u"abc", "1a47e90b"},
      {u"cba", "16d9863"},      // no leading zero
      {u"\u20AC", "a93e2c4b"},  // one code unit 0x20AC, not its three UTF-8 bytes
  };
  for (const auto& c : cases) {
    EXPECT_EQ(stableHash(c.text), c.hash);
    EXPECT_EQ(stableHash(toUtf8(c.text)), c.hash) << "UTF-8 input hashes its UTF-16 form";
  }
  // A character beyond the BMP contributes its two surrogates in order: the hash of the pair
  // equals the hash of the two units written out, and differs from the swapped pair's.
  const std::u16string pair = u"\U0001F600";
  ASSERT_EQ(pair.size(), 2u);
  EXPECT_EQ(stableHash("\xF0\x9F\x98\x80"), stableHash(pair));
  EXPECT_NE(stableHash(pair), stableHash(std::u16string{pair[1], pair[0]}));
}

TEST(RenderParameters, CanonicalComparison) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  const Case cases[] = {
      {R"({"kind":"textCard","x":1,"y":[1,2]})", R"({"y":[1,2],"x":1,"kind":"textCard"})", true},
      {R"({"v":0.30000000000000004})", R"({"v":0.3})", true},
      {R"({"v":1.00004})", R"({"v":1})", true},
      {R"({"v":1.00005})", R"({"v":1})", false},  // becomes 1.0001
      {R"({"v":2.0})", R"({"v":2})", true},
      {R"({"v":-0.00004})", R"({"v":0})", true},
      {R"({"v":-1.00005})", R"({"v":-1.0001})", true},  // halves away from zero
      {R"({"v":[1,2]})", R"({"v":[2,1]})", false},
      {R"({"o":{"b":1,"a":{"d":0.12344,"c":2}}})", R"({"o":{"a":{"c":2,"d":0.1234},"b":1}})", true},
      {R"({"v":"1"})", R"({"v":1})", false},
      {R"({})", R"({"v":null})", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(renderParametersEqual(Json::parse(c.a), Json::parse(c.b)), c.equal)
        << c.a << " vs " << c.b;
  }
  // Keys sort by UTF-16 units: U+FF5E sorts after U+1F600 (surrogate 0xD83D) there, before it in
  // UTF-8 bytes.
  Json keys = Json::object();
  keys["\xEF\xBD\x9E"] = 1;
  keys["\xF0\x9F\x98\x80"] = 2;
  EXPECT_EQ(canonicalRenderParameters(keys).begin().key(), "\xF0\x9F\x98\x80");

  Json withNaN = Json::object();
  withNaN["v"] = std::numeric_limits<double>::quiet_NaN();
  EXPECT_TRUE(renderParametersEqual(withNaN, Json::parse(R"({"v":null})")));
  Json withInfinity = Json::object();
  withInfinity["v"] = std::numeric_limits<double>::infinity();
  EXPECT_TRUE(renderParametersEqual(withInfinity, Json::parse(R"({"v":null})")));

  EXPECT_TRUE(renderParametersEqual(std::nullopt, std::nullopt));
  EXPECT_FALSE(renderParametersEqual(std::nullopt, Json::object()));
  EXPECT_FALSE(renderParametersEqual(Json::object(), std::nullopt));
}

TEST(RenderParameters, KindOfAnAttachment) {
  MediaAttachment card;
  EXPECT_EQ(renderKindOf(card), std::nullopt);
  card.renderParameters = Json::parse(R"({"platform":"x"})");
  EXPECT_EQ(renderKindOf(card), std::nullopt);
  card.renderParameters = Json::parse(R"({"kind":"caption"})");
  EXPECT_EQ(renderKindOf(card), "caption");
}

// A damaged posts file or another device's record can hold any JSON under "kind": opening such
// a post must read it as no kind, not throw on the window's thread.
TEST(RenderParameters, AKindThatIsNotAStringReadsAsNone) {
  for (const char* stored : {R"({"kind":7})", R"({"kind":null})", R"({"kind":["caption"]})",
                             R"({"kind":{"audioVideo":true}})"}) {
    SCOPED_TRACE(stored);
    MediaAttachment copy;
    copy.generated = true;
    copy.renderParameters = Json::parse(stored);
    EXPECT_EQ(renderKindOf(copy), std::nullopt);
    EXPECT_FALSE(isAudioRendition(copy));
    EXPECT_FALSE(isCaptionedCopy(copy));
    EXPECT_FALSE(isShrunkCopy(copy));
  }
}

}  // namespace
}  // namespace tolvara
