// The classic card controls applied to designed cards: words and handle colour, size and
// position, margin and card colour.
#include "media/card_design_edits.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/card_designs.h"

namespace tolvara {
namespace {

using testing_support::blockOf;
using testing_support::templateDesign;
using testing_support::withBlocks;

TEST(CardDesignEdits, ReadsTheBlocksOrTheEditorDefaults) {
  const CardDesignEdits empty{withBlocks({})};
  EXPECT_EQ(empty.wordsBlock(), std::nullopt);
  EXPECT_EQ(empty.handleBlock(), std::nullopt);
  EXPECT_EQ(empty.signatureBlock(), std::nullopt);
  EXPECT_EQ(empty.wordsColor(), 0xFFFFFFFFu);
  EXPECT_EQ(empty.wordsPosition(), TextCardTextPosition::center);
  EXPECT_EQ(empty.wordsSize(), 96);
  EXPECT_EQ(empty.wordsLineHeight(), 1.25);
  EXPECT_EQ(empty.handleColor(), 0x9EFFFFFFu);
  EXPECT_EQ(empty.handlePosition(), TextCardHandlePosition::bottomRight);
  EXPECT_EQ(empty.handleSize(), 28);
  EXPECT_EQ(empty.cardColor(), 0xFF000000u);

  // The first block of each role counts; later ones are left alone.
  const CardDesignEdits view{withBlocks({
      blockOf(CardBlockRole::custom, CardAnchor::bottomLeft, 0xFF111111),
      blockOf(CardBlockRole::postText, CardAnchor::topRight, 0xFF123456)
          .copyWith({.size = 70, .lineHeight = 1.5}),
      blockOf(CardBlockRole::postText, CardAnchor::bottomLeft, 0xFF654321),
      blockOf(CardBlockRole::handle, CardAnchor::center, 0x80ABCDEF).copyWith({.size = 40}),
  })};
  EXPECT_EQ(view.wordsColor(), 0xFF123456u);
  EXPECT_EQ(view.wordsPosition(), TextCardTextPosition::top);
  EXPECT_EQ(view.wordsSize(), 70);
  EXPECT_EQ(view.wordsLineHeight(), 1.5);
  EXPECT_EQ(view.handleColor(), 0x80ABCDEFu);
  EXPECT_EQ(view.handlePosition(), std::nullopt) << "a middle-row handle has no classic position";
  EXPECT_EQ(view.handleSize(), 40);
  // Without a handle block its colour is the words colour at alpha 0x9E.
  EXPECT_EQ(CardDesignEdits(templateDesign("vinyl")).handleColor(), 0x9EFFFFFFu);

  const struct {
    CardAnchor anchor;
    TextCardTextPosition words;
    std::optional<TextCardHandlePosition> handle;
  } anchors[] = {
      {CardAnchor::topLeft, TextCardTextPosition::top, TextCardHandlePosition::topLeft},
      {CardAnchor::topCenter, TextCardTextPosition::top, TextCardHandlePosition::topCenter},
      {CardAnchor::topRight, TextCardTextPosition::top, TextCardHandlePosition::topRight},
      {CardAnchor::centerLeft, TextCardTextPosition::center, std::nullopt},
      {CardAnchor::center, TextCardTextPosition::center, std::nullopt},
      {CardAnchor::centerRight, TextCardTextPosition::center, std::nullopt},
      {CardAnchor::bottomLeft, TextCardTextPosition::bottom, TextCardHandlePosition::bottomLeft},
      {CardAnchor::bottomCenter, TextCardTextPosition::bottom,
       TextCardHandlePosition::bottomCenter},
      {CardAnchor::bottomRight, TextCardTextPosition::bottom, TextCardHandlePosition::bottomRight},
  };
  for (const auto& c : anchors) {
    const CardDesignEdits at{withBlocks(
        {blockOf(CardBlockRole::postText, c.anchor), blockOf(CardBlockRole::handle, c.anchor)})};
    EXPECT_EQ(at.wordsPosition(), c.words) << enumName(c.anchor);
    EXPECT_EQ(at.handlePosition(), c.handle) << enumName(c.anchor);
  }
}

TEST(CardDesignEdits, WordsEditsNeedAWordsBlock) {
  const CardDesign noWords = withBlocks({blockOf(CardBlockRole::handle)});
  const CardDesignEdits view{noWords};
  EXPECT_EQ(view.withWordsSize(120), noWords);
  EXPECT_EQ(view.withWordsLineHeight(2), noWords);
  EXPECT_EQ(view.withWordsPosition(TextCardTextPosition::bottom), noWords);
  EXPECT_EQ(view.withWordsColor(0xFF00FF00), noWords);
}

TEST(CardDesignEdits, NumbersAreClampedAndRounded) {
  const CardDesign minimal = templateDesign("minimal");
  const CardDesignEdits view{minimal};
  const struct {
    double given;
    double expected;
  } sizes[] = {{300, 240}, {20, 24}, {96.5, 97}, {96.4, 96}, {24, 24}},
    lineHeights[] = {{3, 2.2}, {1.337, 1.34}, {0.5, 0.9}, {1.5, 1.5}},
    margins[] = {{10, 24}, {80.4, 80}, {80.5, 81}, {500, 240}},
    handleSizes[] = {{120, 96}, {10, 14}, {30.5, 31}};
  for (const auto& c : sizes) {
    const CardDesign out = view.withWordsSize(c.given);
    EXPECT_EQ(CardDesignEdits(out).wordsSize(), c.expected) << c.given;
    EXPECT_EQ(out.blocks[1], minimal.blocks[1]) << "only the words block changes";
  }
  for (const auto& c : lineHeights) {
    EXPECT_EQ(CardDesignEdits(view.withWordsLineHeight(c.given)).wordsLineHeight(), c.expected)
        << c.given;
  }
  for (const auto& c : margins) EXPECT_EQ(view.withMargin(c.given).margin, c.expected) << c.given;
  for (const auto& c : handleSizes) {
    EXPECT_EQ(CardDesignEdits(view.withHandleSize(c.given)).handleSize(), c.expected) << c.given;
  }
}

TEST(CardDesignEdits, WordsColourCarriesBlocksDrawnInIt) {
  CardDesign minimal = templateDesign("minimal");
  minimal.blocks.push_back(blockOf(CardBlockRole::custom, CardAnchor::topLeft, 0xFF123456));
  const CardDesign out = CardDesignEdits(minimal).withWordsColor(0xFF00FF00);
  ASSERT_EQ(out.blocks.size(), 4u);
  EXPECT_EQ(out.blocks[0].color, 0xFF00FF00u) << "words";
  EXPECT_EQ(out.blocks[1].color, 0x9900FF00u) << "handle keeps its own alpha";
  EXPECT_EQ(out.blocks[2].color, 0xFF00FF00u) << "signature";
  EXPECT_EQ(out.blocks[3].color, 0xFF123456u) << "another colour stays";

  // Words always take the new colour, at their own alpha, whatever colour they had.
  const CardDesign two =
      withBlocks({blockOf(CardBlockRole::postText, CardAnchor::center, 0x80FF0000),
                  blockOf(CardBlockRole::postText, CardAnchor::center, 0xFF0000FF)});
  const CardDesign recoloured = CardDesignEdits(two).withWordsColor(0x2200FF00);
  EXPECT_EQ(recoloured.blocks[0].color, 0x8000FF00u);
  EXPECT_EQ(recoloured.blocks[1].color, 0xFF00FF00u);
}

TEST(CardDesignEdits, WordsPositionKeepsTheColumn) {
  const struct {
    CardAnchor from;
    TextCardTextPosition position;
    CardAnchor to;
  } cases[] = {
      {CardAnchor::centerLeft, TextCardTextPosition::bottom, CardAnchor::bottomLeft},
      {CardAnchor::topRight, TextCardTextPosition::bottom, CardAnchor::bottomRight},
      {CardAnchor::bottomCenter, TextCardTextPosition::top, CardAnchor::topCenter},
      {CardAnchor::topLeft, TextCardTextPosition::center, CardAnchor::centerLeft},
  };
  for (const auto& c : cases) {
    const CardDesign design =
        withBlocks({blockOf(CardBlockRole::postText, c.from)
                        .copyWith({.offsetX = 0.3, .offsetY = -0.4, .maxHeight = 0.5})});
    const CardDesign out = CardDesignEdits(design).withWordsPosition(c.position);
    EXPECT_EQ(out.blocks[0].anchor, c.to) << enumName(c.from);
    EXPECT_EQ(out.blocks[0].offsetY, 0);
    EXPECT_EQ(out.blocks[0].offsetX, 0.3);
    EXPECT_EQ(out.blocks[0].maxHeight, 0.5) << "no template: kept";
    EXPECT_TRUE(out.placeWords);
  }

  // A design from a template gets that template's words height back.
  const struct {
    const char* id;
    double maxHeight;
  } heights[] = {{"minimal", 0.72}, {"gradientWave", 0.7}, {"polaroid", 0.26}};
  for (const auto& c : heights) {
    CardDesign design = templateDesign(c.id);
    const auto words = std::find_if(design.blocks.begin(), design.blocks.end(), [](const auto& b) {
      return b.role == CardBlockRole::postText;
    });
    words->maxHeight = 0.2;
    const CardDesign out = CardDesignEdits(design).withWordsPosition(TextCardTextPosition::top);
    EXPECT_EQ(CardDesignEdits(out).wordsBlock()->maxHeight, c.maxHeight) << c.id;
  }
  CardDesign unknown = withBlocks({blockOf(CardBlockRole::postText).copyWith({.maxHeight = 0.2})});
  unknown.templateId = "retro";
  EXPECT_EQ(
      CardDesignEdits(unknown).withWordsPosition(TextCardTextPosition::top).blocks[0].maxHeight,
      0.2);
}

TEST(CardDesignEdits, NewHandleBlock) {
  // Placed by the template that has none of its own, else clear of a bottom-right signature.
  const struct {
    const char* name;
    CardDesign design;
    CardAnchor anchor;
    TextCardAlignment alignment;
  } cases[] = {
      {"vinyl", templateDesign("vinyl"), CardAnchor::topRight, TextCardAlignment::right},
      {"gradientWave", templateDesign("gradientWave"), CardAnchor::bottomLeft,
       TextCardAlignment::left},
      {"neon", templateDesign("neon"), CardAnchor::bottomCenter, TextCardAlignment::center},
      {"sunset", templateDesign("sunset"), CardAnchor::topLeft, TextCardAlignment::left},
      {"signature bottom right",
       withBlocks({blockOf(CardBlockRole::signature, CardAnchor::bottomRight)}),
       CardAnchor::bottomLeft, TextCardAlignment::left},
      {"signature elsewhere", withBlocks({blockOf(CardBlockRole::signature, CardAnchor::topRight)}),
       CardAnchor::bottomRight, TextCardAlignment::right},
      {"no blocks", withBlocks({}), CardAnchor::bottomRight, TextCardAlignment::right},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CardDesign out = CardDesignEdits(c.design).withHandleBlock();
    ASSERT_EQ(out.blocks.size(), c.design.blocks.size() + 1);
    EXPECT_EQ(out.blocks.back().anchor, c.anchor);
    EXPECT_EQ(out.blocks.back().alignment, c.alignment);
    EXPECT_TRUE(out.placeHandle);
    EXPECT_EQ(std::vector<CardTextBlock>(out.blocks.begin(), out.blocks.end() - 1),
              c.design.blocks);
  }

  // The whole block: the words font and the words colour at alpha 0x9E.
  CardDesign serif =
      withBlocks({blockOf(CardBlockRole::postText, CardAnchor::center, 0xFF204060)
                      .copyWith({.font = TextCardFont::timesNewRoman,
                                 .customFont = CaptionFontReference{"Own", std::nullopt,
                                                                    std::nullopt, std::nullopt},
                                 .size = 90,
                                 .weight = 800,
                                 .italic = true})});
  EXPECT_EQ(CardDesignEdits(serif).withHandleBlock().blocks.back(),
            (CardTextBlock{.role = CardBlockRole::handle,
                           .anchor = CardAnchor::bottomRight,
                           .maxHeight = 0.4,
                           .font = TextCardFont::timesNewRoman,
                           .size = 28,
                           .weight = 500,
                           .color = 0x9E204060,
                           .alignment = TextCardAlignment::right,
                           .maxLines = 1,
                           .gapBefore = 20}));

  const CardDesign minimal = templateDesign("minimal");
  EXPECT_EQ(CardDesignEdits(minimal).withHandleBlock(), minimal) << "already has one";
}

TEST(CardDesignEdits, HandleEditsAddTheBlockFirst) {
  const CardDesign vinyl = templateDesign("vinyl");
  const CardDesign sized = CardDesignEdits(vinyl).withHandleSize(50);
  const CardDesignEdits view{sized};
  ASSERT_TRUE(view.handleBlock().has_value());
  EXPECT_EQ(view.handleSize(), 50);
  EXPECT_EQ(view.handleBlock()->anchor, CardAnchor::topRight);
  EXPECT_TRUE(sized.placeHandle);

  EXPECT_EQ(CardDesignEdits(vinyl).withHandleColor(0x33FF0000).blocks.back().color, 0xFFFF0000u);
  CardDesign minimal = templateDesign("minimal");
  const CardDesign red = CardDesignEdits(minimal).withHandleColor(0x33FF0000);
  EXPECT_EQ(CardDesignEdits(red).handleColor(), 0xFFFF0000u);
  EXPECT_FALSE(red.placeHandle) << "an existing handle keeps its placement";
  EXPECT_EQ(CardDesignEdits(red).withHandleColorLikeWords().blocks[1].color, 0x9E16141Au);

  const struct {
    TextCardHandlePosition position;
    CardAnchor anchor;
    TextCardAlignment alignment;
  } positions[] = {
      {TextCardHandlePosition::automatic, CardAnchor::bottomRight, TextCardAlignment::right},
      {TextCardHandlePosition::bottomRight, CardAnchor::bottomRight, TextCardAlignment::right},
      {TextCardHandlePosition::bottomLeft, CardAnchor::bottomLeft, TextCardAlignment::left},
      {TextCardHandlePosition::bottomCenter, CardAnchor::bottomCenter, TextCardAlignment::center},
      {TextCardHandlePosition::topLeft, CardAnchor::topLeft, TextCardAlignment::left},
      {TextCardHandlePosition::topCenter, CardAnchor::topCenter, TextCardAlignment::center},
      {TextCardHandlePosition::topRight, CardAnchor::topRight, TextCardAlignment::right},
  };
  minimal.blocks[1] = minimal.blocks[1].copyWith({.offsetX = 0.2, .offsetY = 0.1});
  for (const auto& c : positions) {
    EXPECT_EQ(cardAnchorOfHandlePosition(c.position), c.anchor) << enumName(c.position);
    const CardDesign out = CardDesignEdits(minimal).withHandlePosition(c.position);
    EXPECT_EQ(out.blocks[1].anchor, c.anchor) << enumName(c.position);
    EXPECT_EQ(out.blocks[1].alignment, c.alignment) << enumName(c.position);
    EXPECT_EQ(out.blocks[1].offsetX, 0);
    EXPECT_EQ(out.blocks[1].offsetY, 0);
    EXPECT_TRUE(out.placeHandle);
  }
}

TEST(CardDesignEdits, DesignWithHandleOnlyWhenAHandleIsShown) {
  const CardDesign vinyl = templateDesign("vinyl");
  EXPECT_EQ(designWithHandle(vinyl, std::nullopt), vinyl);
  EXPECT_EQ(designWithHandle(vinyl, std::string()), CardDesignEdits(vinyl).withHandleBlock());
  EXPECT_EQ(designWithHandle(vinyl, std::string("@me")).blocks.back().role, CardBlockRole::handle);
  const CardDesign minimal = templateDesign("minimal");
  EXPECT_EQ(designWithHandle(minimal, std::string("@me")), minimal);
}

// A design holds at most twelve blocks: a thirteenth would be dropped when the design is read
// back, and with it the handle the user just styled.
TEST(CardDesignEdits, NoHandleBlockBeyondTwelveBlocks) {
  const CardDesign full =
      withBlocks(std::vector<CardTextBlock>(kMaxCardBlocks, blockOf(CardBlockRole::custom)));
  const CardDesignEdits view{full};
  EXPECT_EQ(view.withHandleBlock(), full);
  EXPECT_EQ(view.withHandleColor(0xFFFF0000), full);
  EXPECT_EQ(view.withHandleColorLikeWords(), full);
  EXPECT_EQ(view.withHandlePosition(TextCardHandlePosition::topLeft), full);
  EXPECT_EQ(view.withHandleSize(40), full);
  EXPECT_EQ(designWithHandle(full, std::string("@me")), full);

  // Eleven blocks still take one, and it survives the way through storage.
  const CardDesign eleven =
      withBlocks(std::vector<CardTextBlock>(kMaxCardBlocks - 1, blockOf(CardBlockRole::custom)));
  const CardDesign withOne = CardDesignEdits(eleven).withHandleSize(40);
  EXPECT_EQ(CardDesign::tryParse(Json::parse(withOne.toJson().dump())), withOne);
}

TEST(CardDesignEdits, CardColour) {
  const CardDesign wave = templateDesign("gradientWave");
  EXPECT_EQ(CardDesignEdits(wave).cardColor(), 0xFF7D00FFu);
  EXPECT_EQ(CardDesignEdits(templateDesign("sunset")).cardColor(), 0xFFFFD36Eu);
  EXPECT_EQ(CardDesignEdits(templateDesign("minimal")).cardColor(), 0xFFF7F4EEu);
  const CardDesign green = CardDesignEdits(wave).withCardColor(0x8000FF00);
  EXPECT_EQ(green.background.kind, CardFillKind::solid);
  EXPECT_EQ(green.background.color, 0xFF00FF00u);
  EXPECT_EQ(
      green.background.copyWith({.kind = wave.background.kind, .color = wave.background.color}),
      wave.background)
      << "stops, angle and pattern stay";
  EXPECT_EQ(green.blocks, wave.blocks);

  // Stops emptied in code leave the fill colour to answer.
  CardDesign noStops = wave;
  noStops.background.colors.clear();
  noStops.background.color = 0xFF101010;
  EXPECT_EQ(CardDesignEdits(noStops).cardColor(), 0xFF101010u);
}

TEST(CardDesignEdits, AlignmentOfAnAnchorColumn) {
  for (int row = 0; row < 3; ++row) {
    EXPECT_EQ(cardAlignmentAt(cardAnchorAt(row, 0)), TextCardAlignment::left);
    EXPECT_EQ(cardAlignmentAt(cardAnchorAt(row, 1)), TextCardAlignment::center);
    EXPECT_EQ(cardAlignmentAt(cardAnchorAt(row, 2)), TextCardAlignment::right);
  }
}

}  // namespace
}  // namespace tolvara
