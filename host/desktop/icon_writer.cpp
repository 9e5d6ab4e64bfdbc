// Draws the application's mark as the hicolor theme's PNG icons, at build time: each size is
// painted for itself (the mark snaps its bars to whole pixels below 96), none scaled from another.
// Usage: tolvara_icon_writer <folder> <side>...; writes <folder>/<side>x<side>/apps/<id>.png.
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QString>

#include <cstdio>

#include "brand/tolvara_mark.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <folder> <side>...\n", argv[0]);
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);
  for (int i = 2; i < argc; ++i) {
    bool ok = false;
    const int side = QString::fromLatin1(argv[i]).toInt(&ok);
    if (!ok || side <= 0) {
      std::fprintf(stderr, "not a size: %s\n", argv[i]);
      return 2;
    }
    const QString dir = QStringLiteral("%1/%2x%2/apps").arg(folder).arg(side);
    if (!QDir().mkpath(dir)) {
      std::fprintf(stderr, "cannot make %s\n", qPrintable(dir));
      return 1;
    }
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
      QPainter painter(&image);
      tolvara::paintTolvaraMark(painter, QRectF(0, 0, side, side));
    }
    const QString file = dir + QStringLiteral("/org.tolvara.TOLVARA.png");
    if (!image.save(file, "PNG")) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
      return 1;
    }
  }
  return 0;
}
