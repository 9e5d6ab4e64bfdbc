#include "media/card_templates.h"

#include <utility>

namespace tolvara {
namespace {

constexpr std::uint32_t kWhite = 0xFFFFFFFF;
constexpr std::uint32_t kBlack = 0xFF000000;
constexpr std::uint32_t kShadow = 0x99000000;

// The block makers every builder uses. A block not styled otherwise is visible, has no custom
// font, offsets 0, full width, no outline and no shadow offset.
CardTextBlock postText(double size) {
  CardTextBlock b;
  b.role = CardBlockRole::postText;
  b.anchor = CardAnchor::center;
  b.maxHeight = 0.72;
  b.size = size;
  b.autoFit = true;
  b.weight = 600;
  b.letterSpacing = -0.01;
  b.lineHeight = 1.22;
  b.color = kWhite;
  b.shadowColor = kShadow;
  b.maxLines = 0;
  b.gapBefore = 20;
  return b;
}

CardTextBlock line(CardBlockRole role, CardAnchor anchor, std::uint32_t colour, double size) {
  CardTextBlock b;
  b.role = role;
  b.anchor = anchor;
  b.maxHeight = 0.4;
  b.size = size;
  b.autoFit = false;
  b.weight = 500;
  b.letterSpacing = 0;
  b.lineHeight = 1.25;
  b.color = colour;
  b.shadowColor = kShadow;
  b.maxLines = 1;
  b.gapBefore = 14;
  return b;
}

CardTextBlock handle(std::uint32_t colour) {
  return line(CardBlockRole::handle, CardAnchor::bottomLeft, colour, 28);
}

CardTextBlock signature() {
  CardTextBlock b;
  b.role = CardBlockRole::signature;
  b.anchor = CardAnchor::bottomRight;
  b.maxHeight = 1.0;
  b.size = 24;
  b.autoFit = false;
  b.weight = 800;
  b.letterSpacing = 0.06;
  b.lineHeight = 1.25;
  b.color = kWhite;
  b.shadowColor = kShadow;
  b.maxLines = 0;
  b.gapBefore = 20;
  return b;
}

struct Track {
  CardAnchor anchor = CardAnchor::bottomLeft;
  std::uint32_t color = kWhite;
  std::uint32_t muted = 0xCCFFFFFF;
  std::uint32_t faint = 0x99FFFFFF;
  TextCardFont font = TextCardFont::original;
  bool italic = false;
  TextCardAlignment alignment = TextCardAlignment::left;
  double shadowBlur = 0;
  double titleSize = 80;
  int titleWeight = 800;
  bool titleUppercase = false;
};

// The title, artist and album-and-year lines of a sound.
std::vector<CardTextBlock> track(const Track& t) {
  const auto styled = [&t](CardTextBlock b) {
    return b.copyWith({.font = t.font, .shadowBlur = t.shadowBlur, .alignment = t.alignment});
  };
  return {
      styled(line(CardBlockRole::title, t.anchor, t.color, t.titleSize)
                 .copyWith({.weight = t.titleWeight,
                            .italic = t.italic,
                            .letterSpacing = -0.01,
                            .uppercase = t.titleUppercase,
                            .maxLines = 3})),
      styled(line(CardBlockRole::artist, t.anchor, t.muted, t.titleSize * 0.5)
                 .copyWith({.weight = 500, .italic = t.italic, .maxLines = 1})),
      styled(line(CardBlockRole::albumYear, t.anchor, t.faint, t.titleSize * 0.34)
                 .copyWith({.weight = 600,
                            .italic = false,
                            .letterSpacing = 0.12,
                            .uppercase = true,
                            .maxLines = 1,
                            .gapBefore = 18})),
  };
}

CardDesign makeDesign(CardKind kind, CardBackground background, CardCoverLayer cover,
                      CardWaveformLayer waveform, std::vector<CardTextBlock> blocks,
                      double margin = 80) {
  CardDesign d;
  d.kind = kind;
  d.background = std::move(background);
  d.cover = cover;
  d.waveform = waveform;
  d.blocks = std::move(blocks);
  d.margin = margin;
  return d;
}

std::vector<CardTextBlock> concatenated(std::vector<CardTextBlock> first,
                                        const std::vector<CardTextBlock>& then) {
  first.insert(first.end(), then.begin(), then.end());
  return first;
}

CardDesign minimal(CardKind kind) {
  constexpr std::uint32_t ink = 0xFF16141A;
  return makeDesign(
      kind, CardBackground{}.copyWith({.kind = CardFillKind::solid, .color = 0xFFF7F4EE}),
      CardCoverLayer{}.copyWith({.visible = true,
                                 .size = 0.55,
                                 .anchor = CardAnchor::topLeft,
                                 .shape = CardCoverShape::rounded,
                                 .cornerRadius = 0.04,
                                 .shadow = 0.22,
                                 .shadowBlur = 36,
                                 .shadowOffsetY = 18}),
      CardWaveformLayer{}.copyWith({.visible = true,
                                    .style = CardWaveformStyle::line,
                                    .color = ink,
                                    .opacity = 0.35,
                                    .thickness = 3,
                                    .bars = 64,
                                    .height = 0.06,
                                    .width = 1.0,
                                    .anchor = CardAnchor::centerLeft,
                                    .offsetY = 0.14}),
      kind == CardKind::text
          ? std::vector<CardTextBlock>{postText(92).copyWith(
                                           {.anchor = CardAnchor::centerLeft, .color = ink}),
                                       handle(0x9916141A), signature().copyWith({.color = ink})}
          : track({.color = ink, .muted = 0xB316141A, .faint = 0x8016141A, .titleSize = 76}));
}

CardDesign boldPoster(CardKind kind) {
  return makeDesign(
      kind,
      CardBackground{}.copyWith({.kind = CardFillKind::solid,
                                 .color = 0xFFFFFF00,
                                 .pattern = CardPattern::dots,
                                 .patternColor = 0x1A000000,
                                 .patternScale = 28}),
      CardCoverLayer{}.copyWith({.visible = true,
                                 .size = 0.46,
                                 .anchor = CardAnchor::topRight,
                                 .shape = CardCoverShape::square,
                                 .shadow = 0.3,
                                 .rotation = 4}),
      CardWaveformLayer{}.copyWith({.visible = true,
                                    .style = CardWaveformStyle::bars,
                                    .color = kBlack,
                                    .opacity = 1.0,
                                    .thickness = 10,
                                    .bars = 20,
                                    .height = 0.12,
                                    .width = 0.42,
                                    .anchor = CardAnchor::topLeft}),
      kind == CardKind::text
          ? std::vector<CardTextBlock>{postText(150).copyWith({.font = TextCardFont::tiktokSans,
                                                               .weight = 900,
                                                               .letterSpacing = -0.02,
                                                               .lineHeight = 0.98,
                                                               .color = kBlack,
                                                               .uppercase = true}),
                                       handle(kBlack).copyWith({.size = 30}),
                                       signature().copyWith({.color = kBlack})}
          : track({.color = kBlack,
                   .muted = 0xCC000000,
                   .faint = 0x99000000,
                   .font = TextCardFont::tiktokSans,
                   .titleSize = 120,
                   .titleWeight = 900,
                   .titleUppercase = true}),
      64);
}

CardDesign vinyl(CardKind kind) {
  const bool text = kind == CardKind::text;
  return makeDesign(
      kind,
      CardBackground{}.copyWith({.kind = CardFillKind::radial,
                                 .colors = std::vector<std::uint32_t>{0xFF3A1670, 0xFF0B0812},
                                 .centerY = 0.38,
                                 .radius = 1.1,
                                 .grain = 0.12}),
      CardCoverLayer{}.copyWith({.visible = true,
                                 .size = text ? 0.56 : 0.8,
                                 .anchor = CardAnchor::topCenter,
                                 .shape = CardCoverShape::vinyl,
                                 .cornerRadius = 0.06,
                                 .shadow = 0.6,
                                 .shadowBlur = 50,
                                 .shadowOffsetY = 24}),
      CardWaveformLayer{},
      text ? std::vector<CardTextBlock>{postText(72).copyWith(
                                            {.anchor = CardAnchor::bottomCenter,
                                             .maxHeight = 0.36,
                                             .alignment = TextCardAlignment::center}),
                                        signature().copyWith(
                                            {.anchor = CardAnchor::topLeft, .size = 22})}
           : track({.anchor = CardAnchor::bottomCenter,
                    .alignment = TextCardAlignment::center,
                    .titleSize = 64,
                    .titleWeight = 700}));
}

CardDesign gradientWave(CardKind kind) {
  const bool text = kind == CardKind::text;
  return makeDesign(
      kind,
      CardBackground{}.copyWith(
          {.kind = CardFillKind::linear,
           .colors = std::vector<std::uint32_t>{0xFF7D00FF, 0xFFFF2D55, 0xFFFF9500},
           .angle = 135}),
      CardCoverLayer{}.copyWith({.visible = true,
                                 .size = 0.34,
                                 .anchor = CardAnchor::topRight,
                                 .shape = CardCoverShape::circle,
                                 .borderWidth = 8,
                                 .borderColor = kWhite,
                                 .shadow = 0.3}),
      CardWaveformLayer{}.copyWith({.visible = true,
                                    .style = CardWaveformStyle::mirrored,
                                    .color = kWhite,
                                    .opacity = text ? 0.45 : 0.9,
                                    .thickness = 9,
                                    .bars = 36,
                                    .height = text ? 0.14 : 0.24,
                                    .width = 1.0,
                                    .anchor = text ? CardAnchor::bottomCenter : CardAnchor::center,
                                    .offsetY = text ? 0 : 0.06}),
      text ? std::vector<CardTextBlock>{postText(100).copyWith({.anchor = CardAnchor::topLeft,
                                                                .maxHeight = 0.7,
                                                                .weight = 800}),
                                        signature().copyWith(
                                            {.anchor = CardAnchor::bottomRight, .size = 22})}
           : track({.anchor = CardAnchor::topLeft, .titleSize = 84}));
}

CardDesign photoOverlay(CardKind kind) {
  return makeDesign(
      kind,
      CardBackground{}.copyWith({.kind = CardFillKind::image,
                                 .color = 0xFF111111,
                                 .vignette = 0.45,
                                 .photoDimming = 0.42}),
      CardCoverLayer{},
      CardWaveformLayer{}.copyWith({.visible = true,
                                    .style = CardWaveformStyle::bars,
                                    .color = kWhite,
                                    .opacity = 0.75,
                                    .thickness = 6,
                                    .bars = 80,
                                    .height = 0.07,
                                    .width = 1.0,
                                    .anchor = CardAnchor::topCenter}),
      kind == CardKind::text
          ? std::vector<CardTextBlock>{postText(88).copyWith({.anchor = CardAnchor::bottomLeft,
                                                              .maxHeight = 0.62,
                                                              .weight = 700,
                                                              .shadowBlur = 18,
                                                              .shadowOffsetY = 2,
                                                              .shadowColor = 0xB3000000}),
                                       handle(0xE6FFFFFF).copyWith({.anchor = CardAnchor::topLeft}),
                                       signature().copyWith(
                                           {.anchor = CardAnchor::topRight, .size = 22})}
          : track({.shadowBlur = 16}));
}

CardDesign newspaper(CardKind kind) {
  constexpr std::uint32_t ink = 0xFF1B1B1B;
  constexpr auto serif = TextCardFont::timesNewRoman;
  const CardTextBlock masthead = line(CardBlockRole::custom, CardAnchor::topCenter, ink, 40)
                                     .copyWith({.text = "The Daily Post",
                                                .font = serif,
                                                .weight = 700,
                                                .letterSpacing = 0.18,
                                                .alignment = TextCardAlignment::center,
                                                .uppercase = true,
                                                .maxLines = 1});
  return makeDesign(
      kind,
      CardBackground{}.copyWith(
          {.kind = CardFillKind::solid, .color = 0xFFF1ECE2, .grain = 0.28, .vignette = 0.15}),
      CardCoverLayer{}.copyWith({.visible = true,
                                 .size = 0.46,
                                 .anchor = CardAnchor::center,
                                 .offsetY = -0.06,
                                 .shape = CardCoverShape::square,
                                 .borderWidth = 3,
                                 .borderColor = ink,
                                 .shadow = 0}),
      CardWaveformLayer{},
      kind == CardKind::text
          ? std::vector<CardTextBlock>{masthead,
                                       postText(92).copyWith(
                                           {.maxHeight = 0.7,
                                            .font = serif,
                                            .weight = 700,
                                            .letterSpacing = 0,
                                            .color = ink,
                                            .alignment = TextCardAlignment::justify}),
                                       handle(0xB31B1B1B)
                                           .copyWith({.anchor = CardAnchor::bottomCenter,
                                                      .font = serif,
                                                      .size = 30})
                                           .copyWith({.italic = true,
                                                      .alignment = TextCardAlignment::center})}
          : concatenated({masthead}, track({.anchor = CardAnchor::bottomCenter,
                                            .color = ink,
                                            .muted = 0xCC1B1B1B,
                                            .faint = 0x991B1B1B,
                                            .font = serif,
                                            .alignment = TextCardAlignment::center,
                                            .titleSize = 72,
                                            .titleWeight = 700})));
}

CardDesign neon(CardKind kind) {
  constexpr std::uint32_t pink = 0xFFFF4DF0;
  constexpr std::uint32_t cyan = 0xFF35F3FF;
  constexpr auto bottom = CardAnchor::bottomCenter;
  constexpr auto centred = TextCardAlignment::center;
  return makeDesign(
      kind,
      CardBackground{}.copyWith({.kind = CardFillKind::solid,
                                 .color = 0xFF07020F,
                                 .pattern = CardPattern::grid,
                                 .patternColor = 0x26FF2DD5,
                                 .patternScale = 64,
                                 .patternThickness = 2,
                                 .vignette = 0.55}),
      CardCoverLayer{}.copyWith({.visible = true,
                                 .size = 0.46,
                                 .anchor = CardAnchor::topCenter,
                                 .shape = CardCoverShape::circle,
                                 .borderWidth = 6,
                                 .borderColor = cyan,
                                 .shadow = 0.5}),
      CardWaveformLayer{}.copyWith({.visible = true,
                                    .style = CardWaveformStyle::line,
                                    .color = cyan,
                                    .opacity = 1.0,
                                    .thickness = 5,
                                    .bars = 120,
                                    .height = 0.12,
                                    .width = 1.0,
                                    .anchor = CardAnchor::center,
                                    .offsetY = 0.1}),
      kind == CardKind::text
          ? std::vector<CardTextBlock>{postText(96).copyWith({.weight = 700,
                                                              .color = pink,
                                                              .shadowBlur = 28,
                                                              .shadowColor = 0xFFFF00E5,
                                                              .alignment = centred}),
                                       signature().copyWith(
                                           {.anchor = bottom, .size = 22, .color = cyan})}
          : std::vector<CardTextBlock>{
                line(CardBlockRole::title, bottom, pink, 76)
                    .copyWith({.weight = 800,
                               .shadowBlur = 26,
                               .shadowColor = 0xFFFF00E5,
                               .alignment = centred,
                               .maxLines = 3}),
                line(CardBlockRole::artist, bottom, cyan, 40)
                    .copyWith({.shadowBlur = 18, .shadowColor = 0xFF00B7FF, .alignment = centred}),
                line(CardBlockRole::albumYear, bottom, 0xB335F3FF, 26)
                    .copyWith({.weight = 600,
                               .letterSpacing = 0.14,
                               .alignment = centred,
                               .uppercase = true}),
            });
}

CardDesign polaroid(CardKind kind) {
  constexpr std::uint32_t ink = 0xFF2A2622;
  constexpr auto serif = TextCardFont::timesNewRoman;
  return makeDesign(
      kind,
      CardBackground{}.copyWith(
          {.kind = CardFillKind::solid, .color = 0xFFE7E1D6, .grain = 0.14, .vignette = 0.2}),
      CardCoverLayer{}.copyWith({.visible = true,
                                 .size = 0.72,
                                 .anchor = CardAnchor::topCenter,
                                 .offsetY = 0.02,
                                 .shape = CardCoverShape::square,
                                 .borderWidth = 30,
                                 .borderColor = kWhite,
                                 .shadow = 0.35,
                                 .shadowBlur = 44,
                                 .shadowOffsetY = 20,
                                 .rotation = -3}),
      CardWaveformLayer{},
      kind == CardKind::text
          ? std::vector<CardTextBlock>{postText(64).copyWith(
                                           {.anchor = CardAnchor::bottomCenter,
                                            .maxHeight = 0.26,
                                            .font = serif,
                                            .weight = 400,
                                            .italic = true,
                                            .letterSpacing = 0,
                                            .color = ink,
                                            .alignment = TextCardAlignment::center}),
                                       handle(0x992A2622)
                                           .copyWith(
                                               {.anchor = CardAnchor::bottomCenter, .font = serif})
                                           .copyWith({.alignment = TextCardAlignment::center})}
          : track({.anchor = CardAnchor::bottomCenter,
                   .color = ink,
                   .muted = 0xCC2A2622,
                   .faint = 0x992A2622,
                   .font = serif,
                   .italic = true,
                   .alignment = TextCardAlignment::center,
                   .titleSize = 62,
                   .titleWeight = 700}));
}

CardDesign sunset(CardKind kind) {
  return makeDesign(
      kind,
      CardBackground{}.copyWith(
          {.kind = CardFillKind::radial,
           .colors = std::vector<std::uint32_t>{0xFFFFD36E, 0xFFFF6A3D, 0xFF5B1A73},
           .centerX = 0.5,
           .centerY = 1.0,
           .radius = 1.2,
           .pattern = CardPattern::stripes,
           .patternColor = 0x14FFFFFF,
           .patternScale = 36,
           .patternThickness = 10,
           .patternAngle = 0}),
      CardCoverLayer{}.copyWith({.visible = true,
                                 .size = 0.4,
                                 .anchor = CardAnchor::topLeft,
                                 .shape = CardCoverShape::rounded,
                                 .cornerRadius = 0.12,
                                 .shadow = 0.35}),
      CardWaveformLayer{}.copyWith({.visible = true,
                                    .style = CardWaveformStyle::dots,
                                    .color = kWhite,
                                    .opacity = 0.8,
                                    .thickness = 8,
                                    .bars = 48,
                                    .height = 0.14,
                                    .width = 0.45,
                                    .anchor = CardAnchor::topRight}),
      kind == CardKind::text
          ? std::vector<CardTextBlock>{postText(96).copyWith({.anchor = CardAnchor::bottomLeft,
                                                              .maxHeight = 0.66,
                                                              .weight = 800}),
                                       signature().copyWith(
                                           {.anchor = CardAnchor::topRight, .size = 22})}
          : track({.titleSize = 82}));
}

CardDesign mono(CardKind kind) {
  constexpr std::uint32_t green = 0xFF3DFF8A;
  constexpr auto plain = TextCardFont::arial;
  return makeDesign(
      kind,
      CardBackground{}.copyWith({.kind = CardFillKind::solid,
                                 .color = 0xFF050805,
                                 .pattern = CardPattern::stripes,
                                 .patternColor = 0x10FFFFFF,
                                 .patternScale = 8,
                                 .patternThickness = 3,
                                 .patternAngle = 90,
                                 .grain = 0.35,
                                 .vignette = 0.5}),
      CardCoverLayer{}.copyWith({.visible = true,
                                 .size = 0.36,
                                 .anchor = CardAnchor::topRight,
                                 .shape = CardCoverShape::square,
                                 .borderWidth = 4,
                                 .borderColor = green,
                                 .shadow = 0}),
      CardWaveformLayer{}.copyWith({.visible = true,
                                    .style = CardWaveformStyle::bars,
                                    .color = green,
                                    .opacity = 0.8,
                                    .thickness = 6,
                                    .bars = 96,
                                    .height = 0.1,
                                    .width = 1.0,
                                    .anchor = CardAnchor::bottomCenter}),
      kind == CardKind::text
          ? std::vector<CardTextBlock>{line(CardBlockRole::custom, CardAnchor::topLeft, 0x993DFF8A,
                                            30)
                                           .copyWith(
                                               {.text = "> post", .font = plain, .maxLines = 1}),
                                       postText(72).copyWith({.anchor = CardAnchor::topLeft,
                                                              .maxHeight = 0.66,
                                                              .font = plain,
                                                              .weight = 400,
                                                              .letterSpacing = 0.02,
                                                              .color = green}),
                                       handle(0xB33DFF8A).copyWith({.font = plain})}
          : track({.anchor = CardAnchor::topLeft,
                   .color = green,
                   .muted = 0xCC3DFF8A,
                   .faint = 0x993DFF8A,
                   .font = plain,
                   .titleSize = 70,
                   .titleWeight = 700}));
}

}  // namespace

CardDesign CardTemplate::design(CardKind kind) const {
  CardDesign d = build(kind);
  d.templateId = id;
  if (kind == CardKind::audio) return d;
  if (id != "vinyl" && id != "polaroid") d.cover.visible = false;
  if (id != "gradientWave") d.waveform.visible = false;
  return d;
}

const std::vector<CardTemplate>& kCardTemplates() {
  static const std::vector<CardTemplate> templates{
      {"minimal", "Minimal", "Dark words on warm white, lots of room", minimal},
      {"boldPoster", "Bold poster", "Huge capitals on TOLVARA yellow", boldPoster},
      {"vinyl", "Vinyl", "A record with your cover as its label", vinyl},
      {"gradientWave", "Gradient wave", "A three-colour gradient and the sound across it",
       gradientWave},
      {"photoOverlay", "Photo overlay", "Your photo or cover, dimmed, words over it", photoOverlay},
      {"newspaper", "Newspaper", "Serif type on grainy newsprint", newspaper},
      {"neon", "Neon", "Glowing colour on a dark grid", neon},
      {"polaroid", "Polaroid", "A tilted instant photo with a caption", polaroid},
      {"sunset", "Sunset", "A warm radial glow with soft stripes", sunset},
      {"mono", "Monospace", "Terminal green on black, with grain", mono},
  };
  return templates;
}

const CardTemplate* cardTemplateById(const std::optional<std::string>& id) {
  if (!id) return nullptr;
  for (const CardTemplate& t : kCardTemplates()) {
    if (t.id == *id) return &t;
  }
  return nullptr;
}

std::string cardTemplateLabel(const CardDesign& design) {
  const CardTemplate* found = cardTemplateById(design.templateId);
  return found != nullptr ? found->label : std::string("Custom");
}

CardShape cardShapeOf(double width, double height) {
  const double aspect = width / height;
  if (aspect >= 0.9) return CardShape::square;
  if (aspect >= 0.6) return CardShape::portrait;
  return CardShape::story;  // also an undefined aspect
}

}  // namespace tolvara
