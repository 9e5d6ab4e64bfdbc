// Pictures for tests, as the PNG bytes of a file a user would pick.
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>

namespace tolvara::testing_support {

// A `width` x `height` picture of one colour, as PNG bytes.
inline QByteArray solidPng(int width, int height, const QColor& colour,
                           QImage::Format format = QImage::Format_RGB32) {
  QImage image(width, height, format);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

}  // namespace tolvara::testing_support
