#include "characters/character_catalog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "characters/character_assets.h"
#include "support/test_fixtures.h"
#include "util/json.h"

namespace tolvara {
namespace {

Json keywordsAsset() {
  return Json::parse(R"({"keywords": {
    "©": ["copyright", "c"],
    "☺": ["smile", "face"],
    "★": ["star", "shooting star"]
  }})");
}

Json symbolsAsset() {
  return Json::parse(R"({
    "unicode": {"version": "15.0.0"},
    "blocks": [
      {"name": "Latin-1 Supplement", "first": 128, "last": 255, "sections": [
        {"title": "Latin-1 punctuation and symbols", "chars": [
          [169, "COPYRIGHT SIGN", "0169"],
          [174, "REGISTERED SIGN", "0174"],
          [177, "PLUS-MINUS SIGN", "241"]
        ]}
      ]},
      {"name": "Miscellaneous Symbols", "first": 9728, "last": 9983, "sections": [
        {"title": "Weather", "chars": [[9733, "BLACK STAR"], [9786, "WHITE SMILING FACE", 1]]}
      ]},
      {"name": "Supplemental", "first": 65536, "last": 131071, "sections": [
        {"title": "Far", "chars": [[128512, "GRINNING FACE"]]}
      ]}
    ],
    "sets": [
      {"id": "popular", "title": "Popular", "chars": [9733, 1234, 169]}
    ]
  })");
}

Json textStylesAsset() {
  return Json::parse(R"({"tables": {}, "upsideDown": {}, "zalgoAbove": [], "zalgoBelow": []})");
}

BundledCharacterCatalog catalog() {
  return BundledCharacterCatalog::fromJson(keywordsAsset(), symbolsAsset(), textStylesAsset());
}

std::vector<std::string> chars(const std::vector<CharacterEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.char_);
  return out;
}

TEST(CharacterCatalogTest, BuildsSetsBeforeBlocksAndKaomojiGroups) {
  const auto c = catalog();
  const auto& symbols = c.groups(CharacterTab::symbols);
  ASSERT_EQ(symbols.size(), 4u);
  EXPECT_EQ(symbols[0].id, "popular");
  EXPECT_FALSE(symbols[0].isBlock);
  // The unknown code point leaves no empty slot; set entries are the block entries.
  EXPECT_EQ(chars(symbols[0].sections[0].entries), (std::vector<std::string>{"★", "©"}));
  EXPECT_EQ(symbols[0].sections[0].entries[1].alt, "0169");
  EXPECT_EQ(symbols[0].sections[0].title, "Popular");
  EXPECT_EQ(symbols[1].id, "block:Latin-1 Supplement");
  EXPECT_TRUE(symbols[1].isBlock);
  EXPECT_EQ(symbols[2].sections[0].entries[1].alt, "1");  // a number taken in its text form
  EXPECT_EQ(symbols[1].sections[0].entries[0].keywords,
            (std::vector<std::string>{"copyright", "c"}));

  const auto& kaomoji = c.groups(CharacterTab::kaomoji);
  ASSERT_EQ(kaomoji.size(), 25u);
  EXPECT_EQ(kaomoji[0].id, "kaomoji:joy");
  EXPECT_EQ(kaomoji[0].sections[0].entries[0].name, "Joy");
  EXPECT_FALSE(kaomoji[0].sections[0].entries[0].alt.has_value());
  EXPECT_TRUE(c.groups(CharacterTab::emoji).empty());
  EXPECT_TRUE(c.groups(CharacterTab::textStyles).empty());

  ASSERT_NE(c.entryFor("★"), nullptr);
  EXPECT_EQ(c.entryFor("★")->name, "BLACK STAR");
  ASSERT_NE(c.entryFor("(^_^)"), nullptr);
  EXPECT_EQ(c.entryFor("(^_^)")->name, "Joy");
  EXPECT_EQ(c.entryFor("not a character"), nullptr);
  // A catalogue moved elsewhere (as the loader hands it on) still finds its entries.
  BundledCharacterCatalog first = catalog();
  const BundledCharacterCatalog moved = std::move(first);
  ASSERT_NE(moved.entryFor("★"), nullptr);
  EXPECT_EQ(moved.entryFor("★")->name, "BLACK STAR");
}

TEST(CharacterCatalogTest, RejectsMalformedSymbols) {
  const char* bad[] = {
      R"({"sets": []})",
      R"({"blocks": [], "sets": {}})",
      R"({"blocks": [{"name": "x", "first": "1", "last": 2, "sections": []}], "sets": []})",
      R"({"blocks": [{"name": "x", "first": 1, "last": 2, "sections": {}}], "sets": []})",
      R"({"blocks": [{"name": "x", "first": 1, "last": 2, "sections": [{"chars": [[65]]}]}], "sets": []})",
      R"({"blocks": [{"name": "x", "first": 1, "last": 2, "sections": [{"chars": [["A", "a"]]}]}], "sets": []})",
      R"({"blocks": [{"name": "x", "first": 1, "last": 2, "sections": [{"chars": [[1114112, "a"]]}]}], "sets": []})",
      R"({"blocks": [], "sets": [{"id": "s", "title": "S", "chars": ["x"]}]})",
  };
  for (const char* text : bad) {
    EXPECT_THROW((void)BundledCharacterCatalog::fromJson(keywordsAsset(), Json::parse(text),
                                                         textStylesAsset()),
                 JsonReadError)
        << text;
  }
  // A missing keywords member is an empty map; a word list of another shape gives no words.
  const auto c =
      BundledCharacterCatalog::fromJson(Json::object(), symbolsAsset(), textStylesAsset());
  EXPECT_TRUE(c.keywords().empty());
  const auto odd = BundledCharacterCatalog::fromJson(
      Json::parse(R"({"keywords": {"©": "copyright", "★": [1, "star"]}})"), symbolsAsset(),
      textStylesAsset());
  EXPECT_TRUE(odd.keywordsFor("©").empty());
  EXPECT_EQ(odd.keywordsFor("★"), (std::vector<std::string>{"1", "star"}));
}

