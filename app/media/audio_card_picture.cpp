#include "media/audio_card_picture.h"

#include <QBuffer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QtConcurrent>
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "brand/tolvara_mark.h"
#include "media/aligned_text.h"
#include "media/emoji_support.h"
#include "media/photo_fitter.h"
#include "media/pixel_frame_words.h"

namespace tolvara {
namespace {

constexpr double kBarHeights[7] = {0.35, 0.7, 1.0, 0.55, 0.85, 0.4, 0.65};
constexpr double kBarsHeight = 150;
constexpr double kBarWidth = 22;
constexpr double kBarGap = 16;
constexpr double kBarRadius = 11;
constexpr double kMarkSide = 72;
constexpr double kDetailsGap = 32;
const QColor kCardYellow(0xFF, 0xFF, 0x00);

PictureTextStyle textStyle(const QString& family, double size, int weight, QColor colour) {
  PictureTextStyle style;
  style.families = {family};
  style.size = size;
  style.weight = weight;
  style.lineHeight = 1.15;
  style.color = colour;
  return style;
}

// Lays the text out at `width` with at most `maxLines` lines and, with a canvas, paints it with
// its top-left corner at `topLeft`.
AudioCardText placeText(QPainter* canvas, const QString& text, const PictureTextStyle& style,
                        int maxLines, double width, QPointF topLeft) {
  AlignedText laid(text, TextCardAlignment::left, Qt::LeftToRight, maxLines, style);
  laid.layout(width);
  if (canvas) laid.paint(*canvas, topLeft);
  AudioCardText out{topLeft, width, laid.height(), static_cast<int>(laid.lineMetrics().size()),
                    laid.didExceedMaxLines()};
  laid.dispose();
  return out;
}

}  // namespace

void AudioCardPainter::paint(QPainter& canvas, QSizeF size) const {
  (void)run(&canvas, size);
}

AudioCardPlacement AudioCardPainter::placement(QSizeF size) const {
  return run(nullptr, size);
}

AudioCardPlacement AudioCardPainter::run(QPainter* canvas, QSizeF size) const {
  const double w = size.width();
  const double h = size.height();
  AudioCardPlacement out;
  const double u = std::min(w, h) / 1080;
  out.unit = u;
  out.pad = 88 * u;
  out.textWidth = w - 2 * out.pad;
  const double pad = out.pad;

  if (canvas) {
    canvas->save();
    canvas->setRenderHint(QPainter::Antialiasing);
    QLinearGradient background(QPointF(0, 0), QPointF(w, h));
    background.setColorAt(0, QColor(0x94, 0x26, 0xFF));
    background.setColorAt(0.5, QColor(0x7D, 0x00, 0xFF));
    background.setColorAt(1, QColor(0x5C, 0x00, 0xC4));
    background.setSpread(QGradient::PadSpread);
    canvas->fillRect(QRectF(0, 0, w, h), background);
  }

  const double barsBottom = pad + kBarsHeight * u;
  for (int i = 0; i < 7; ++i) {
    const double barHeight = kBarHeights[i] * kBarsHeight * u;
    const double left = pad + i * (kBarWidth + kBarGap) * u;
    out.bars[i] =
        QRectF(QPointF(left, barsBottom - barHeight), QPointF(left + kBarWidth * u, barsBottom));
    if (canvas) {
      QPainterPath bar;
      bar.addRoundedRect(out.bars[i], kBarRadius * u, kBarRadius * u);
      canvas->fillPath(bar, kCardYellow);
    }
  }

  out.title = placeText(canvas, title_, textStyle("Bricolage", 96 * u, 800, Qt::white), 4,
                        out.textWidth, QPointF(pad, barsBottom + 64 * u));
  if (subtitle_ && !subtitle_->isEmpty()) {
    // The title's laid-out height, not its four-line maximum, decides where this starts.
    QColor faded(Qt::white);
    faded.setAlphaF(0.86F);
    out.subtitle =
        placeText(canvas, *subtitle_, textStyle("Inter", 44 * u, 500, faded), 5, out.textWidth,
                  QPointF(pad, out.title.topLeft.y() + out.title.height + 36 * u));
  }

  out.mark = QRectF(pad, h - pad - kMarkSide * u, kMarkSide * u, kMarkSide * u);
  if (canvas) paintTolvaraMark(*canvas, out.mark);

  if (!details_.isEmpty()) {
    const double left = pad + (kMarkSide + kDetailsGap) * u;
    const double width = out.textWidth - (kMarkSide + kDetailsGap) * u;
    // Measured first so that it can be centred on the mark.
    const AudioCardText measured =
        placeText(nullptr, details_, textStyle("Inter", 40 * u, 700, kCardYellow), 1, width, {});
    out.details =
        placeText(canvas, details_, textStyle("Inter", 40 * u, 700, kCardYellow), 1, width,
                  QPointF(left, out.mark.top() + (kMarkSide * u - measured.height) / 2));
  }
  if (canvas) canvas->restore();
  return out;
}

QString audioCardEmojiText(const AudioCardRequest& request) {
  return request.title + QLatin1Char(' ') + request.subtitle.value_or(QString()) +
         QLatin1Char(' ') + request.details;
}

QByteArray encodeRgbaPng(const RgbaPixels& pixels) {
  if (pixels.width <= 0 || pixels.height <= 0 ||
      pixels.bytes.size() != static_cast<qsizetype>(pixels.width) * pixels.height * 4) {
    throw std::runtime_error("The card pixels do not make a picture");
  }
  // A view of the bytes, not a copy.
  const QImage image(reinterpret_cast<const uchar*>(pixels.bytes.constData()), pixels.width,
                     pixels.height, pixels.width * 4, QImage::Format_RGBA8888);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "PNG")) throw std::runtime_error("The card could not be encoded as PNG");
  return png;
}

namespace {

// Paints the card here and encodes it in a worker.
QFuture<QByteArray> drawAudioCard(const AudioCardRequest& request) {
  EmojiSupport::prepare(audioCardEmojiText(request), QStringLiteral("the picture of the sound"));
  const AudioCardPainter painter(request.title, request.subtitle, request.details);
  RgbaPixels pixels;
  pixels.width = request.width;
  pixels.height = request.height;
  pixels.bytes = rasterizeWordsLayer(request.width, request.height, [&](QPainter& canvas) {
    painter.paint(canvas, QSizeF(request.width, request.height));
  });
  return QtConcurrent::run([pixels = std::move(pixels)] { return encodeRgbaPng(pixels); });
}

}  // namespace

QFuture<QByteArray> renderAudioCardPng(QObject* context, const AudioCardRequest& request) {
  if (!request.cover) {
    try {
      return drawAudioCard(request);
    } catch (...) {
      QFutureInterface<QByteArray> failed(QFutureInterfaceBase::Started);
      failed.reportException(std::current_exception());
      failed.reportFinished();
      return failed.future();
    }
  }
  return framePhotoPng(*request.cover, request.height, request.fit, request.width)
      .then(context,
            [request](std::optional<QByteArray> framed) {
              // A cover that does not decode gives way to the drawn card, without a message.
              if (framed) return QtFuture::makeReadyFuture(std::move(*framed));
              return drawAudioCard(request);
            })
      .unwrap();
}

}  // namespace tolvara
