// Card designs as stored JSON: what is written reads back unchanged, and stored values that are
// missing, of the wrong type, unknown or out of range fall back or are clamped.
#include "media/card_design.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "support/card_designs.h"
#include "support/json_keys.h"

namespace tolvara {
namespace {

using testing::keysOf;
using testing_support::blockOf;

CaptionFontReference downloadedFont(const std::string& family, std::int64_t bytes) {
  return {family, std::nullopt, std::nullopt, CatalogFontSource{"inter", "5.0.1", bytes}};
}

// A design with every part away from its defaults.
CardDesign richDesign() {
  CardDesign d;
  d.kind = CardKind::audio;
  d.templateId = "neon";
  d.background = CardBackground{}.copyWith({.kind = CardFillKind::radial,
                                            .color = 0x80123456,
                                            .colors = std::vector<std::uint32_t>{1, 2, 0xFFFFFFFF},
                                            .angle = 135.5,
                                            .centerX = 0.25,
                                            .centerY = 1.0,
                                            .radius = 1.2,
                                            .pattern = CardPattern::grid,
                                            .patternColor = 0,
                                            .patternScale = 64,
                                            .patternThickness = 2,
                                            .patternAngle = 0,
                                            .grain = 0.35,
                                            .vignette = 0.55,
                                            .photoBlur = 12.5,
                                            .photoDimming = 0.8,
                                            .photoZoom = 4,
                                            .photoOffsetX = -1,
                                            .photoOffsetY = 0.3});
  d.cover = CardCoverLayer{}.copyWith({.visible = true,
                                       .size = 0.1,
                                       .anchor = CardAnchor::bottomRight,
                                       .offsetX = -0.5,
                                       .offsetY = 1,
                                       .shape = CardCoverShape::vinyl,
                                       .cornerRadius = 0.5,
                                       .borderWidth = 80,
                                       .borderColor = 0x00FF00FF,
                                       .shadow = 0,
                                       .shadowBlur = 120,
                                       .shadowOffsetY = -120,
                                       .rotation = -3});
  d.waveform = CardWaveformLayer{}.copyWith({.visible = true,
                                             .style = CardWaveformStyle::dots,
                                             .color = 0x10FFFFFF,
                                             .opacity = 0,
                                             .thickness = 60,
                                             .bars = 256,
                                             .height = 0.03,
                                             .width = 0.1,
                                             .anchor = CardAnchor::topLeft,
                                             .offsetX = 0.125,
                                             .offsetY = -1});
  CardTextBlock words = blockOf(CardBlockRole::postText)
                            .copyWith({.visible = false,
                                       .anchor = CardAnchor::topRight,
                                       .offsetX = -1,
                                       .offsetY = 0.5,
                                       .width = 0.2,
                                       .maxHeight = 0.05,
                                       .font = TextCardFont::arial,
                                       .customFont = downloadedFont("Inter", 123456),
                                       .size = 320,
                                       .autoFit = true,
                                       .weight = 900,
                                       .italic = true,
                                       .letterSpacing = -0.1,
                                       .lineHeight = 2.5,
                                       .color = 0,
                                       .outlineWidth = 24,
                                       .outlineColor = 0x11223344,
                                       .shadowBlur = 60,
                                       .shadowOffsetY = -40,
                                       .shadowColor = 0xFF00FF00,
                                       .alignment = TextCardAlignment::distributed,
                                       .uppercase = true,
                                       .maxLines = 20,
                                       .gapBefore = 200});
  CardTextBlock own = blockOf(CardBlockRole::custom)
                          .copyWith({.text = "The Daily Post ✨",
                                     .customFont = CaptionFontReference{"My Font", "/fonts/my.ttf",
                                                                        "f-1", std::nullopt}});
  d.blocks = {words, own, blockOf(CardBlockRole::albumYear)};
  d.margin = 0;
  d.placeWords = true;
  d.placeHandle = true;
  return d;
}

TEST(CardDesign, StoredNamesLabelsAndAnchorGrid) {
  EXPECT_EQ(
      (std::vector<std::string_view>(EnumTraits<CardAnchor>::names.begin(),
                                     EnumTraits<CardAnchor>::names.end())),
      (std::vector<std::string_view>{"topLeft", "topCenter", "topRight", "centerLeft", "center",
                                     "centerRight", "bottomLeft", "bottomCenter", "bottomRight"}));
  EXPECT_EQ((std::vector<std::string_view>(EnumTraits<CardBlockRole>::names.begin(),
                                           EnumTraits<CardBlockRole>::names.end())),
            (std::vector<std::string_view>{"postText", "handle", "signature", "title", "artist",
                                           "albumYear", "custom"}));
  EXPECT_EQ(enumLabel(CardBlockRole::handle), "@handle");
  EXPECT_EQ(enumLabel(CardAnchor::center), "Middle");
  EXPECT_EQ(enumLabel(CardFillKind::solid), "Colour");
  EXPECT_EQ(enumLabel(CardCoverShape::vinyl), "Vinyl record");
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) {
      const CardAnchor anchor = cardAnchorAt(row, column);
      EXPECT_EQ(cardAnchorIndex(anchor), row * 3 + column);
      EXPECT_EQ(cardAnchorRow(anchor), row);
      EXPECT_EQ(cardAnchorColumn(anchor), column);
    }
  }
  EXPECT_EQ(cardAnchorAt(2, 0), CardAnchor::bottomLeft);
  EXPECT_EQ(cardAnchorAt(0, 1), CardAnchor::topCenter);
}

