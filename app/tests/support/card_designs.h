// Card designs for tests: a built-in template's, and designs made of given text blocks.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "media/card_design.h"
#include "media/card_templates.h"

namespace tolvara::testing_support {

// The design the built-in template `id` gives a card of `kind`.
inline CardDesign templateDesign(const std::string& id, CardKind kind = CardKind::text) {
  const CardTemplate* found = cardTemplateById(id);
  EXPECT_NE(found, nullptr) << id;
  return found->design(kind);
}

// A block of `role` at `anchor`, everything else at the block's defaults.
inline CardTextBlock blockOf(CardBlockRole role, CardAnchor anchor = CardAnchor::center,
                             std::uint32_t color = 0xFFFFFFFF) {
  return CardTextBlock{.role = role, .anchor = anchor, .color = color};
}

// A design of only these blocks, everything else at the design's defaults.
inline CardDesign withBlocks(std::vector<CardTextBlock> blocks) {
  CardDesign design;
  design.blocks = std::move(blocks);
  return design;
}

}  // namespace tolvara::testing_support
