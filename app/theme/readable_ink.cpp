#include "theme/readable_ink.h"

#include "theme/color_math.h"

namespace tolvara {

QColor inkReaching(const QColor& ink, std::initializer_list<QColor> grounds, double ratio) {
  if (grounds.size() == 0) return ink;
  const QColor towards =
      relativeLuminance(*grounds.begin()) < 0.18 ? QColor(Qt::white) : QColor(Qt::black);
  const auto reads = [&](const QColor& c) {
    for (const QColor& ground : grounds)
      if (contrastRatio(c, ground) < ratio) return false;
    return true;
  };
  const QColor start = opaque(ink);
  // Steps of one channel level: the first that reads is the smallest change.
  for (int step = 0; step <= 255; ++step) {
    const QColor c = mixColors(start, towards, step / 255.0);
    if (reads(c)) return c;
  }
  return towards;
}

}  // namespace tolvara