TEST(CardDesign, WritesKeysInOrderWithNumbersAsStored) {
  const CardDesign bare = *CardDesign::tryParse(Json{{"kind", "audio"}});
  const Json json = bare.toJson();
  EXPECT_EQ(keysOf(json), (std::vector<std::string>{"kind", "background", "cover", "waveform",
                                                    "blocks", "margin"}));
  EXPECT_EQ(
      keysOf(json["background"]),
      (std::vector<std::string>{"kind", "color", "colors", "angle", "centerX", "centerY", "radius",
                                "pattern", "patternColor", "patternScale", "patternThickness",
                                "patternAngle", "grain", "vignette", "photoBlur", "photoDimming",
                                "photoZoom", "photoOffsetX", "photoOffsetY"}));
  EXPECT_EQ(keysOf(json["cover"]),
            (std::vector<std::string>{"visible", "size", "anchor", "offsetX", "offsetY", "shape",
                                      "cornerRadius", "borderWidth", "borderColor", "shadow",
                                      "shadowBlur", "shadowOffsetY", "rotation"}));
  EXPECT_EQ(keysOf(json["waveform"]),
            (std::vector<std::string>{"visible", "style", "color", "opacity", "thickness", "bars",
                                      "height", "width", "anchor", "offsetX", "offsetY"}));
  // Whole numbers of floating-point fields keep their fraction; colours and counts are integers.
  const std::string text = json.dump();
  EXPECT_NE(text.find(R"("margin":80.0)"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("color":4278190080)"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("colors":[4286382335,4278190080])"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("bars":64,)"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("angle":0.0,)"), std::string::npos) << text;

  const Json rich = richDesign().toJson();
  EXPECT_EQ(keysOf(rich),
            (std::vector<std::string>{"kind", "template", "background", "cover", "waveform",
                                      "blocks", "margin", "placeWords", "placeHandle"}));
  EXPECT_EQ(
      keysOf(rich["blocks"][1]),
      (std::vector<std::string>{
          "role",         "text",       "visible",       "anchor",      "offsetX",   "offsetY",
          "width",        "maxHeight",  "font",          "customFont",  "size",      "autoFit",
          "weight",       "italic",     "letterSpacing", "lineHeight",  "color",     "outlineWidth",
          "outlineColor", "shadowBlur", "shadowOffsetY", "shadowColor", "alignment", "uppercase",
          "maxLines",     "gapBefore"}));
  // No own words and no custom font: neither key is written.
  const Json plain = rich["blocks"][2];
  EXPECT_FALSE(plain.contains("text"));
  EXPECT_FALSE(plain.contains("customFont"));
  EXPECT_EQ(plain["weight"].dump(), "600");
  EXPECT_EQ(plain["maxLines"].dump(), "0");
  EXPECT_EQ(plain["size"].dump(), "64.0");
}

