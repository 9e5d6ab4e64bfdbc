// The built-in card templates: the designs they yield for text and audio cards, their lookup by
// id, and the card-shape classes.
#include "media/card_templates.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace tolvara {
namespace {

const CardTemplate& named(const std::string& id) {
  const CardTemplate* found = cardTemplateById(id);
  EXPECT_NE(found, nullptr) << id;
  return *found;
}

std::vector<CardBlockRole> rolesOf(const CardDesign& design) {
  std::vector<CardBlockRole> roles;
  for (const CardTextBlock& block : design.blocks) roles.push_back(block.role);
  return roles;
}

TEST(CardTemplates, TenInTheirOrderFoundById) {
  const struct {
    const char* id;
    const char* label;
    const char* description;
  } expected[] = {
      {"minimal", "Minimal", "Dark words on warm white, lots of room"},
      {"boldPoster", "Bold poster", "Huge capitals on TOLVARA yellow"},
      {"vinyl", "Vinyl", "A record with your cover as its label"},
      {"gradientWave", "Gradient wave", "A three-colour gradient and the sound across it"},
      {"photoOverlay", "Photo overlay", "Your photo or cover, dimmed, words over it"},
      {"newspaper", "Newspaper", "Serif type on grainy newsprint"},
      {"neon", "Neon", "Glowing colour on a dark grid"},
      {"polaroid", "Polaroid", "A tilted instant photo with a caption"},
      {"sunset", "Sunset", "A warm radial glow with soft stripes"},
      {"mono", "Monospace", "Terminal green on black, with grain"},
  };
  const auto& templates = kCardTemplates();
  ASSERT_EQ(templates.size(), std::size(expected));
  for (std::size_t i = 0; i < templates.size(); ++i) {
    SCOPED_TRACE(expected[i].id);
    EXPECT_EQ(templates[i].id, expected[i].id);
    EXPECT_EQ(templates[i].label, expected[i].label);
    EXPECT_EQ(templates[i].description, expected[i].description);
    EXPECT_EQ(cardTemplateById(std::string(expected[i].id)), &templates[i]);
    for (const CardKind kind : {CardKind::text, CardKind::audio}) {
      const CardDesign design = templates[i].design(kind);
      EXPECT_EQ(design.kind, kind);
      EXPECT_EQ(design.templateId, expected[i].id);
      EXPECT_EQ(cardTemplateLabel(design), expected[i].label);
      EXPECT_FALSE(design.placeWords);
      EXPECT_FALSE(design.placeHandle);
      // Every built-in design is one the readers would store unchanged: in range, whole weights.
      EXPECT_EQ(CardDesign::tryParse(Json::parse(design.toJson().dump())), design);
    }
  }
  EXPECT_EQ(cardTemplateById(std::nullopt), nullptr);
  EXPECT_EQ(cardTemplateById(std::string("Minimal")), nullptr);
  EXPECT_EQ(cardTemplateById(std::string("")), nullptr);
  EXPECT_EQ(cardTemplateLabel(CardDesign{}), "Custom");
  EXPECT_EQ(cardTemplateLabel(CardDesign{}.copyWith({.templateId = "retro"})), "Custom");
  EXPECT_EQ(cardTemplateLabel(named("neon").design(CardKind::audio)), "Neon");
}

TEST(CardTemplates, TextCardsKeepOnlyTheirOwnLayers) {
  for (const CardTemplate& t : kCardTemplates()) {
    SCOPED_TRACE(t.id);
    const CardDesign text = t.design(CardKind::text);
    const CardDesign built = t.build(CardKind::text);
    const bool keepsCover = t.id == "vinyl" || t.id == "polaroid";
    const bool keepsWave = t.id == "gradientWave";
    EXPECT_EQ(text.cover.visible, keepsCover && built.cover.visible);
    EXPECT_EQ(text.waveform.visible, keepsWave && built.waveform.visible);
    // Hiding touches nothing else of the layer.
    EXPECT_EQ(text.cover.copyWith({.visible = built.cover.visible}), built.cover);
    EXPECT_EQ(text.waveform.copyWith({.visible = built.waveform.visible}), built.waveform);
    EXPECT_EQ(text.background, built.background);
    EXPECT_EQ(text.blocks, built.blocks);

    const CardDesign audio = t.design(CardKind::audio);
    EXPECT_EQ(audio.cover, t.build(CardKind::audio).cover);
    EXPECT_EQ(audio.waveform, t.build(CardKind::audio).waveform);
  }
  const CardDesign minimalText = named("minimal").design(CardKind::text);
  const CardDesign minimalAudio = named("minimal").design(CardKind::audio);
  EXPECT_FALSE(minimalText.cover.visible);
  EXPECT_FALSE(minimalText.waveform.visible);
  EXPECT_TRUE(minimalAudio.cover.visible);
  EXPECT_TRUE(minimalAudio.waveform.visible);

  const CardDesign vinylText = named("vinyl").design(CardKind::text);
  EXPECT_TRUE(vinylText.cover.visible);
  EXPECT_EQ(vinylText.cover.shape, CardCoverShape::vinyl);
  EXPECT_EQ(vinylText.cover.size, 0.56);
  EXPECT_EQ(named("vinyl").design(CardKind::audio).cover.size, 0.8);
  EXPECT_EQ(vinylText.waveform, CardWaveformLayer{}) << "hidden: the layer's defaults";

  const CardDesign waveText = named("gradientWave").design(CardKind::text);
  EXPECT_FALSE(waveText.cover.visible);
  EXPECT_TRUE(waveText.waveform.visible);
  EXPECT_EQ(waveText.waveform.opacity, 0.45);
  EXPECT_EQ(waveText.waveform.height, 0.14);
  EXPECT_EQ(waveText.waveform.anchor, CardAnchor::bottomCenter);
  EXPECT_EQ(waveText.waveform.offsetY, 0);
  const CardDesign waveAudio = named("gradientWave").design(CardKind::audio);
  EXPECT_EQ(waveAudio.waveform.opacity, 0.9);
  EXPECT_EQ(waveAudio.waveform.height, 0.24);
  EXPECT_EQ(waveAudio.waveform.anchor, CardAnchor::center);
  EXPECT_EQ(waveAudio.waveform.offsetY, 0.06);

  const CardDesign photoText = named("photoOverlay").design(CardKind::text);
  EXPECT_EQ(photoText.background.kind, CardFillKind::image);
  EXPECT_EQ(photoText.background.photoDimming, 0.42);
  EXPECT_FALSE(photoText.waveform.visible);
  EXPECT_EQ(photoText.cover, CardCoverLayer{});
}

TEST(CardTemplates, BlocksOfEachTemplate) {
  using R = CardBlockRole;
  const std::vector<R> track{R::title, R::artist, R::albumYear};
  const struct {
    const char* id;
    std::vector<R> text;
    std::vector<R> audio;
  } cases[] = {
      {"minimal", {R::postText, R::handle, R::signature}, track},
      {"boldPoster", {R::postText, R::handle, R::signature}, track},
      {"vinyl", {R::postText, R::signature}, track},
      {"gradientWave", {R::postText, R::signature}, track},
      {"photoOverlay", {R::postText, R::handle, R::signature}, track},
      {"newspaper",
       {R::custom, R::postText, R::handle},
       {R::custom, R::title, R::artist, R::albumYear}},
      {"neon", {R::postText, R::signature}, track},
      {"polaroid", {R::postText, R::handle}, track},
      {"sunset", {R::postText, R::signature}, track},
      {"mono", {R::custom, R::postText, R::handle}, track},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(rolesOf(named(c.id).design(CardKind::text)), c.text);
    EXPECT_EQ(rolesOf(named(c.id).design(CardKind::audio)), c.audio);
  }
  EXPECT_EQ(named("newspaper").design(CardKind::text).blocks[0].text, "The Daily Post");
  EXPECT_EQ(named("newspaper").design(CardKind::audio).blocks[0],
            named("newspaper").design(CardKind::text).blocks[0]);
  EXPECT_EQ(named("mono").design(CardKind::text).blocks[0].text, "> post");
}

// Whole blocks as the makers build them, so a default of a maker that drifts shows here.
TEST(CardTemplates, MakersGiveWholeBlocks) {
  const CardDesign minimal = named("minimal").design(CardKind::text);
  ASSERT_EQ(minimal.blocks.size(), 3u);
  EXPECT_EQ(minimal.blocks[0], (CardTextBlock{.role = CardBlockRole::postText,
                                              .anchor = CardAnchor::centerLeft,
                                              .maxHeight = 0.72,
                                              .size = 92,
                                              .autoFit = true,
                                              .weight = 600,
                                              .letterSpacing = -0.01,
                                              .lineHeight = 1.22,
                                              .color = 0xFF16141A,
                                              .maxLines = 0,
                                              .gapBefore = 20}));
  EXPECT_EQ(minimal.blocks[1], (CardTextBlock{.role = CardBlockRole::handle,
                                              .anchor = CardAnchor::bottomLeft,
                                              .maxHeight = 0.4,
                                              .size = 28,
                                              .weight = 500,
                                              .lineHeight = 1.25,
                                              .color = 0x9916141A,
                                              .maxLines = 1,
                                              .gapBefore = 14}));
  EXPECT_EQ(minimal.blocks[2], (CardTextBlock{.role = CardBlockRole::signature,
                                              .anchor = CardAnchor::bottomRight,
                                              .maxHeight = 1.0,
                                              .size = 24,
                                              .weight = 800,
                                              .letterSpacing = 0.06,
                                              .color = 0xFF16141A,
                                              .maxLines = 0,
                                              .gapBefore = 20}));

  // The plain track of sunset: every value from the track maker's defaults but the title size.
  const CardDesign sunset = named("sunset").design(CardKind::audio);
  ASSERT_EQ(sunset.blocks.size(), 3u);
  EXPECT_EQ(sunset.blocks[0], (CardTextBlock{.role = CardBlockRole::title,
                                             .anchor = CardAnchor::bottomLeft,
                                             .maxHeight = 0.4,
                                             .size = 82,
                                             .weight = 800,
                                             .letterSpacing = -0.01,
                                             .lineHeight = 1.25,
                                             .maxLines = 3,
                                             .gapBefore = 14}));
  EXPECT_EQ(sunset.blocks[1], (CardTextBlock{.role = CardBlockRole::artist,
                                             .anchor = CardAnchor::bottomLeft,
                                             .maxHeight = 0.4,
                                             .size = 41,
                                             .weight = 500,
                                             .lineHeight = 1.25,
                                             .color = 0xCCFFFFFF,
                                             .maxLines = 1,
                                             .gapBefore = 14}));
  EXPECT_EQ(sunset.blocks[2], (CardTextBlock{.role = CardBlockRole::albumYear,
                                             .anchor = CardAnchor::bottomLeft,
                                             .maxHeight = 0.4,
                                             .size = 82 * 0.34,
                                             .weight = 600,
                                             .letterSpacing = 0.12,
                                             .lineHeight = 1.25,
                                             .color = 0x99FFFFFF,
                                             .uppercase = true,
                                             .maxLines = 1,
                                             .gapBefore = 18}));

  // Styled tracks: the maker's options reach the lines they belong to.
  const CardDesign polaroid = named("polaroid").design(CardKind::audio);
  EXPECT_TRUE(polaroid.blocks[0].italic);
  EXPECT_TRUE(polaroid.blocks[1].italic);
  EXPECT_FALSE(polaroid.blocks[2].italic) << "album and year stay upright";
  for (const CardTextBlock& b : polaroid.blocks) {
    EXPECT_EQ(b.font, TextCardFont::timesNewRoman);
    EXPECT_EQ(b.alignment, TextCardAlignment::center);
    EXPECT_EQ(b.anchor, CardAnchor::bottomCenter);
  }
  const CardDesign poster = named("boldPoster").design(CardKind::audio);
  EXPECT_TRUE(poster.blocks[0].uppercase);
  EXPECT_EQ(poster.blocks[0].weight, 900);
  EXPECT_EQ(poster.blocks[1].size, 60);
  EXPECT_EQ(poster.blocks[1].color, 0xCC000000u);
  for (const CardTextBlock& b : named("photoOverlay").design(CardKind::audio).blocks)
    EXPECT_EQ(b.shadowBlur, 16);

  const CardTextBlock newsHandle = named("newspaper").design(CardKind::text).blocks[2];
  EXPECT_EQ(newsHandle.anchor, CardAnchor::bottomCenter);
  EXPECT_EQ(newsHandle.alignment, TextCardAlignment::center);
  EXPECT_TRUE(newsHandle.italic);
  EXPECT_EQ(newsHandle.size, 30);
  EXPECT_EQ(newsHandle.color, 0xB31B1B1Bu);
}

TEST(CardTemplates, DistinctValuesOfTheBuilders) {
  using Get = std::function<double(const CardDesign&)>;
  const struct {
    const char* id;
    CardKind kind;
    const char* what;
    Get get;
    double expected;
  } cases[] = {
      {"boldPoster", CardKind::text, "margin", [](const CardDesign& d) { return d.margin; }, 64},
      {"neon", CardKind::text, "margin", [](const CardDesign& d) { return d.margin; }, 80},
      {"boldPoster", CardKind::text, "words size",
       [](const CardDesign& d) { return d.blocks[0].size; }, 150},
      {"boldPoster", CardKind::text, "words line height",
       [](const CardDesign& d) { return d.blocks[0].lineHeight; }, 0.98},
      {"gradientWave", CardKind::text, "words maxHeight",
       [](const CardDesign& d) { return d.blocks[0].maxHeight; }, 0.7},
      {"gradientWave", CardKind::audio, "third stop",
       [](const CardDesign& d) { return static_cast<double>(d.background.colors.at(2)); },
       0xFFFF9500},
      {"gradientWave", CardKind::audio, "angle",
       [](const CardDesign& d) { return d.background.angle; }, 135},
      {"vinyl", CardKind::text, "radial centre y",
       [](const CardDesign& d) { return d.background.centerY; }, 0.38},
      {"neon", CardKind::audio, "artist shadow",
       [](const CardDesign& d) { return static_cast<double>(d.blocks[1].shadowColor); },
       0xFF00B7FF},
      {"neon", CardKind::audio, "album letter spacing",
       [](const CardDesign& d) { return d.blocks[2].letterSpacing; }, 0.14},
      {"neon", CardKind::text, "words shadow blur",
       [](const CardDesign& d) { return d.blocks[0].shadowBlur; }, 28},
      {"photoOverlay", CardKind::text, "words shadow offset",
       [](const CardDesign& d) { return d.blocks[0].shadowOffsetY; }, 2},
      {"photoOverlay", CardKind::text, "handle anchor",
       [](const CardDesign& d) { return cardAnchorIndex(d.blocks[1].anchor); },
       cardAnchorIndex(CardAnchor::topLeft)},
      {"polaroid", CardKind::text, "cover rotation",
       [](const CardDesign& d) { return d.cover.rotation; }, -3},
      {"polaroid", CardKind::text, "cover border",
       [](const CardDesign& d) { return d.cover.borderWidth; }, 30},
      {"sunset", CardKind::audio, "waveform width",
       [](const CardDesign& d) { return d.waveform.width; }, 0.45},
      {"sunset", CardKind::audio, "pattern angle",
       [](const CardDesign& d) { return d.background.patternAngle; }, 0},
      {"mono", CardKind::audio, "waveform bars",
       [](const CardDesign& d) { return d.waveform.bars; }, 96},
      {"mono", CardKind::text, "words weight",
       [](const CardDesign& d) { return d.blocks[1].weight; }, 400},
      {"newspaper", CardKind::audio, "cover offset y",
       [](const CardDesign& d) { return d.cover.offsetY; }, -0.06},
      {"newspaper", CardKind::text, "words alignment",
       [](const CardDesign& d) { return static_cast<int>(d.blocks[1].alignment); },
       static_cast<int>(TextCardAlignment::justify)},
      {"minimal", CardKind::audio, "waveform offset y",
       [](const CardDesign& d) { return d.waveform.offsetY; }, 0.14},
      {"minimal", CardKind::audio, "faint colour",
       [](const CardDesign& d) { return static_cast<double>(d.blocks[2].color); }, 0x8016141A},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.get(named(c.id).design(c.kind)), c.expected) << c.id << ": " << c.what;
  }
  // Each call builds a new design; changing one leaves the next as built.
  CardDesign first = named("neon").design(CardKind::text);
  first.blocks.clear();
  EXPECT_EQ(named("neon").design(CardKind::text).blocks.size(), 2u);
}

TEST(CardTemplates, ShapeOfACard) {
  const struct {
    double width;
    double height;
    CardShape shape;
  } cases[] = {
      {1080, 1080, CardShape::square},  {1080, 1350, CardShape::portrait},
      {1080, 1920, CardShape::story},   {1920, 1080, CardShape::square},
      {900, 1000, CardShape::square},   {899, 1000, CardShape::portrait},
      {600, 1000, CardShape::portrait}, {599, 1000, CardShape::story},
      {0, 0, CardShape::story},         {1080, 0, CardShape::square},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cardShapeOf(c.width, c.height), c.shape) << c.width << " x " << c.height;
  }
}

}  // namespace
}  // namespace tolvara
