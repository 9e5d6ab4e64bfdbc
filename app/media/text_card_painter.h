// Draws one classic text card at a given size: the card colour (or the photo behind it), a
// smaller card set inside a larger picture, the brand bar, mark and word, the account handle,
// the words fitted by a font-size search, the attribution and the box behind the words. The
// same object measures a card without drawing it, so editors can warn that words were cut.
#pragma once

#include <QColor>
#include <QPainter>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "fonts/caption_font_reference.h"
#include "media/aligned_text.h"
#include "media/text_card.h"
#include "media/text_card_style.h"

namespace tolvara {

// What the painter needs of a photo background: how it paints (nothing when it has no drawable
// image, as in the words layer of a rendered card) and what it asks of the words.
struct TextCardPainterBackdrop {
  // Paints the whole picture; `scale` is the picture width over 1080.
  std::function<void(QPainter&, QSizeF size, double scale, QColor cardColour)> paint{};
  TextCardTextColor wordsColour = TextCardTextColor::automatic;
  double meanLuminance = 0;
  double dimming = 0;
  bool wordsBox = false;
  std::optional<TextCardTextPosition> wordsPosition{};
  QString key{};  // tells one backdrop from another for repainting
};

struct TextCardPainterInput {
  QString text{};
  TextCardTheme theme = TextCardTheme::dark;
  TextCardFont font = TextCardFont::original;
  // Draws the words when it is registered; until then (or when it never arrives) `font` does.
  std::optional<CaptionFontReference> customFont{};
  bool branded = true;
  std::optional<QString> byline{};  // none hides the handle
  TextCardStyle style{};
  TextCardInsets safeArea{};  // 1080-units
  TextCardAlignment alignment = TextCardAlignment::left;
  std::optional<TextCardPainterBackdrop> backdrop{};
};

struct TextCardMeasure {
  QRectF wordsRect{};   // the words' layout box
  QRectF lineBounds{};  // around the laid-out lines
  std::vector<AlignedLineMetrics> lines{};
  bool cut = false;
  double fontSizePixels = 0;
  double fontSize = 0;        // 1080-units
  double fittedFontSize = 0;  // 1080-units, before the size factor
  std::optional<QRectF> cardRect{};
  double cornerRadius = 0;
  std::optional<QRectF> attributionRect{};
};

struct TextCardFrame {
  QRectF rect;
  double radius = 0;
};

class TextCardPainter {
 public:
  explicit TextCardPainter(TextCardPainterInput input);

  // Returns how many leading UTF-16 units of the text the picture depends on (see `paintsAs`);
  // none when it depends on all of it.
  std::optional<qsizetype> paint(QPainter& painter, QSizeF size) const;
  [[nodiscard]] bool shouldRepaint(const TextCardPainter& old) const;
  // Whether this card paints what `old` painted at a size where that paint depended on the first
  // `oldReach` units of its text only: a long post typed on past what its card shows. Anything
  // that reads the whole text (emphasis marks, which may pair across any distance, the direction)
  // must agree as well.
  [[nodiscard]] bool paintsAs(const TextCardPainter& old, qsizetype oldReach) const;
  // Where a framed or panel card sits inside a larger picture; none when the card fills it.
  [[nodiscard]] std::optional<TextCardFrame> cardRect(QSizeF size) const;
  [[nodiscard]] TextCardMeasure describe(QSizeF size) const;

  [[nodiscard]] const TextCardPainterInput& input() const { return input_; }

  // The style of an emphasis run on `base` (also used by the card designer).
  [[nodiscard]] static PictureTextStyle emphasised(const PictureTextStyle& base,
                                                   const EmphasisRun& run);

 private:
  struct Placed;
  [[nodiscard]] Placed place(QSizeF size, const TextCardInsets& safe,
                             const std::optional<TextCardPainterBackdrop>& backdrop) const;
  std::optional<qsizetype> paintCard(QPainter& painter, QSizeF size, const TextCardInsets& safe,
                                     const std::optional<TextCardPainterBackdrop>& backdrop) const;
  [[nodiscard]] bool sameBesidesText(const TextCardPainter& old) const;

  TextCardPainterInput input_;
};

// The colour around a framed card: 9% towards black on a light card, 14% towards white on a
// dark one.
[[nodiscard]] QColor textCardSurroundColour(const QColor& cardColour);

}  // namespace tolvara