TEST(CardDesign, ReadsBackWhatItWrote) {
  CardDesign threeStops;
  threeStops.background.kind = CardFillKind::linear;
  threeStops.background.colors = {0xFF7D00FF, 0xFFFF2D55, 0xFFFF9500};
  threeStops.templateId = "";
  CardDesign oneBlock;
  oneBlock.placeHandle = true;
  oneBlock.blocks = {blockOf(CardBlockRole::handle).copyWith({.text = "ignored but kept"})};
  const struct {
    const char* name;
    CardDesign design;
  } cases[] = {
      {"defaults", CardDesign{}},
      {"every value changed", richDesign()},
      {"three gradient stops and an empty template id", threeStops},
      {"one block, handle placed", oneBlock},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Through text, as the settings and target options keep it.
    const Json stored = Json::parse(c.design.toJson().dump());
    const auto read = CardDesign::tryParse(stored);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, c.design);
    EXPECT_EQ(read->toJson().dump(), c.design.toJson().dump());

    const CardPreset preset{"Mine", c.design};
    EXPECT_EQ(CardPreset::tryParse(Json::parse(preset.toJson().dump())), preset);
  }
}

TEST(CardDesign, RefusesValuesThatAreNoDesign) {
  const char* cases[] = {
      "{}",
      R"("text")",
      "3",
      "null",
      "[]",
      R"([{"kind":"text"}])",
      R"({"kind":"video"})",
      R"({"kind":1})",
      R"({"template":"minimal","blocks":[]})",
  };
  for (const char* text : cases) {
    EXPECT_EQ(CardDesign::tryParse(Json::parse(text)), std::nullopt) << text;
  }
}

TEST(CardDesign, OnlyAKindReadsAsTheDefaults) {
  const auto read = CardDesign::tryParse(Json{{"kind", "audio"}});
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->kind, CardKind::audio);
  EXPECT_EQ(read->templateId, std::nullopt);
  EXPECT_EQ(read->background, CardBackground{});
  EXPECT_EQ(read->background.kind, CardFillKind::solid);
  EXPECT_EQ(read->background.color, 0xFF000000u);
  EXPECT_EQ(read->cover, CardCoverLayer{});
  EXPECT_FALSE(read->cover.visible);
  EXPECT_EQ(read->waveform, CardWaveformLayer{});
  EXPECT_FALSE(read->waveform.visible);
  EXPECT_TRUE(read->blocks.empty());
  EXPECT_EQ(read->margin, 80);
  EXPECT_FALSE(read->placeWords);
  EXPECT_FALSE(read->placeHandle);

  // Layers stored as something other than objects read as their defaults too.
  const auto odd = CardDesign::tryParse(Json::parse(
      R"({"kind":"text","template":7,"background":"red","cover":[1],"waveform":true,
          "blocks":{"role":"postText"},"placeWords":"yes","margin":"80"})"));
  ASSERT_TRUE(odd.has_value());
  EXPECT_EQ(*odd, CardDesign{});
}

