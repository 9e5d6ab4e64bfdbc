// The caption style value: lenient JSON reading with its ranges, the written key set, copyWith
// and its clearing flags, the caption's words and the colours behind them.
#include <gtest/gtest.h>

#include <vector>

#include "media/caption_style.h"
#include "support/json_keys.h"

namespace tolvara {
namespace {

using testing::keysOf;

TEST(CaptionStyle, DefaultsAndTheKeysWritten) {
  const CaptionStyle style = CaptionStyle::fromJson(Json::object());
  EXPECT_EQ(style, CaptionStyle{});
  EXPECT_EQ(CaptionStyle::fromJson(Json("not an object")), CaptionStyle{});
  EXPECT_EQ(keysOf(style.toJson()),
            (std::vector<std::string>{"placement", "textColor", "background", "backgroundColor",
                                      "opacity", "alignment", "font", "bold", "shadow",
                                      "lineSpacing", "padding"}));
  EXPECT_EQ(style.toJson()["textColor"], 4294967295u);
  EXPECT_EQ(style.toJson()["font"], "platform");

  CaptionStyle full = style.copyWith({.text = " Hi ",
                                      .placement = CaptionPlacement::blockAbove,
                                      .textScale = 1.5,
                                      .alignment = TextCardAlignment::right,
                                      .bold = true,
                                      .customFont = Json{{"family", "Lora"}, {"fileId", "a.ttf"}}});
  const Json written = full.toJson();
  EXPECT_EQ(keysOf(written),
            (std::vector<std::string>{"text", "placement", "textScale", "textColor", "background",
                                      "backgroundColor", "opacity", "alignment", "font", "bold",
                                      "shadow", "lineSpacing", "padding", "customFont"}));
  EXPECT_EQ(CaptionStyle::fromJson(written), full) << "a round trip keeps every field";
  EXPECT_EQ(CaptionStyle::fromJson(written).hash(), full.hash());
  EXPECT_NE(style.hash(), full.hash());
}

TEST(CaptionStyle, ReadsLeniently) {
  struct Case {
    const char* what;
    Json json;
    CaptionStyle expected;
  };
  const CaptionStyle d;
  const std::vector<Case> cases = {
      {"only spaces is no text", {{"text", "   "}}, d},
      {"text keeps its spaces", {{"text", " word "}}, d.copyWith({.text = " word "})},
      {"text that is not a string", {{"text", 5}}, d},
      {"textScale 3 is 2.5", {{"textScale", 3}}, d.copyWith({.textScale = 2.5})},
      {"textScale 0.1 is 0.5", {{"textScale", 0.1}}, d.copyWith({.textScale = 0.5})},
      {"textScale not a number is automatic", {{"textScale", "big"}}, d},
      {"padding 200 is 96", {{"padding", 200}}, d.copyWith({.padding = 96})},
      {"lineSpacing 0.5 is 0.9", {{"lineSpacing", 0.5}}, d.copyWith({.lineSpacing = 0.9})},
      {"opacity -1 is 0", {{"opacity", -1}}, d.copyWith({.opacity = 0})},
      {"opacity as text is 0.65", {{"opacity", "half"}}, d},
      {"unknown placement is bottom", {{"placement", "left"}}, d},
      {"unknown font is platform", {{"font", "comic"}}, d},
      {"known names",
       {{"placement", "top"},
        {"background", "solid"},
        {"font", "arial"},
        {"alignment", "distributed"}},
       d.copyWith({.placement = CaptionPlacement::top,
                   .background = CaptionBackground::solid,
                   .alignment = TextCardAlignment::distributed,
                   .font = TextCardFont::arial})},
      {"colours are taken as integers unchanged",
       {{"textColor", 0x00123456}, {"backgroundColor", 1.5}},
       d.copyWith({.textColor = 0x00123456u})},
      {"only true counts", {{"bold", "yes"}, {"shadow", true}}, d.copyWith({.shadow = true})},
      {"a font without a family is none", {{"customFont", Json{{"path", "/x.ttf"}}}}, d},
      {"a font that is not an object is none", {{"customFont", "Lora"}}, d},
  };
  for (const Case& c : cases) EXPECT_EQ(CaptionStyle::fromJson(c.json), c.expected) << c.what;
}

TEST(CaptionStyle, CopyWithFlagsWinAndWords) {
  const CaptionStyle sized =
      CaptionStyle{}.copyWith({.text = "a", .textScale = 2, .customFont = Json{{"family", "X"}}});
  const CaptionStyle cleared = sized.copyWith({.text = "b",
                                               .textScale = 1.2,
                                               .customFont = Json{{"family", "Y"}},
                                               .clearText = true,
                                               .automaticSize = true,
                                               .clearCustomFont = true});
  EXPECT_FALSE(cleared.text);
  EXPECT_FALSE(cleared.textScale);
  EXPECT_FALSE(cleared.customFont);

  EXPECT_EQ(CaptionStyle::fromJson({{"text", "  caption \n"}}).wordsFor("post"), "caption");
  EXPECT_EQ(CaptionStyle{}.wordsFor("  the post  "), "  the post  ")
      << "the post's words are used as they are";
}

TEST(CaptionStyle, BackgroundColours) {
  struct Case {
    const char* what;
    CaptionStyle::Changes changes;
    std::uint32_t fill;
    std::uint32_t opaque;
  } const cases[] = {
      {"none is clear, and black over video",
       {.background = CaptionBackground::none},
       0,
       0xFF000000u},
      {"dark is black at the opacity", {}, 0xA6000000u, 0xFF000000u},
      {"light at 0.65 is a grey of 166 over video",
       {.background = CaptionBackground::translucentLight},
       0xA6FFFFFFu,
       0xFFA6A6A6u},
      {"a solid colour is made opaque, then given the opacity",
       {.background = CaptionBackground::solid, .backgroundColor = 0x00FF0000u, .opacity = 0.5},
       0x80FF0000u,
       0xFF800000u},
      {"solid at full opacity",
       {.background = CaptionBackground::solid, .backgroundColor = 0x10336699u, .opacity = 1},
       0xFF336699u,
       0xFF336699u},
  };
  for (const Case& c : cases) {
    const CaptionStyle style = CaptionStyle{}.copyWith(c.changes);
    EXPECT_EQ(style.backgroundFill(), c.fill) << c.what;
    EXPECT_EQ(style.opaqueBackgroundArgb(), c.opaque) << c.what;
  }
  EXPECT_EQ(captionPlacementDescription(CaptionPlacement::blockAbove),
            "In a band above the photo, which is scaled to fit below it");
  EXPECT_EQ(captionBackgroundLabel(CaptionBackground::solid), "Colour");
}

}  // namespace
}  // namespace tolvara
