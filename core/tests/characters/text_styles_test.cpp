#include "characters/text_styles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "support/test_fixtures.h"
#include "util/json.h"

namespace tolvara {
namespace {

// A small asset: bold and circled letters "A"/"a", small capitals sharing one form for both
// cases, a table that is no kind, an upside-down map and a few Zalgo marks (the acute accent
// among them).
Json fixture() {
  return Json::parse(R"({
    "tables": {
      "bold": {"A": "𝐀", "a": "𝐚", "1": "𝟏"},
      "circledNegative": {"A": "🅐", "a": "🅐"},
      "smallCaps": {"A": "ᴀ", "a": "ᴀ"},
      "notAKind": {"x": "y"}
    },
    "upsideDown": {"a": "ɐ", "b": "q", "c": "ɔ", "d": "p"},
    "zalgoAbove": [769, 776, 771.9],
    "zalgoBelow": [790, 791]
  })");
}

TEST(TextStylesTest, ReadsTheAssetAndBuildsTheReverseTables) {
  const TextStyles styles = TextStyles::fromJson(fixture());
  EXPECT_EQ(styles.tables().size(), 4u);
  EXPECT_EQ(styles.zalgoAbove(), (std::vector<std::int64_t>{769, 776, 771}));
  EXPECT_EQ(styles.zalgoMarks().size(), 5u);
  EXPECT_EQ(styles.unstyled().at("🅐"), "A");    // the capital sorts first and wins
  EXPECT_EQ(styles.unstyled().at("ᴀ"), "a");    // except for small capitals
  EXPECT_EQ(styles.unstyled().count("y"), 0u);  // a table that is no kind is not reversed
}

TEST(TextStylesTest, FromJsonRejectsMalformedAssets) {
  const char* bad[] = {
      R"({"upsideDown": {}, "zalgoAbove": [], "zalgoBelow": []})",
      R"({"tables": [], "upsideDown": {}, "zalgoAbove": [], "zalgoBelow": []})",
      R"({"tables": {"bold": []}, "upsideDown": {}, "zalgoAbove": [], "zalgoBelow": []})",
      R"({"tables": {}, "upsideDown": [], "zalgoAbove": [], "zalgoBelow": []})",
      R"({"tables": {}, "upsideDown": {}, "zalgoAbove": {}, "zalgoBelow": []})",
      R"({"tables": {}, "upsideDown": {}, "zalgoAbove": ["x"], "zalgoBelow": []})",
      R"({"tables": {}, "upsideDown": {}, "zalgoAbove": []})",
  };
  for (const char* text : bad)
    EXPECT_THROW((void)TextStyles::fromJson(Json::parse(text)), JsonReadError) << text;
  // Non-string values load as their JSON text instead of failing.
  const TextStyles styles = TextStyles::fromJson(Json::parse(
      R"({"tables": {"bold": {"1": 2}}, "upsideDown": {}, "zalgoAbove": [], "zalgoBelow": []})"));
  EXPECT_EQ(styles.apply("1", TextStyleKind::bold), "2");
}

TEST(TextStylesTest, ApplyNeverStacksAndPassesUnknownCharactersThrough) {
  const TextStyles styles = TextStyles::fromJson(fixture());
  EXPECT_EQ(styles.apply("Aa1!😀", TextStyleKind::bold), "𝐀𝐚𝟏!😀");
  EXPECT_EQ(styles.apply("𝐀a", TextStyleKind::circledNegative), "🅐🅐");
  EXPECT_EQ(styles.apply("🅐", TextStyleKind::bold), "𝐀");
  EXPECT_EQ(styles.apply("Aa", TextStyleKind::italic), "Aa");  // no table for the kind
  EXPECT_EQ(styles.plain("𝐀𝐚𝟏!😀"), "Aa1!😀");
  EXPECT_EQ(styles.plain("ᴀ"), "a");
}

TEST(TextStylesTest, CombiningMarksLeaveLineBreaksAlone) {
  const TextStyles styles = TextStyles::fromJson(fixture());
  EXPECT_EQ(styles.apply("ab\ncd\r\ne", TextStyleKind::strikethrough),
            "a\u0336b\u0336\nc\u0336d\u0336\r\ne\u0336");
  EXPECT_EQ(styles.apply("a\n", TextStyleKind::underline), "a\u0332\n");
  EXPECT_EQ(styles.plain("a\u0336b\u0332"), "ab");
  // Restyling a struck text removes the old marks first.
  EXPECT_EQ(styles.apply("a\u0336", TextStyleKind::underline), "a\u0332");
}

TEST(TextStylesTest, PlainKeepsASingleAccentButDropsAPile) {
  const TextStyles styles = TextStyles::fromJson(fixture());
  EXPECT_EQ(styles.plain("e\u0301"), "e\u0301");
  EXPECT_EQ(styles.plain("e\u0301\u0308\u0316"), "e");
}

TEST(TextStylesTest, UpsideDownReversesEachLine) {
  const TextStyles styles = TextStyles::fromJson(fixture());
  EXPECT_EQ(styles.upsideDown("ab\ncd"), "qɐ\npɔ");
  EXPECT_EQ(styles.apply("ab!", TextStyleKind::upsideDown), "!qɐ");
  EXPECT_EQ(styles.upsideDown("e\u0301a"), "ɐe\u0301");  // clusters stay whole
}

TEST(TextStylesTest, ZalgoIsDeterministic) {
  const TextStyles styles = TextStyles::fromJson(fixture());
  const std::string once = styles.zalgo("ab c\nd");
  EXPECT_EQ(once, styles.zalgo("ab c\nd"));
  EXPECT_EQ(styles.apply("ab c\nd", TextStyleKind::zalgo), once);
  EXPECT_EQ(styles.plain(once), "ab c\nd");
  // Two or three marks after every cluster that is not white space.
  size_t pos = 0;
  for (const char* expected : {"a", "b", " ", "c", "\n", "d"}) {
    ASSERT_EQ(once.compare(pos, 1, expected), 0) << pos;
    pos += 1;
    size_t marks = 0;
    while (pos + 1 < once.size() && static_cast<unsigned char>(once[pos]) == 0xCC) {
      pos += 2;
      ++marks;
    }
    const bool space = std::string(" \n").find(expected) != std::string::npos;
    if (space) {
      EXPECT_EQ(marks, 0u);
    } else {
      EXPECT_TRUE(marks == 2 || marks == 3) << marks;
    }
  }
  const TextStyles noMarks = TextStyles::fromJson(
      Json::parse(R"({"tables": {}, "upsideDown": {}, "zalgoAbove": [], "zalgoBelow": [790]})"));
  EXPECT_EQ(noMarks.zalgo("abc"), "abc");
}

TEST(TextStylesTest, KindsMatchTheSearchField) {
  for (TextStyleKind kind : kAllTextStyleKinds) EXPECT_TRUE(matches(kind, "  "));
  std::vector<TextStyleKind> bold;
  for (TextStyleKind kind : kAllTextStyleKinds) {
    if (matches(kind, "bold heavy")) bold.push_back(kind);
  }
  EXPECT_EQ(bold,
            (std::vector<TextStyleKind>{TextStyleKind::bold, TextStyleKind::boldItalic,
                                        TextStyleKind::sansBold, TextStyleKind::sansBoldItalic}));
  EXPECT_TRUE(matches(TextStyleKind::upsideDown, "FLIP"));
  EXPECT_TRUE(matches(TextStyleKind::fraktur, "old eng"));
  EXPECT_FALSE(matches(TextStyleKind::fraktur, "flip"));
  EXPECT_EQ(enumLabel(TextStyleKind::circledNegative), "Filled circles");
  EXPECT_EQ(methodOf(TextStyleKind::zalgo), TextStyleMethod::combining);
}

TEST(TextStylesTest, ShippedAssetRoundTripsEveryTableStyle) {
  const auto file = testing::testFixtures().parent_path().parent_path() / "data" / "characters" /
                    "text_styles.json";
  std::ifstream in(file);
  std::stringstream buffer;
  buffer << in.rdbuf();
  const TextStyles styles = TextStyles::fromJson(Json::parse(buffer.str()));
  const std::string text = "Hello World 2024, quick brown fox!";
  // Styles that keep the case of every letter (squares, filled circles and small capitals have
  // one form for both cases, so their plain text is that of one case).
  const std::set<TextStyleKind> oneCase{TextStyleKind::circledNegative, TextStyleKind::squared,
                                        TextStyleKind::squaredNegative, TextStyleKind::smallCaps};
  for (TextStyleKind kind : kAllTextStyleKinds) {
    if (methodOf(kind) != TextStyleMethod::table || oneCase.count(kind) > 0) continue;
    const std::string styled = styles.apply(text, kind);
    // Styling a styled text gives the same as styling the plain text.
    for (TextStyleKind other : kAllTextStyleKinds) {
      if (methodOf(other) != TextStyleMethod::table) continue;
      EXPECT_EQ(styles.apply(styled, other), styles.apply(text, other))
          << enumName(kind) << " then " << enumName(other);
    }
  }
  EXPECT_EQ(styles.plain(styles.apply("Hello", TextStyleKind::bold)), "Hello");
  EXPECT_EQ(styles.plain(styles.apply("Hello", TextStyleKind::smallCaps)), "hello");
}

}  // namespace
}  // namespace tolvara
