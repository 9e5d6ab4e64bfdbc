#include "ui/cards/card_designer_blocks.h"

#include <algorithm>
#include <cmath>

#include "characters/grapheme_clusters.h"

namespace tolvara {

namespace {

QString roleLabel(CardBlockRole role) {
  const std::string_view label = enumLabel(role);
  return QString::fromUtf8(label.data(), static_cast<qsizetype>(label.size()));
}

}  // namespace

QString cardBlockName(const CardDesign& design, std::size_t index) {
  if (index >= design.blocks.size()) return {};
  const CardTextBlock& block = design.blocks[index];
  if (block.role == CardBlockRole::custom) {
    const QString words = QString::fromStdString(block.text).trimmed();
    if (!words.isEmpty()) {
      const auto clusters = graphemeClusters(words.toStdU16String());
      if (clusters.size() <= 16) return words;
      std::u16string cut;
      for (std::size_t i = 0; i < 15; ++i) cut += clusters[i];
      return QString::fromStdU16String(cut) + QStringLiteral("\u2026");
    }
  }
  std::size_t sameRole = 0;
  std::size_t number = 0;
  for (std::size_t i = 0; i < design.blocks.size(); ++i) {
    if (design.blocks[i].role != block.role) continue;
    ++sameRole;
    if (i <= index) ++number;
  }
  if (sameRole > 1) return roleLabel(block.role) + QStringLiteral(" ") + QString::number(number);
  return roleLabel(block.role);
}

std::vector<CardBlockRole> cardBlockRolesOffered(CardKind kind) {
  using R = CardBlockRole;
  if (kind == CardKind::text) return {R::postText, R::handle, R::signature, R::custom};
  return {R::title, R::artist, R::albumYear, R::handle, R::signature, R::custom};
}

CardTextBlock newCardBlock(const CardDesign& design, CardBlockRole role) {
  const CardTextBlock* last = design.blocks.empty() ? nullptr : &design.blocks.back();
  CardTextBlock block;
  block.role = role;
  block.text = role == CardBlockRole::custom ? "Your words" : "";
  block.visible = true;
  block.anchor = last ? last->anchor : CardAnchor::bottomLeft;
  block.offsetX = 0;
  block.offsetY = 0;
  block.width = 1;
  block.maxHeight = 1;
  block.font = TextCardFont::original;
  block.customFont = std::nullopt;
  block.size = role == CardBlockRole::postText ? 80 : 40;
  block.autoFit = role == CardBlockRole::postText;
  block.weight = 600;
  block.italic = false;
  block.letterSpacing = 0;
  block.lineHeight = 1.25;
  block.color = last ? last->color : 0xFFFFFFFFu;
  block.outlineWidth = 0;
  block.outlineColor = 0xFF000000u;
  block.shadowBlur = 0;
  block.shadowOffsetY = 0;
  block.shadowColor = 0x99000000u;
  block.alignment = TextCardAlignment::left;
  block.uppercase = false;
  block.maxLines = 0;
  block.gapBefore = 20;
  return block;
}

int nearestCardWeight(double value) {
  // Halves go down: 650 is 600.
  const double hundreds = std::ceil(std::clamp(value, 100.0, 900.0) / 100.0 - 0.5);
  return static_cast<int>(hundreds) * 100;
}

std::optional<std::size_t> selectedCardBlock(const CardDesign& design, int selected) {
  if (design.blocks.empty()) return std::nullopt;
  const int last = static_cast<int>(design.blocks.size()) - 1;
  return static_cast<std::size_t>(std::clamp(selected, 0, last));
}

std::vector<CardTextBlock> cardBlocksMoved(const std::vector<CardTextBlock>& blocks,
                                           std::size_t index, int step) {
  std::vector<CardTextBlock> out = blocks;
  const long to = static_cast<long>(index) + step;
  if (index >= out.size() || to < 0 || to >= static_cast<long>(out.size())) return out;
  std::swap(out[index], out[static_cast<std::size_t>(to)]);
  return out;
}

std::vector<int> cardLayoutElements(const CardDesign& design) {
  std::vector<int> elements;
  if (design.cover.visible) elements.push_back(kLayoutCover);
  if (design.waveform.visible) elements.push_back(kLayoutWaveform);
  for (std::size_t i = 0; i < design.blocks.size(); ++i) elements.push_back(static_cast<int>(i));
  return elements;
}

std::optional<int> placedCardLayoutElement(const CardDesign& design, int chosen) {
  const std::vector<int> elements = cardLayoutElements(design);
  if (elements.empty()) return std::nullopt;
  if (std::find(elements.begin(), elements.end(), chosen) != elements.end()) return chosen;
  return elements.front();
}

CardPlacement cardPlacementOf(const CardDesign& design, int element) {
  if (element == kLayoutCover)
    return {design.cover.anchor, design.cover.offsetX, design.cover.offsetY, std::nullopt};
  if (element == kLayoutWaveform)
    return {design.waveform.anchor, design.waveform.offsetX, design.waveform.offsetY,
            design.waveform.width};
  if (element < 0 || static_cast<std::size_t>(element) >= design.blocks.size()) return {};
  const CardTextBlock& block = design.blocks[static_cast<std::size_t>(element)];
  return {block.anchor, block.offsetX, block.offsetY, block.width};
}

CardDesign withCardPlacement(const CardDesign& design, int element,
                             const CardPlacement& placement) {
  if (element == kLayoutCover) {
    return design.copyWith({.cover = design.cover.copyWith({.anchor = placement.anchor,
                                                            .offsetX = placement.offsetX,
                                                            .offsetY = placement.offsetY})});
  }
  if (element == kLayoutWaveform) {
    return design.copyWith({.waveform = design.waveform.copyWith({.width = placement.width,
                                                                  .anchor = placement.anchor,
                                                                  .offsetX = placement.offsetX,
                                                                  .offsetY = placement.offsetY})});
  }
  return design.withBlock(element, [&placement](const CardTextBlock& block) {
    return block.copyWith({.anchor = placement.anchor,
                           .offsetX = placement.offsetX,
                           .offsetY = placement.offsetY,
                           .width = placement.width});
  });
}

}  // namespace tolvara
