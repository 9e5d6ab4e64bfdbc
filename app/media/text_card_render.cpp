#include "media/text_card_render.h"

#include <QBuffer>
#include <QtConcurrent>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "media/emoji_support.h"

namespace tolvara {

QString textCardEmojiText(const TextCardPainterInput& card) {
  QString handle;
  if (card.byline) {
    handle = card.style.handle ? QString::fromStdString(*card.style.handle) : *card.byline;
  }
  const QString attribution =
      card.style.attribution ? QString::fromStdString(*card.style.attribution) : QString();
  return card.text + QLatin1Char(' ') + handle + QLatin1Char(' ') + attribution;
}

TextCardPainterBackdrop painterBackdropOf(const TextCardBackdrop& backdrop) {
  const TextCardBackground& background = backdrop.background();
  TextCardPainterBackdrop out;
  if (!backdrop.image().isNull()) {
    out.paint = [backdrop](QPainter& painter, QSizeF size, double scale, QColor cardColour) {
      backdrop.paint(painter, QRectF(QPointF(0, 0), size), scale, cardColour.rgba());
    };
  }
  out.wordsColour = background.textColor;
  out.meanLuminance = backdrop.luminance();
  out.dimming = background.dimming;
  out.wordsBox = background.textBox;
  out.wordsPosition = background.textPosition;
  out.key = QString::fromStdString(background.toRenderParameters().dump()) +
            QString::number(backdrop.image().cacheKey());
  return out;
}

RgbaPixels rasterizeTextCard(const TextCardRenderInput& given) {
  TextCardRenderInput input = given;
  if (input.photo) input.card.backdrop = painterBackdropOf(*input.photo);
  EmojiSupport::prepare(textCardEmojiText(input.card));
  const int width = static_cast<int>(std::lround(input.size.width()));
  const int height = static_cast<int>(std::lround(input.size.height()));
  QImage layer;
  if (width > 0 && height > 0) layer = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
  if (layer.isNull()) throw std::runtime_error("Could not read back the words layer");
  layer.fill(Qt::transparent);
  {
    QPainter painter(&layer);
    TextCardPainter(input.card).paint(painter, QSizeF(width, height));
  }
  // Converted in place: a fresh picture-sized buffer costs more than the conversion here.
  layer.convertTo(QImage::Format_RGBA8888);
  if (layer.isNull()) throw std::runtime_error("Could not read back the words layer");
  RgbaPixels out;
  out.width = width;
  out.height = height;
  out.bytes.resize(static_cast<qsizetype>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    std::memcpy(out.bytes.data() + static_cast<qsizetype>(y) * width * 4, layer.constScanLine(y),
                static_cast<size_t>(width) * 4);
  }
  return out;
}

QByteArray encodeRgbaJpeg(const RgbaPixels& pixels) {
  if (pixels.width <= 0 || pixels.height <= 0 ||
      pixels.bytes.size() != static_cast<qsizetype>(pixels.width) * pixels.height * 4) {
    throw std::runtime_error("The card pixels do not make a picture");
  }
  const QImage image(reinterpret_cast<const uchar*>(pixels.bytes.constData()), pixels.width,
                     pixels.height, pixels.width * 4, QImage::Format_RGBA8888);
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  if (!image.convertToFormat(QImage::Format_RGB888).save(&buffer, "JPEG", 92)) {
    throw std::runtime_error("The card could not be encoded as JPEG");
  }
  return jpeg;
}

QFuture<QByteArray> renderTextCardJpeg(const TextCardRenderInput& input) {
  // Without photo pixels the card falls back to its plain colour.
  TextCardRenderInput drawn = input;
  if (drawn.photo && !drawn.photo->pixels()) drawn.photo.reset();
  RgbaPixels pixels = rasterizeTextCard(drawn);
  if (!drawn.photo) {
    return QtConcurrent::run([pixels = std::move(pixels)] { return encodeRgbaJpeg(pixels); });
  }
  const std::uint32_t cardColour =
      input.card.style.backgroundColorOr(textCardThemeBackground(input.card.theme));
  TextCardComposeJob job = TextCardComposeJob::forBackground(
      drawn.photo->background(), cardColour, pixels.width, pixels.height, *drawn.photo->pixels(),
      std::move(pixels.bytes));
  return QtConcurrent::run([job = std::move(job)] { return composeTextCard(job); });
}

}  // namespace tolvara
