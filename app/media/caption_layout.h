// Caption words fitted and placed: over a picture in an optional rounded box, or in a band
// above the picture. The painters here are shared by on-screen previews and the renders, so
// both show the same layout. UI thread only (they lay text out with Qt).
#pragma once

#include <QPainter>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <memory>
#include <optional>

#include "media/aligned_text.h"
#include "media/caption_geometry.h"
#include "media/caption_style.h"

namespace tolvara {

// Right to left when over 40 % of the counted words begin with a right-to-left letter.
[[nodiscard]] Qt::LayoutDirection estimatedCaptionDirection(const QString& words);
// 0 at the left edge .. 1 at the right: left and right mean the start and end of the line.
[[nodiscard]] double captionAlignmentFactor(TextCardAlignment alignment,
                                            Qt::LayoutDirection direction);

// Words laid out at the largest size that fits, then cut to the lines that fit.
struct FittedCaption {
  std::unique_ptr<AlignedText> text;
  CaptionTextStyle style;
  double size = 0;
  Qt::LayoutDirection direction = Qt::LeftToRight;
};
// Starts at `defaultUnits` × u (or 60 × textScale × u, which never shrinks) and shrinks by 3u
// down to 34u while taller than `maxHeight`; what still does not fit loses lines.
[[nodiscard]] FittedCaption fitCaptionWords(const QString& words, const CaptionStyle& style,
                                            TextCardFont font, double maxWidth, double maxHeight,
                                            double defaultUnits, double unit);

// Paints laid-out caption words at `offset`, with the style's shadow under them.
void paintCaptionWords(QPainter& painter, const FittedCaption& words, QPointF offset);

class CaptionBlockLayout {
 public:
  // `pictureAspect` is the photo's or video's width / height.
  [[nodiscard]] static CaptionBlockLayout measure(std::optional<double> pictureAspect,
                                                  TextCardFont font, QSizeF frame,
                                                  const CaptionInsets& safe,
                                                  const CaptionStyle& style, const QString& words,
                                                  bool crop = false);

  [[nodiscard]] const QRectF& bandRect() const { return bandRect_; }
  [[nodiscard]] const QRectF& pictureRect() const { return pictureRect_; }
  [[nodiscard]] QPointF wordsOffset() const { return wordsOffset_; }
  [[nodiscard]] const FittedCaption& words() const { return words_; }
  void paintWords(QPainter& painter) const;
  void dispose();

 private:
  QRectF bandRect_;
  QRectF pictureRect_;
  QPointF wordsOffset_;
  FittedCaption words_;
};

// A caption over a picture: the box (unless the background is none) and the words.
class CaptionOverlayPainter {
 public:
  CaptionOverlayPainter(QString words, TextCardFont font, CaptionStyle style, CaptionInsets safe)
      : words_(std::move(words)), font_(font), style_(std::move(style)), safe_(safe) {}

  void paint(QPainter& painter, QSizeF size) const;
  // Whether a painter with other inputs draws something else (caption fonts changing also calls
  // for a repaint).
  [[nodiscard]] bool differsFrom(const CaptionOverlayPainter& other) const;

 private:
  QString words_;
  TextCardFont font_;
  CaptionStyle style_;
  CaptionInsets safe_;
};

// The words of a band above a picture; the band's colour and the picture are the caller's.
class CaptionBlockPainter {
 public:
  CaptionBlockPainter(QString words, TextCardFont font, CaptionStyle style, CaptionInsets safe,
                      std::optional<double> pictureAspect, bool crop)
      : words_(std::move(words)),
        font_(font),
        style_(std::move(style)),
        safe_(safe),
        pictureAspect_(pictureAspect),
        crop_(crop) {}

  void paint(QPainter& painter, QSizeF size) const;
  [[nodiscard]] bool differsFrom(const CaptionBlockPainter& other) const;

 private:
  QString words_;
  TextCardFont font_;
  CaptionStyle style_;
  CaptionInsets safe_;
  std::optional<double> pictureAspect_;
  bool crop_;
};

}  // namespace tolvara
