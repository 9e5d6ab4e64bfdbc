// Where a picture has ink: the tests of picture text look at what was drawn, not at how.
#pragma once

#include <QImage>
#include <QRect>

namespace tolvara::media_fixtures {

// The bounding box of the pixels whose alpha is above `threshold` (empty when none is).
inline QRect inkBounds(const QImage& picture, int threshold = 40) {
  const QImage image = picture.convertToFormat(QImage::Format_RGBA8888);
  int left = image.width(), top = image.height(), right = -1, bottom = -1;
  for (int y = 0; y < image.height(); ++y) {
    const uchar* row = image.constScanLine(y);
    for (int x = 0; x < image.width(); ++x) {
      if (row[4 * x + 3] <= threshold) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// A transparent picture of the given size.
inline QImage clearPicture(int width, int height) {
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  return image;
}

}  // namespace tolvara::media_fixtures