TEST(CardDesign, BlockReaderFallsBackAndClamps) {
  using Get = std::function<double(const CardTextBlock&)>;
  const Get weight = [](const CardTextBlock& b) { return b.weight; };
  const Get colour = [](const CardTextBlock& b) { return static_cast<double>(b.color); };
  const Get size = [](const CardTextBlock& b) { return b.size; };
  const Get maxLines = [](const CardTextBlock& b) { return b.maxLines; };
  const Get role = [](const CardTextBlock& b) { return static_cast<int>(b.role); };
  const Get font = [](const CardTextBlock& b) { return static_cast<int>(b.font); };
  const Get anchor = [](const CardTextBlock& b) { return static_cast<int>(b.anchor); };
  const Get alignment = [](const CardTextBlock& b) { return static_cast<int>(b.alignment); };
  const Get visible = [](const CardTextBlock& b) { return b.visible ? 1 : 0; };
  const Get offsetX = [](const CardTextBlock& b) { return b.offsetX; };
  const Get lineHeight = [](const CardTextBlock& b) { return b.lineHeight; };
  const struct {
    const char* stored;
    Get get;
    double expected;
  } cases[] = {
      {R"({"weight":650})", weight, 700},
      {R"({"weight":649})", weight, 600},
      {R"({"weight":1000})", weight, 900},
      {R"({"weight":40})", weight, 100},
      {R"({"weight":250.4})", weight, 300},
      {R"({"weight":"700"})", weight, 600},
      {R"({"weight":-1e300})", weight, 100},
      {R"({"color":-1})", colour, 0xFFFFFFFF},
      {R"({"color":4294967295.0})", colour, 0xFFFFFFFF},
      {R"({"color":4294967296})", colour, 0},
      {R"({"color":18446744073709551615})", colour, 0xFFFFFFFF},
      {R"({"color":"0xFF000000"})", colour, 0xFFFFFFFF},
      {R"({"size":1e308})", size, 320},
      {R"({"size":5})", size, 12},
      {R"({"size":1000})", size, 320},
      {R"({"size":null})", size, 64},
      {R"({"maxLines":2.5})", maxLines, 3},
      {R"({"maxLines":-2.5})", maxLines, 0},
      {R"({"maxLines":1e19})", maxLines, 20},
      {R"({"maxLines":true})", maxLines, 0},
      {R"({"role":"boss"})", role, static_cast<int>(CardBlockRole::custom)},
      {R"({"role":"handle"})", role, static_cast<int>(CardBlockRole::handle)},
      {R"({"font":"comicSans"})", font, static_cast<int>(TextCardFont::original)},
      {R"({"font":"timesNewRoman"})", font, static_cast<int>(TextCardFont::timesNewRoman)},
      {R"({"anchor":4})", anchor, static_cast<int>(CardAnchor::center)},
      {R"({"anchor":"Bottom"})", anchor, static_cast<int>(CardAnchor::center)},
      {R"({"alignment":"justify"})", alignment, static_cast<int>(TextCardAlignment::justify)},
      {R"({"alignment":"middle"})", alignment, static_cast<int>(TextCardAlignment::left)},
      {R"({"visible":"false"})", visible, 1},
      {R"({"visible":false})", visible, 0},
      {R"({"offsetX":-3})", offsetX, -1},
      {R"({"offsetX":0.25})", offsetX, 0.25},
      {R"({"lineHeight":0})", lineHeight, 0.8},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.get(CardTextBlock::fromJson(Json::parse(c.stored))), c.expected) << c.stored;
  }

  // Text cannot carry them, but a value built in memory can: they read as the defaults.
  Json notANumber = Json::object();
  notANumber["gapBefore"] = std::numeric_limits<double>::quiet_NaN();
  notANumber["letterSpacing"] = std::numeric_limits<double>::infinity();
  notANumber["weight"] = -std::numeric_limits<double>::infinity();
  const CardTextBlock read = CardTextBlock::fromJson(notANumber);
  EXPECT_EQ(read.gapBefore, 20);
  EXPECT_EQ(read.letterSpacing, 0);
  EXPECT_EQ(read.weight, 600);

  // Everything missing, or not an object at all: the reader's defaults.
  EXPECT_EQ(CardTextBlock::fromJson(Json::object()), CardTextBlock{});
  EXPECT_EQ(CardTextBlock::fromJson(Json("postText")), CardTextBlock{});
  const CardTextBlock defaults = CardTextBlock::fromJson(Json::object());
  EXPECT_TRUE(defaults.text.empty());
  EXPECT_FALSE(defaults.toJson().contains("text"));

  // A custom font that is no font reference is dropped; the block stays.
  const CardTextBlock noFont =
      CardTextBlock::fromJson(Json::parse(R"({"role":"title","customFont":{"family":"  "}})"));
  EXPECT_EQ(noFont.role, CardBlockRole::title);
  EXPECT_EQ(noFont.customFont, std::nullopt);
}