TEST(CharacterCatalogTest, SearchByWordsCodesAndAltCodes) {
  const auto c = catalog();
  struct Case {
    std::string query;
    std::vector<std::string> found;
  };
  const Case cases[] = {
      {"", {}},
      {"   ", {}},
      {"U+00A9", {"©"}},
      {"u+00a9", {"©"}},
      {"0x00a9", {"©"}},
      {"00a9", {"©"}},
      {"a9", {}},  // two digits are no code, and no name holds them
      {"alt0169", {"©"}},
      {"alt+0169", {"©"}},
      {"alt169", {}},  // the stored code has a leading zero
      {"alt241", {"±"}},
      {"1f600", {"😀"}},
      {"star", {"★"}},
      {"shoot", {"★"}},  // a piece of a many-word keyword
      {"sign", {"©", "®", "±"}},
      {"copyright sign", {"©"}},
      {"plus", {"±"}},  // name words split at hyphens
      {"nothing-like-this", {}},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(chars(c.search(k.query, CharacterTab::symbols)), k.found) << k.query;
  }
  EXPECT_TRUE(c.search("star", CharacterTab::emoji).empty());
}

TEST(CharacterCatalogTest, SearchRanksBySumOfFitsAndSkipsRepeats) {
  const auto c = catalog();
  // "face": keyword of ☺ (1) beats name word containment; ★ appears once, from its set.
  EXPECT_EQ(chars(c.search("face", CharacterTab::symbols)), (std::vector<std::string>{"☺", "😀"}));
  const auto stars = c.search("black", CharacterTab::symbols);
  ASSERT_EQ(stars.size(), 1u);
  // A kaomoji face typed without spaces is found first with a fit of 0, whatever its case.
  const auto faces = c.search("(O_O)", CharacterTab::kaomoji);
  ASSERT_FALSE(faces.empty());
  EXPECT_EQ(faces[0].char_, "(O_O)");
  EXPECT_EQ(characterFit(faces[0], "(o_o)"), 0);
  // This face is also in "magic", but only its first group's words count.
  const auto sparkles = c.search("(ﾉ◕ヮ◕)ﾉ*:･ﾟ✧ magic", CharacterTab::kaomoji);
  EXPECT_TRUE(sparkles.empty());
  // "there there" is split for the prefix rule but must be whole for the exact one.
  CharacterEntry comfort{"x", "Comfort", std::nullopt, {"there there"}};
  EXPECT_EQ(characterFit(comfort, "there"), 2);
  EXPECT_EQ(characterFit(comfort, "there there"), 1);
  EXPECT_EQ(characterFit(comfort, "ere"), 3);
  EXPECT_EQ(characterFit(comfort, "zzz"), std::nullopt);
}

TEST(CharacterCatalogTest, ResultsStopAtThreeHundred) {
  Json symbols = Json::parse(R"({"blocks": [{"name": "Many", "first": 0, "last": 1,
    "sections": [{"title": "All", "chars": []}]}], "sets": []})");
  for (int i = 0; i < 400; ++i) {
    symbols["blocks"][0]["sections"][0]["chars"].push_back(Json::array({0x4E00 + i, "IDEOGRAPH"}));
  }
  const auto c = BundledCharacterCatalog::fromJson(keywordsAsset(), symbols, textStylesAsset());
  const auto found = c.search("ideograph", CharacterTab::symbols);
  ASSERT_EQ(found.size(), 300u);
  EXPECT_EQ(found.back().char_, "\u4F2B");  // the 300th in catalogue order
}

TEST(CharacterCatalogTest, EntryTexts) {
  const CharacterEntry grin{"😀", "GRINNING FACE", std::nullopt, {}};
  EXPECT_EQ(grin.codePoints(), "U+1F600");
  EXPECT_EQ(grin.htmlCode(), "&#128512;");
  const CharacterEntry pair{"a\u00A9", "pair", std::nullopt, {}};
  EXPECT_EQ(pair.codePoints(), "U+0061 U+00A9");
  EXPECT_EQ(pair.htmlCode(), "&#97;&#169;");
  EXPECT_EQ(grin.toString(), "CharacterEntry(😀, GRINNING FACE)");
  EXPECT_EQ(grin, (CharacterEntry{"😀", "other", "1", {"x"}}));
}

TEST(CharacterCatalogTest, KeywordsIgnoreTheVariationSelector) {
  const auto c = catalog();
  EXPECT_EQ(c.keywordsFor("☺\uFE0F"), c.keywordsFor("☺"));
  EXPECT_EQ(c.keywordsFor("☺"), (std::vector<std::string>{"smile", "face"}));
  EXPECT_TRUE(c.keywordsFor("?").empty());
}

TEST(CharacterCatalogTest, ShippedAssetsLoad) {
  const auto folder = testing::testFixtures().parent_path().parent_path() / "data" / "characters";
  const auto c = loadCharacterCatalog(folder);
  EXPECT_GT(c.symbolGroups().size(), 10u);
  EXPECT_EQ(chars(c.search("U+2605", CharacterTab::symbols)), std::vector<std::string>{"★"});
  EXPECT_EQ(chars(c.search("alt1", CharacterTab::symbols)), std::vector<std::string>{"☺"});
  EXPECT_FALSE(c.keywordsFor("😀").empty());
  EXPECT_THROW((void)loadCharacterCatalog(folder / "missing"), JsonReadError);
}

}  // namespace
}  // namespace tolvara
