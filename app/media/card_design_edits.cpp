#include "media/card_design_edits.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "media/card_templates.h"

namespace tolvara {
namespace {

constexpr std::uint32_t kRgb = 0x00FFFFFF;
constexpr std::uint32_t kOpaque = 0xFF000000;
// The alpha of a handle drawn in a translucent version of the words colour.
constexpr std::uint32_t kHandleAlpha = 0x9E000000;

std::optional<std::size_t> firstOf(const CardDesign& design, CardBlockRole role) {
  for (std::size_t i = 0; i < design.blocks.size(); ++i) {
    if (design.blocks[i].role == role) return i;
  }
  return std::nullopt;
}

std::optional<CardTextBlock> blockAt(const CardDesign& design, std::optional<std::size_t> index) {
  if (!index) return std::nullopt;
  return design.blocks[*index];
}

// std::round rounds halves away from zero.
double clampedWhole(double value, double low, double high) {
  return std::round(std::clamp(value, low, high));
}

CardDesign changeBlock(const CardDesign& design, std::size_t index,
                       const CardTextBlock::Changes& changes) {
  CardDesign out = design;
  out.blocks[index] = out.blocks[index].copyWith(changes);
  return out;
}

CardAnchor newHandleAnchor(const CardDesign& design, const CardDesignEdits& view) {
  // The templates whose text cards have no handle block of their own.
  if (design.templateId == "vinyl") return CardAnchor::topRight;
  if (design.templateId == "gradientWave") return CardAnchor::bottomLeft;
  if (design.templateId == "neon") return CardAnchor::bottomCenter;
  if (design.templateId == "sunset") return CardAnchor::topLeft;
  const auto signature = view.signatureBlock();
  return signature && signature->anchor == CardAnchor::bottomRight ? CardAnchor::bottomLeft
                                                                   : CardAnchor::bottomRight;
}

}  // namespace

std::optional<CardTextBlock> CardDesignEdits::wordsBlock() const {
  return blockAt(design_, firstOf(design_, CardBlockRole::postText));
}

std::optional<CardTextBlock> CardDesignEdits::handleBlock() const {
  return blockAt(design_, firstOf(design_, CardBlockRole::handle));
}

std::optional<CardTextBlock> CardDesignEdits::signatureBlock() const {
  return blockAt(design_, firstOf(design_, CardBlockRole::signature));
}

std::uint32_t CardDesignEdits::wordsColor() const {
  const auto words = wordsBlock();
  return words ? words->color : 0xFFFFFFFF;
}

TextCardTextPosition CardDesignEdits::wordsPosition() const {
  const auto words = wordsBlock();
  if (!words) return TextCardTextPosition::center;
  switch (cardAnchorRow(words->anchor)) {
    case 0:
      return TextCardTextPosition::top;
    case 2:
      return TextCardTextPosition::bottom;
    default:
      return TextCardTextPosition::center;
  }
}

double CardDesignEdits::wordsSize() const {
  const auto words = wordsBlock();
  return words ? words->size : 96;
}

double CardDesignEdits::wordsLineHeight() const {
  const auto words = wordsBlock();
  return words ? words->lineHeight : 1.25;
}

std::uint32_t CardDesignEdits::handleColor() const {
  const auto handle = handleBlock();
  return handle ? handle->color : ((wordsColor() & kRgb) | kHandleAlpha);
}

std::optional<TextCardHandlePosition> CardDesignEdits::handlePosition() const {
  const auto handle = handleBlock();
  switch (handle ? handle->anchor : CardAnchor::bottomRight) {
    case CardAnchor::topLeft:
      return TextCardHandlePosition::topLeft;
    case CardAnchor::topCenter:
      return TextCardHandlePosition::topCenter;
    case CardAnchor::topRight:
      return TextCardHandlePosition::topRight;
    case CardAnchor::bottomLeft:
      return TextCardHandlePosition::bottomLeft;
    case CardAnchor::bottomCenter:
      return TextCardHandlePosition::bottomCenter;
    case CardAnchor::bottomRight:
      return TextCardHandlePosition::bottomRight;
    case CardAnchor::centerLeft:
    case CardAnchor::center:
    case CardAnchor::centerRight:
      return std::nullopt;
  }
  return std::nullopt;
}

double CardDesignEdits::handleSize() const {
  const auto handle = handleBlock();
  return handle ? handle->size : 28;
}

std::uint32_t CardDesignEdits::cardColor() const {
  const CardBackground& background = design_.background;
  const bool gradient =
      background.kind == CardFillKind::linear || background.kind == CardFillKind::radial;
  // A design changed in code may hold no stops; the fill colour stands in then.
  if (gradient && !background.colors.empty()) return background.colors.front();
  return background.color;
}

CardDesign CardDesignEdits::withWordsPosition(TextCardTextPosition position) const {
  const auto index = firstOf(design_, CardBlockRole::postText);
  if (!index) return design_;
  const CardTextBlock& words = design_.blocks[*index];
  const int row = position == TextCardTextPosition::top      ? 0
                  : position == TextCardTextPosition::center ? 1
                                                             : 2;
  double maxHeight = words.maxHeight;
  if (const CardTemplate* from = cardTemplateById(design_.templateId)) {
    if (const auto own = CardDesignEdits(from->design(design_.kind)).wordsBlock())
      maxHeight = own->maxHeight;
  }
  CardDesign out = changeBlock(design_, *index,
                               {.anchor = cardAnchorAt(row, cardAnchorColumn(words.anchor)),
                                .offsetY = 0,
                                .maxHeight = maxHeight});
  out.placeWords = true;
  return out;
}

CardDesign CardDesignEdits::withWordsSize(double size) const {
  const auto index = firstOf(design_, CardBlockRole::postText);
  if (!index) return design_;
  return changeBlock(design_, *index, {.size = clampedWhole(size, 24, 240)});
}

CardDesign CardDesignEdits::withWordsLineHeight(double lineHeight) const {
  const auto index = firstOf(design_, CardBlockRole::postText);
  if (!index) return design_;
  const double kept = std::round(std::clamp(lineHeight, 0.9, 2.2) * 100) / 100;
  return changeBlock(design_, *index, {.lineHeight = kept});
}

CardDesign CardDesignEdits::withWordsColor(std::uint32_t color) const {
  if (!wordsBlock()) return design_;
  const std::uint32_t before = wordsColor() & kRgb;
  const std::uint32_t after = color & kRgb;
  CardDesign out = design_;
  for (CardTextBlock& block : out.blocks) {
    if (block.role == CardBlockRole::postText || (block.color & kRgb) == before)
      block.color = (block.color & kOpaque) | after;
  }
  return out;
}

CardDesign CardDesignEdits::withHandleBlock() const {
  if (handleBlock()) return design_;
  // A thirteenth block would not survive being stored and read back.
  if (design_.blocks.size() >= kMaxCardBlocks) return design_;
  const auto words = wordsBlock();
  const CardAnchor anchor = newHandleAnchor(design_, *this);
  CardTextBlock handle{
      .role = CardBlockRole::handle,
      .text = "",
      .visible = true,
      .anchor = anchor,
      .offsetX = 0,
      .offsetY = 0,
      .width = 1.0,
      .maxHeight = 0.4,
      .font = words ? words->font : TextCardFont::original,
      .customFont = std::nullopt,
      .size = 28,
      .autoFit = false,
      .weight = 500,
      .italic = false,
      .letterSpacing = 0,
      .lineHeight = 1.25,
      .color = (wordsColor() & kRgb) | kHandleAlpha,
      .outlineWidth = 0,
      .outlineColor = 0xFF000000,
      .shadowBlur = 0,
      .shadowOffsetY = 0,
      .shadowColor = 0x99000000,
      .alignment = cardAlignmentAt(anchor),
      .uppercase = false,
      .maxLines = 1,
      .gapBefore = 20,
  };
  CardDesign out = design_;
  out.blocks.push_back(std::move(handle));
  out.placeHandle = true;
  return out;
}

namespace {

// The design with a handle block, and that block's index; no index when none could be added.
std::pair<CardDesign, std::optional<std::size_t>> withHandle(const CardDesignEdits& view) {
  CardDesign design = view.withHandleBlock();
  const auto index = firstOf(design, CardBlockRole::handle);
  return {std::move(design), index};
}

}  // namespace

CardDesign CardDesignEdits::withHandleColor(std::uint32_t color) const {
  auto [design, index] = withHandle(*this);
  if (!index) return design;
  return changeBlock(design, *index, {.color = color | kOpaque});
}

CardDesign CardDesignEdits::withHandleColorLikeWords() const {
  auto [design, index] = withHandle(*this);
  if (!index) return design;
  return changeBlock(design, *index, {.color = (wordsColor() & kRgb) | kHandleAlpha});
}

CardDesign CardDesignEdits::withHandlePosition(TextCardHandlePosition position) const {
  auto [design, index] = withHandle(*this);
  if (!index) return design;
  const CardAnchor anchor = cardAnchorOfHandlePosition(position);
  CardDesign out = changeBlock(
      design, *index,
      {.anchor = anchor, .offsetX = 0, .offsetY = 0, .alignment = cardAlignmentAt(anchor)});
  out.placeHandle = true;
  return out;
}

CardDesign CardDesignEdits::withHandleSize(double size) const {
  auto [design, index] = withHandle(*this);
  if (!index) return design;
  return changeBlock(design, *index, {.size = clampedWhole(size, 14, 96)});
}

CardDesign CardDesignEdits::withMargin(double margin) const {
  return design_.copyWith({.margin = clampedWhole(margin, 24, 240)});
}

CardDesign CardDesignEdits::withCardColor(std::uint32_t color) const {
  return design_.copyWith({.background = design_.background.copyWith(
                               {.kind = CardFillKind::solid, .color = color | kOpaque})});
}

CardDesign designWithHandle(const CardDesign& design, const std::optional<std::string>& handle) {
  if (!handle) return design;
  return CardDesignEdits(design).withHandleBlock();
}

TextCardAlignment cardAlignmentAt(CardAnchor anchor) {
  switch (cardAnchorColumn(anchor)) {
    case 0:
      return TextCardAlignment::left;
    case 1:
      return TextCardAlignment::center;
    default:
      return TextCardAlignment::right;
  }
}

CardAnchor cardAnchorOfHandlePosition(TextCardHandlePosition position) {
  switch (position) {
    case TextCardHandlePosition::bottomLeft:
      return CardAnchor::bottomLeft;
    case TextCardHandlePosition::bottomCenter:
      return CardAnchor::bottomCenter;
    case TextCardHandlePosition::topLeft:
      return CardAnchor::topLeft;
    case TextCardHandlePosition::topCenter:
      return CardAnchor::topCenter;
    case TextCardHandlePosition::topRight:
      return CardAnchor::topRight;
    case TextCardHandlePosition::bottomRight:
    case TextCardHandlePosition::automatic:
      return CardAnchor::bottomRight;
  }
  return CardAnchor::bottomRight;
}

}  // namespace tolvara