TEST(CardDesign, LayerAndDesignReadersClamp) {
  const auto design = CardDesign::tryParse(Json::parse(R"({"kind":"text","margin":300,
      "background":{"colors":[1],"kind":"plaid","radius":0,"photoZoom":0.5,"patternAngle":720},
      "cover":{"size":5,"shape":"star","rotation":-400,"borderColor":16777215},
      "waveform":{"bars":1e300,"style":"wavy","opacity":2,"height":0}})"));
  ASSERT_TRUE(design.has_value());
  EXPECT_EQ(design->margin, 240);
  EXPECT_EQ(design->background.colors, (std::vector<std::uint32_t>{0xFF7D00FF, 0xFF000000}));
  EXPECT_EQ(design->background.kind, CardFillKind::solid);
  EXPECT_EQ(design->background.radius, 0.2);
  EXPECT_EQ(design->background.photoZoom, 1);
  EXPECT_EQ(design->background.patternAngle, 180);
  EXPECT_EQ(design->cover.size, 1);
  EXPECT_EQ(design->cover.shape, CardCoverShape::rounded);
  EXPECT_EQ(design->cover.rotation, -180);
  EXPECT_EQ(design->cover.borderColor, 0x00FFFFFFu);
  EXPECT_EQ(design->waveform.bars, 256);
  EXPECT_EQ(design->waveform.style, CardWaveformStyle::mirrored);
  EXPECT_EQ(design->waveform.opacity, 1);
  EXPECT_EQ(design->waveform.height, 0.03);

  const struct {
    const char* colors;
    std::vector<std::uint32_t> expected;
  } stops[] = {
      {"[1]", {0xFF7D00FF, 0xFF000000}},
      {"[1,2,3,4]", {1, 2, 3}},
      {R"([1,"x",2,3])", {1, 2}},
      {"[1.0,2,3]", {2, 3}},
      {"[1.0,2,3,4]", {2, 3}},
      {"[-1,4294967296]", {0xFFFFFFFF, 0}},
      {R"("#ff0000")", {0xFF7D00FF, 0xFF000000}},
  };
  for (const auto& c : stops) {
    const Json stored = Json::parse(std::string(R"({"colors":)") + c.colors + "}");
    EXPECT_EQ(CardBackground::fromJson(stored).colors, c.expected) << c.colors;
  }
  EXPECT_EQ(CardBackground::fromJson(std::nullopt), CardBackground{});
  EXPECT_EQ(CardCoverLayer::fromJson(Json(3)), CardCoverLayer{});
  EXPECT_EQ(CardWaveformLayer::fromJson(std::nullopt), CardWaveformLayer{});
}

TEST(CardDesign, KeepsTheFirstTwelveBlocksThatAreObjects) {
  Json many = Json::array();
  for (int i = 0; i < 15; ++i) many.push_back(Json{{"text", std::to_string(i)}});
  const auto twelve = CardDesign::tryParse(Json{{"kind", "text"}, {"blocks", many}});
  ASSERT_TRUE(twelve.has_value());
  ASSERT_EQ(twelve->blocks.size(), 12u);
  EXPECT_EQ(twelve->blocks.back().text, "11");

  const auto mixed =
      CardDesign::tryParse(Json::parse(R"({"kind":"text","blocks":[1,{"role":"handle"},"x"]})"));
  ASSERT_TRUE(mixed.has_value());
  ASSERT_EQ(mixed->blocks.size(), 1u);
  EXPECT_EQ(mixed->blocks[0].role, CardBlockRole::handle);

  // Entries that are dropped do not make room for the ones after the twelfth.
  Json padded = Json::array();
  for (int i = 0; i < 12; ++i) padded.push_back(i);
  padded.push_back(Json::object());
  const auto none = CardDesign::tryParse(Json{{"kind", "text"}, {"blocks", padded}});
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->blocks.empty());
}

