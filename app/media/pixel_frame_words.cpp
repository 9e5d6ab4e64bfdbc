#include "media/pixel_frame_words.h"

#include <QImage>
#include <QPainter>

namespace tolvara {

QByteArray rasterizeWordsLayer(int width, int height, const std::function<void(QPainter&)>& paint) {
  QImage canvas(width, height, QImage::Format_RGBA8888_Premultiplied);
  if (canvas.isNull()) throw PictureReadBackError("Could not read back the words layer");
  canvas.fill(Qt::transparent);
  {
    QPainter painter(&canvas);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                           QPainter::SmoothPixmapTransform);
    paint(painter);
  }
  const QImage straight = canvas.convertToFormat(QImage::Format_RGBA8888);
  if (straight.isNull()) throw PictureReadBackError("Could not read back the words layer");
  const qsizetype rowBytes = static_cast<qsizetype>(width) * 4;
  QByteArray bytes(rowBytes * height, Qt::Uninitialized);
  for (int y = 0; y < height; ++y) {
    std::copy_n(reinterpret_cast<const char*>(straight.constScanLine(y)), rowBytes,
                bytes.data() + rowBytes * y);
  }
  return bytes;
}

}  // namespace tolvara
