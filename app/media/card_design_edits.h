// The simple editor's view of a card design: the controls of the classic text card (words
// colour, size, position and line height; handle colour, size and position; margin; card
// colour) read and change a designed card through these operations. It works on the first
// words, handle and signature blocks; further blocks of those roles are left alone.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "media/card_design.h"
#include "media/text_card_style.h"

namespace tolvara {

class CardDesignEdits {
 public:
  explicit CardDesignEdits(CardDesign design) : design_(std::move(design)) {}

  [[nodiscard]] const CardDesign& design() const { return design_; }

  [[nodiscard]] std::optional<CardTextBlock> wordsBlock() const;
  [[nodiscard]] std::optional<CardTextBlock> handleBlock() const;
  [[nodiscard]] std::optional<CardTextBlock> signatureBlock() const;

  // Each of these answers the editor's default when the design lacks the block.
  [[nodiscard]] std::uint32_t wordsColor() const;
  [[nodiscard]] TextCardTextPosition wordsPosition() const;
  [[nodiscard]] double wordsSize() const;
  [[nodiscard]] double wordsLineHeight() const;
  [[nodiscard]] std::uint32_t handleColor() const;
  // Nothing for a handle in the middle row, which the classic positions cannot name.
  [[nodiscard]] std::optional<TextCardHandlePosition> handlePosition() const;
  [[nodiscard]] double handleSize() const;
  [[nodiscard]] std::uint32_t cardColor() const;

  // Each returns a new design. The words operations change nothing without a words block; the
  // handle operations add a handle block first when there is none.
  [[nodiscard]] CardDesign withWordsPosition(TextCardTextPosition position) const;
  [[nodiscard]] CardDesign withWordsSize(double size) const;
  [[nodiscard]] CardDesign withWordsLineHeight(double lineHeight) const;
  // Blocks drawn in the words colour (at any alpha) follow it and keep their own alpha.
  [[nodiscard]] CardDesign withWordsColor(std::uint32_t color) const;
  [[nodiscard]] CardDesign withHandleBlock() const;
  [[nodiscard]] CardDesign withHandleColor(std::uint32_t color) const;
  [[nodiscard]] CardDesign withHandleColorLikeWords() const;
  [[nodiscard]] CardDesign withHandlePosition(TextCardHandlePosition position) const;
  [[nodiscard]] CardDesign withHandleSize(double size) const;
  [[nodiscard]] CardDesign withMargin(double margin) const;
  [[nodiscard]] CardDesign withCardColor(std::uint32_t color) const;

 private:
  CardDesign design_;
};

// The design with a handle block added when a handle text is given (even an empty one) and the
// design has none; otherwise the design unchanged.
[[nodiscard]] CardDesign designWithHandle(const CardDesign& design,
                                          const std::optional<std::string>& handle);

// The alignment of the anchor's column: left, center or right.
[[nodiscard]] TextCardAlignment cardAlignmentAt(CardAnchor anchor);
[[nodiscard]] CardAnchor cardAnchorOfHandlePosition(TextCardHandlePosition position);

}  // namespace tolvara