TEST(CardDesign, CopiesChangeOnlyWhatIsGiven) {
  const CardDesign base = richDesign();
  const CardDesign same = base.copyWith({});
  EXPECT_EQ(same, base);
  const CardDesign moved = base.copyWith({.margin = 120, .placeWords = false});
  EXPECT_EQ(moved.margin, 120);
  EXPECT_FALSE(moved.placeWords);
  EXPECT_TRUE(moved.placeHandle);
  EXPECT_EQ(moved.kind, CardKind::audio);
  EXPECT_EQ(moved.templateId, "neon") << "not given: kept";
  EXPECT_EQ(base.copyWith({.templateId = "mono"}).templateId, "mono");
  // copyWith does not clamp: the readers and the edits do.
  EXPECT_EQ(base.copyWith({.margin = 999}).margin, 999);

  const CardTextBlock styled = base.blocks[1];
  ASSERT_TRUE(styled.customFont.has_value());
  EXPECT_EQ(styled.copyWith({.clearCustomFont = true}).customFont, std::nullopt);
  EXPECT_EQ(styled.copyWith({.customFont = downloadedFont("Inter", 1), .clearCustomFont = true})
                .customFont,
            std::nullopt)
      << "the clear flag wins";
  EXPECT_EQ(styled.copyWith({.customFont = downloadedFont("Inter", 1)}).customFont->family,
            "Inter");
  const CardTextBlock resized = styled.copyWith({.size = 40, .weight = 300});
  EXPECT_EQ(resized.size, 40);
  EXPECT_EQ(resized.weight, 300);
  EXPECT_EQ(resized.role, CardBlockRole::custom);
  EXPECT_EQ(resized.customFont, styled.customFont);
  EXPECT_EQ(resized.text, styled.text);

  const auto bigger = [](const CardTextBlock& b) { return b.copyWith({.size = b.size + 1}); };
  const CardDesign second = base.withBlock(1, bigger);
  EXPECT_EQ(second.blocks[1].size, base.blocks[1].size + 1);
  EXPECT_EQ(second.blocks[0], base.blocks[0]);
  EXPECT_EQ(second.blocks[2], base.blocks[2]);
  EXPECT_EQ(base.withBlock(5, bigger), base);
  EXPECT_EQ(base.withBlock(3, bigger), base);
  EXPECT_EQ(base.withBlock(-1, bigger), base);
}

TEST(CardDesign, CustomFontsOfVisibleBlocksOnceEach) {
  const CaptionFontReference inter = downloadedFont("Inter", 100);
  const CaptionFontReference interAgain = downloadedFont("Inter", 200);  // the same font
  const CaptionFontReference own{"Own", "/fonts/own.ttf", std::nullopt, std::nullopt};
  const CaptionFontReference hiddenOnly{"Hidden", std::nullopt, "f-9", std::nullopt};
  CardDesign d;
  d.blocks = {
      blockOf(CardBlockRole::postText).copyWith({.customFont = own}),
      blockOf(CardBlockRole::handle),
      blockOf(CardBlockRole::title).copyWith({.visible = false, .customFont = hiddenOnly}),
      blockOf(CardBlockRole::artist).copyWith({.customFont = inter}),
      blockOf(CardBlockRole::custom).copyWith({.customFont = interAgain}),
      blockOf(CardBlockRole::signature).copyWith({.customFont = own}),
  };
  EXPECT_EQ(d.customFonts(), (std::vector<CaptionFontReference>{own, inter}));
  EXPECT_TRUE(CardDesign{}.customFonts().empty());
}

TEST(CardDesign, PresetsNeedANameAndADesign) {
  const Json design = Json{{"kind", "text"}};
  const auto trimmed = CardPreset::tryParse(Json{{"name", "  Evening \n"}, {"design", design}});
  ASSERT_TRUE(trimmed.has_value());
  EXPECT_EQ(trimmed->name, "Evening");
  EXPECT_EQ(trimmed->design, CardDesign{});
  EXPECT_EQ(keysOf(trimmed->toJson()), (std::vector<std::string>{"name", "design"}));

  const Json refused[] = {
      Json{{"name", "   "}, {"design", design}},
      Json{{"name", 3}, {"design", design}},
      Json{{"design", design}},
      Json{{"name", "x"}},
      Json{{"name", "x"}, {"design", Json{{"kind", "poster"}}}},
      Json::array({"x", design}),
  };
  for (const Json& value : refused) {
    EXPECT_EQ(CardPreset::tryParse(value), std::nullopt) << value.dump();
  }
}

}  // namespace
}  // namespace tolvara
