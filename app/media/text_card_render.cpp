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

RgbaPixels rasterizeTextCard(const TextCardRenderInput& input) {
  EmojiSupport::prepare(textCardEmojiText(input.card));
  const int width = static_cast<int>(std::lround(input.size.width()));
  const int height = static_cast<int>(std::lround(input.size.height()));
  QImage layer;
  if (width > 0 && height > 0) layer = QImage(width, height, QImage::Format_RGBA8888_Premultiplied);
  if (layer.isNull()) throw std::runtime_error("Could not read back the words layer");
  layer.fill(Qt::transparent);
  {
    QPainter painter(&layer);
    TextCardPainter(input.card).paint(painter, QSizeF(width, height));
  }
  const QImage straight = layer.convertToFormat(QImage::Format_RGBA8888);
  if (straight.isNull()) throw std::runtime_error("Could not read back the words layer");
  RgbaPixels out;
  out.width = width;
  out.height = height;
  out.bytes.resize(static_cast<qsizetype>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    std::memcpy(out.bytes.data() + static_cast<qsizetype>(y) * width * 4, straight.constScanLine(y),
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
  RgbaPixels pixels = rasterizeTextCard(input);
  return QtConcurrent::run([pixels = std::move(pixels)] { return encodeRgbaJpeg(pixels); });
}

}  // namespace tolvara
