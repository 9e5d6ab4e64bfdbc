#include "theme/icons.h"

#include <QFontDatabase>
#include <QPainter>

namespace tolvara {

namespace {
struct Glyph {
  char32_t codePoint;
  const char* fallback;
  double scale;  // some glyphs sit small in their em box
};

Glyph glyphOf(TlIcon icon) {
  switch (icon) {
    case TlIcon::compose:
      return {0xF044, "C", 0.95};  // pencil-square-o
    case TlIcon::composeSelected:
      return {0xF14B, "C", 0.95};  // pencil-square
    case TlIcon::queue:
      return {0xF017, "Q", 1.0};  // clock-o
    case TlIcon::queueSelected:
      return {0xF017, "Q", 1.0};
    case TlIcon::activity:
      return {0xF1DA, "A", 1.0};  // history
    case TlIcon::activitySelected:
      return {0xF1DA, "A", 1.0};
    case TlIcon::accounts:
      return {0xF0C0, "U", 0.95};  // users
    case TlIcon::accountsSelected:
      return {0xF0C0, "U", 0.95};
    case TlIcon::settings:
      return {0xF013, "S", 1.0};  // cog
    case TlIcon::settingsSelected:
      return {0xF013, "S", 1.0};
    case TlIcon::add:
      return {0xF067, "+", 0.9};  // plus
    case TlIcon::back:
      return {0xF104, "<", 1.25};  // angle-left
    case TlIcon::forward:
      return {0xF105, ">", 1.25};  // angle-right
    case TlIcon::info:
      return {0xF05A, "i", 1.0};  // info-circle
    case TlIcon::key:
      return {0xF084, "K", 1.0};  // key
    case TlIcon::bell:
      return {0xF0F3, "!", 1.0};  // bell
    case TlIcon::close:
      return {0xF00D, "x", 0.9};  // times
    case TlIcon::warning:
      return {0xF071, "!", 1.0};  // exclamation-triangle
    case TlIcon::demo:
      return {0xF0C3, "D", 1.0};  // flask
  }
  return {0, "?", 1.0};
}
}  // namespace

QString iconFontFamily() {
  return QStringLiteral("FontAwesome");
}

bool iconFontAvailable() {
  static const bool available = QFontDatabase::families().contains(iconFontFamily());
  return available;
}

void paintIcon(QPainter& painter, TlIcon icon, const QRectF& box, const QColor& color) {
  const Glyph g = glyphOf(icon);
  const double side = std::min(box.width(), box.height());
  painter.save();
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setPen(color);
  QFont font;
  QString text;
  if (iconFontAvailable()) {
    font = QFont(iconFontFamily());
    text = QString::fromUcs4(&g.codePoint, 1);
    font.setPixelSize(std::max(1, static_cast<int>(side * 0.92 * g.scale)));
  } else {
    font = QFont(QStringLiteral("Inter"));
    font.setWeight(QFont::Bold);
    text = QString::fromLatin1(g.fallback);
    font.setPixelSize(std::max(1, static_cast<int>(side * 0.75)));
  }
  painter.setFont(font);
  painter.drawText(box, Qt::AlignCenter, text);
  painter.restore();
}

QPixmap iconPixmap(TlIcon icon, int size, const QColor& color, qreal devicePixelRatio) {
  QPixmap pixmap(QSize(size, size) * devicePixelRatio);
  pixmap.setDevicePixelRatio(devicePixelRatio);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  paintIcon(painter, icon, QRectF(0, 0, size, size), color);
  return pixmap;
}

QIcon iconOf(TlIcon icon, int size, const QColor& color) {
  QIcon out;
  out.addPixmap(iconPixmap(icon, size, color), QIcon::Normal);
  QColor faint = color;
  faint.setAlphaF(color.alphaF() * 0.38);
  out.addPixmap(iconPixmap(icon, size, faint), QIcon::Disabled);
  return out;
}

}  // namespace tolvara
