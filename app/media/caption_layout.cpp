#include "media/caption_layout.h"

#include <QImage>
#include <QPainterPath>
#include <QStringView>
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "media/caption_geometry.h"
#include "media/emoji_support.h"
#include "media/pixel_frame_filters.h"

namespace tolvara {

namespace {

constexpr double kMarginUnits = 56;
constexpr double kSmallestUnits = 34;
constexpr double kShrinkUnits = 3;
constexpr double kScaledUnits = 60;
constexpr double kOverlayUnits = 60;
constexpr double kBandUnits = 64;
constexpr double kBoxRadiusUnits = 18;
constexpr double kRtlShare = 0.4;

// The strong direction of the first letter that has one, if any.
std::optional<QChar::Direction> firstStrong(QStringView word) {
  for (const char32_t c : word.toUcs4()) {
    const QChar::Direction d = QChar::direction(c);
    if (d == QChar::DirL || d == QChar::DirR || d == QChar::DirAL) return d;
  }
  return std::nullopt;
}

bool hasLeftToRight(QStringView word) {
  const auto code = word.toUcs4();
  return std::any_of(code.begin(), code.end(),
                     [](char32_t c) { return QChar::direction(c) == QChar::DirL; });
}

double deviceScaleOf(const QPainter& painter) {
  const double scale = painter.deviceTransform().m11();
  return scale > 0 ? scale : 1;
}

// A blurred silhouette of the words in the shadow's colour, drawn at its offset.
void paintShadow(QPainter& painter, const FittedCaption& words, QPointF offset,
                 const CaptionShadow& shadow) {
  // The usual conversion from a shadow's blur radius to a Gaussian sigma.
  const double sigma = shadow.blurRadius > 0 ? shadow.blurRadius * 0.57735 + 0.5 : 0;
  const double reach = std::ceil(3 * sigma) + 2;
  const QRectF area =
      words.text->lineBounds().translated(offset).adjusted(-reach, -reach, reach, reach);
  const double device = deviceScaleOf(painter);
  const int w = std::max(1, static_cast<int>(std::ceil(area.width() * device)));
  const int h = std::max(1, static_cast<int>(std::ceil(area.height() * device)));
  QImage mask(w, h, QImage::Format_ARGB32_Premultiplied);
  mask.fill(Qt::transparent);
  {
    QPainter maskPainter(&mask);
    maskPainter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    maskPainter.scale(device, device);
    maskPainter.translate(-area.topLeft());
    words.text->paint(maskPainter, offset);
  }
  QByteArray alpha(static_cast<qsizetype>(w) * h * 3, '\0');
  for (int y = 0; y < h; ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
    for (int x = 0; x < w; ++x) {
      alpha[(static_cast<qsizetype>(y) * w + x) * 3] = static_cast<char>(qAlpha(line[x]));
    }
  }
  if (sigma > 0) alpha = gaussianBlurRgb(alpha, w, h, sigma * device);
  QImage silhouette(w, h, QImage::Format_ARGB32_Premultiplied);
  const QColor colour = shadow.colour;
  for (int y = 0; y < h; ++y) {
    auto* line = reinterpret_cast<QRgb*>(silhouette.scanLine(y));
    for (int x = 0; x < w; ++x) {
      const int a = static_cast<std::uint8_t>(alpha[(static_cast<qsizetype>(y) * w + x) * 3]) *
                    colour.alpha() / 255;
      line[x] = qRgba(colour.red() * a / 255, colour.green() * a / 255, colour.blue() * a / 255, a);
    }
  }
  painter.drawImage(QRectF(area.topLeft() + shadow.offset, area.size()), silhouette);
}

}  // namespace

Qt::LayoutDirection estimatedCaptionDirection(const QString& words) {
  int rightToLeft = 0;
  int counted = 0;
  const QStringView text(words);
  qsizetype start = 0;
  for (qsizetype i = 0; i <= text.size(); ++i) {
    if (i < text.size() && !text.at(i).isSpace()) continue;
    const QStringView word = text.mid(start, i - start);
    start = i + 1;
    if (word.isEmpty()) continue;
    const auto strong = firstStrong(word);
    if (strong && *strong != QChar::DirL) {
      ++rightToLeft;
      ++counted;
    } else if (!word.startsWith(u"http://") && hasLeftToRight(word)) {
      ++counted;
    }
  }
  if (counted == 0) return Qt::LeftToRight;
  return rightToLeft > kRtlShare * counted ? Qt::RightToLeft : Qt::LeftToRight;
}

double captionAlignmentFactor(TextCardAlignment alignment, Qt::LayoutDirection direction) {
  const bool rtl = direction == Qt::RightToLeft;
  switch (alignment) {
    case TextCardAlignment::left:
      return rtl ? 1 : 0;
    case TextCardAlignment::right:
      return rtl ? 0 : 1;
    case TextCardAlignment::center:
    case TextCardAlignment::justify:
    case TextCardAlignment::distributed:
      break;
  }
  return 0.5;
}

FittedCaption fitCaptionWords(const QString& words, const CaptionStyle& style, TextCardFont font,
                              double maxWidth, double maxHeight, double defaultUnits, double unit) {
  FittedCaption fitted;
  fitted.direction = estimatedCaptionDirection(words);
  double size = style.textScale ? kScaledUnits * *style.textScale * unit : defaultUnits * unit;
  const double smallest = kSmallestUnits * unit;
  const auto layOut = [&](std::optional<int> maxLines) {
    if (fitted.text) fitted.text->dispose();
    fitted.style = style.textStyle(font, size, unit);
    fitted.text = std::make_unique<AlignedText>(words, style.alignment, fitted.direction, maxLines,
                                                fitted.style.text);
    fitted.text->layout(maxWidth);
  };
  layOut(std::nullopt);
  if (!style.textScale) {
    while (fitted.text->height() > maxHeight && size > smallest) {
      size = std::max(smallest, size - kShrinkUnits * unit);
      layOut(std::nullopt);
    }
  }
  if (fitted.text->height() > maxHeight) {
    layOut(std::max(1, static_cast<int>(std::floor(maxHeight / (size * style.lineSpacing)))));
  }
  fitted.size = size;
  return fitted;
}

void paintCaptionWords(QPainter& painter, const FittedCaption& words, QPointF offset) {
  if (!words.text) return;
  if (words.style.shadow) paintShadow(painter, words, offset, *words.style.shadow);
  words.text->paint(painter, offset);
}

CaptionBlockLayout CaptionBlockLayout::measure(std::optional<double> pictureAspect,
                                               TextCardFont font, QSizeF frame,
                                               const CaptionInsets& safe, const CaptionStyle& style,
                                               const QString& words, bool crop) {
  const double u = frame.width() / kCaptionReferenceWidth;
  const double margin = kMarginUnits * u;
  const double padding = (style.padding * 0.6 + 28) * u;
  const CaptionRoom room = captionRoom(frame, safe);
  const double maxWidth = std::max(10.0, frame.width() - 2 * margin);
  const double maxHeight = std::max(40 * u, room.height * 0.45 - 2 * padding);
  CaptionBlockLayout layout;
  layout.words_ = fitCaptionWords(words.trimmed(), style, font, maxWidth, maxHeight, kBandUnits, u);
  const AlignedText& text = *layout.words_.text;
  const CaptionBandGeometry geometry =
      captionBandGeometry(frame, safe, pictureAspect, crop, text.height() + 2 * padding);
  layout.bandRect_ = geometry.bandRect;
  layout.pictureRect_ = geometry.pictureRect;
  const double f = captionAlignmentFactor(style.alignment, layout.words_.direction);
  layout.wordsOffset_ =
      QPointF(margin + (maxWidth - text.width()) * f, geometry.bandStart + padding);
  return layout;
}

void CaptionBlockLayout::paintWords(QPainter& painter) const {
  paintCaptionWords(painter, words_, wordsOffset_);
}

void CaptionBlockLayout::dispose() {
  if (words_.text) words_.text->dispose();
}

void CaptionOverlayPainter::paint(QPainter& painter, QSizeF size) const {
  const QString shown = EmojiSupport::withoutMissing(words_).trimmed();
  if (shown.isEmpty()) return;
  const double w = size.width();
  const double h = size.height();
  const double u = w / kCaptionReferenceWidth;
  const double margin = kMarginUnits * u;
  const double p = style_.padding * u;
  const double q = style_.padding * 0.6 * u;
  const double left = margin + safe_.left * u;
  const double right = w - margin - safe_.right * u;
  const double top = margin + safe_.top * u;
  const double bottom = h - margin - safe_.bottom * u;
  const double usable = right - left;
  const double maxHeight = style_.textScale ? h * 0.6 : h * 0.34;
  FittedCaption fitted = fitCaptionWords(shown, style_, font_, std::max(10.0, usable - 2 * p),
                                         maxHeight, kOverlayUnits, u);
  const double boxWidth = fitted.text->width() + 2 * p;
  const double boxHeight = fitted.text->height() + 2 * q;
  const double boxLeft =
      left + (usable - boxWidth) * captionAlignmentFactor(style_.alignment, fitted.direction);
  double boxTop = bottom - boxHeight;
  if (style_.placement == CaptionPlacement::top) {
    boxTop = top;
  } else if (style_.placement == CaptionPlacement::middle) {
    boxTop = std::clamp((h - boxHeight) / 2, top, std::max(top, bottom - boxHeight));
  }
  if (style_.background != CaptionBackground::none) {
    QPainterPath box;
    box.addRoundedRect(QRectF(boxLeft, boxTop, boxWidth, boxHeight), kBoxRadiusUnits * u,
                       kBoxRadiusUnits * u);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(box, QColor::fromRgba(style_.backgroundFill()));
    painter.restore();
  }
  paintCaptionWords(painter, fitted, QPointF(boxLeft + p, boxTop + q));
  fitted.text->dispose();
}

bool CaptionOverlayPainter::differsFrom(const CaptionOverlayPainter& other) const {
  return words_ != other.words_ || font_ != other.font_ || !(style_ == other.style_) ||
         !(safe_ == other.safe_);
}

void CaptionBlockPainter::paint(QPainter& painter, QSizeF size) const {
  CaptionBlockLayout layout =
      CaptionBlockLayout::measure(pictureAspect_, font_, size, safe_, style_, words_, crop_);
  layout.paintWords(painter);
  layout.dispose();
}

bool CaptionBlockPainter::differsFrom(const CaptionBlockPainter& other) const {
  return words_ != other.words_ || font_ != other.font_ || !(style_ == other.style_) ||
         !(safe_ == other.safe_) || pictureAspect_ != other.pictureAspect_ || crop_ != other.crop_;
}

}  // namespace tolvara
