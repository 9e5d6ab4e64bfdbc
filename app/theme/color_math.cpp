#include "theme/color_math.h"

#include <cmath>

namespace tolvara {

namespace {
int lerpChannel(int a, int b, double t) {
  return static_cast<int>(std::lround(a + (b - a) * t));
}
double linear(int channel) {
  const double c = channel / 255.0;
  return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
}  // namespace

QColor mixColors(const QColor& a, const QColor& b, double t) {
  return QColor(lerpChannel(a.red(), b.red(), t), lerpChannel(a.green(), b.green(), t),
                lerpChannel(a.blue(), b.blue(), t), lerpChannel(a.alpha(), b.alpha(), t));
}

QColor layerOver(const QColor& top, double opacity, const QColor& bottom) {
  return mixColors(opaque(bottom), opaque(top), opacity);
}

QColor withOpacity(const QColor& c, double opacity) {
  QColor out = c;
  out.setAlpha(static_cast<int>(std::lround(opacity * 255)));
  return out;
}

QColor opaque(const QColor& c) {
  QColor out = c;
  out.setAlpha(255);
  return out;
}

double relativeLuminance(const QColor& c) {
  return 0.2126 * linear(c.red()) + 0.7152 * linear(c.green()) + 0.0722 * linear(c.blue());
}

double contrastRatio(const QColor& a, const QColor& b) {
  const double la = relativeLuminance(a);
  const double lb = relativeLuminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor readableOn(const QColor& c) {
  const QColor ink(0x12, 0x04, 0x24);
  return contrastRatio(Qt::white, c) >= contrastRatio(ink, c) ? QColor(Qt::white) : ink;
}

QString hexColor(const QColor& c) {
  return QStringLiteral("#%1").arg(c.rgb() & 0xFFFFFF, 6, 16, QLatin1Char('0')).toUpper();
}

std::optional<quint32> parseHexColor(const QString& text) {
  QString digits = text.trimmed();
  if (digits.startsWith(QLatin1Char('#'))) digits.remove(0, 1);
  if (digits.size() != 3 && digits.size() != 6) return std::nullopt;
  for (const QChar c : digits) {
    const char16_t u = c.unicode();
    const bool hex = (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
    if (!hex) return std::nullopt;
  }
  if (digits.size() == 3) {
    QString wide;
    for (const QChar c : digits) wide += QString(2, c);
    digits = wide;
  }
  return 0xFF000000u | digits.toUInt(nullptr, 16);
}

}  // namespace tolvara
