// Rules for a design's text blocks shared by the designer's controls: block names, which roles
// can be added, new-block defaults, weight snapping, reordering and the placed element.
#pragma once

#include <QString>
#include <cstddef>
#include <optional>
#include <vector>

#include "media/card_design.h"

namespace tolvara {

// The name a block is shown by: a custom block's own words (trimmed, 15 characters and "…"
// when they run past 16), else the role's label, numbered when other blocks share the role.
[[nodiscard]] QString cardBlockName(const CardDesign& design, std::size_t index);

// The roles "Add" offers for a kind of card, in order.
[[nodiscard]] std::vector<CardBlockRole> cardBlockRolesOffered(CardKind kind);

// A new block of the role, placed and coloured like the design's last block.
[[nodiscard]] CardTextBlock newCardBlock(const CardDesign& design, CardBlockRole role);

// Snaps a slider value to a font weight step; a tie goes to the lighter weight.
[[nodiscard]] int nearestCardWeight(double value);

// The selected block: `selected` clamped into the list; nothing without blocks.
[[nodiscard]] std::optional<std::size_t> selectedCardBlock(const CardDesign& design, int selected);

// The blocks with the one at `index` moved one place earlier (step -1) or later (+1); the
// blocks unchanged when it cannot move.
[[nodiscard]] std::vector<CardTextBlock> cardBlocksMoved(const std::vector<CardTextBlock>& blocks,
                                                         std::size_t index, int step);

// The elements the Layout group places: -2 the cover, -1 the waveform (each while shown), then
// every text block by index.
inline constexpr int kLayoutCover = -2;
inline constexpr int kLayoutWaveform = -1;
[[nodiscard]] std::vector<int> cardLayoutElements(const CardDesign& design);
// The element placed: `chosen` while it is among the elements, else the first; nothing
// without elements.
[[nodiscard]] std::optional<int> placedCardLayoutElement(const CardDesign& design, int chosen);

// Where an element sits; the cover has no width.
struct CardPlacement {
  CardAnchor anchor = CardAnchor::center;
  double offsetX = 0;
  double offsetY = 0;
  std::optional<double> width{};
};
[[nodiscard]] CardPlacement cardPlacementOf(const CardDesign& design, int element);
// The design with the element's anchor, offsets and width (when it has one) replaced.
[[nodiscard]] CardDesign withCardPlacement(const CardDesign& design, int element,
                                           const CardPlacement& placement);

}  // namespace tolvara
