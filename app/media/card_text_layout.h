// Paints what a designed card draws with the text engine: the waveform layer and the text
// blocks, styled, fitted, grouped by anchor and placed in the card frame, with the words and
// handle optionally placed by the editor in a free band clear of the pictures. Runs on the UI
// thread; it keeps nothing between calls.
#pragma once

#include <QPainter>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "media/card_design.h"
#include "media/card_geometry.h"
#include "media/picture_text_style.h"

namespace tolvara {

// The card's words by role: the post text, the handle, the signature override and a sound's
// title, artist and album-and-year. An empty signature entry hides the signature.
using CardTexts = std::map<CardBlockRole, QString>;

// How the post's words came out, so the designer can warn.
struct CardDrawnWords {
  bool clipped = false;        // cut at their line limit
  bool wordsDropped = false;   // editor-placed and no band was tall enough
  bool handleDropped = false;  // the same for the handle
  double size = 0;             // in card lengths; 0 when the words were not laid out
  bool operator==(const CardDrawnWords&) const = default;
};

// One block where it was placed, for the designer and for tests.
struct CardPlacedBlock {
  int index = 0;    // in the design's blocks
  QRectF box;       // its layout box: position, width and stack height
  QRectF ink;       // what it really covers
  double size = 0;  // font size in pixels (the signature's text size)
  int lines = 0;    // laid-out lines (1 for a signature)
  bool exceeded = false;
  Qt::LayoutDirection direction = Qt::LeftToRight;
};

struct CardDesignPainterInput {
  CardDesign design{};
  CardTexts texts{};
  CardSafeInsets safe{};
  std::optional<std::string> platform{};
  std::optional<std::vector<double>> waveform{};
  bool coverShown = false;  // editor-placed text keeps out of the cover
};

class CardDesignPainter {
 public:
  explicit CardDesignPainter(CardDesignPainterInput input) : input_(std::move(input)) {}

  // The waveform (when visible and levels are given), then the blocks.
  void paint(QPainter& canvas, QSizeF size) const;
  // Nothing when no visible post-text block has words.
  [[nodiscard]] std::optional<CardDrawnWords> drawnWords(QSizeF size) const;
  // The words a block shows: trimmed, upper-cased when asked.
  [[nodiscard]] QString wordsOf(const CardTextBlock& block) const;
  // Every block placed by `paint`, in paint order.
  [[nodiscard]] std::vector<CardPlacedBlock> placedBlocks(QSizeF size) const;

  [[nodiscard]] const CardDesignPainterInput& input() const { return input_; }

 private:
  struct Placement;
  [[nodiscard]] Placement place(QSizeF size) const;
  CardDesignPainterInput input_;
};

// True when the text carries emphasis marks and a visible post-text block will draw them.
[[nodiscard]] bool designedCardDrawsEmphasis(const CardDesign& design, const QString& text);

// A text block's style at `size` pixels: its custom font when registered, else the card font's
// families (the platform choice resolved for the network), with the weight in whole hundreds.
[[nodiscard]] PictureTextStyle cardBlockStyle(const CardTextBlock& block, double size,
                                              const std::optional<std::string>& platform);

// Right to left when more than 0.4 of the counted words begin with a right-to-left letter.
[[nodiscard]] Qt::LayoutDirection cardWordsDirection(const QString& words);

}  // namespace tolvara
