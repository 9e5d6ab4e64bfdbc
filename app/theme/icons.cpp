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
    default:
      break;
  }
  switch (icon) {
    case TlIcon::photo:
      return {0xF03E, "P", 0.95};  // picture-o
    case TlIcon::link:
      return {0xF0C1, "L", 0.95};  // link
    case TlIcon::hashtag:
      return {0xF292, "#", 0.95};  // hashtag
    case TlIcon::title:
      return {0xF1DC, "T", 0.95};  // header
    case TlIcon::poll:
      return {0xF080, "%", 0.95};  // bar-chart
    case TlIcon::send:
      return {0xF1D8, ">", 0.95};  // paper-plane
    case TlIcon::schedule:
      return {0xF017, "@", 1.0};  // clock-o
    case TlIcon::clear:
      return {0xF014, "x", 1.0};  // trash-o
    case TlIcon::thread:
      return {0xF0CB, "=", 0.95};  // list-ol
    case TlIcon::check:
      return {0xF00C, "v", 0.95};  // check
    case TlIcon::globe:
      return {0xF0AC, "G", 1.0};  // globe
    case TlIcon::lock:
      return {0xF023, "L", 1.0};  // lock
    case TlIcon::users:
      return {0xF0C0, "U", 0.95};  // users
    case TlIcon::emoji:
      return {0xF118, ":", 1.0};  // smile-o
    case TlIcon::document:
      return {0xF0F6, "D", 1.0};  // file-text-o
    case TlIcon::chevronDown:
      return {0xF107, "v", 1.25};  // angle-down
    case TlIcon::arrowUp:
      return {0xF062, "^", 0.9};  // arrow-up
    case TlIcon::arrowDown:
      return {0xF063, "v", 0.9};  // arrow-down
    case TlIcon::play:
      return {0xF04B, ">", 0.8};  // play
    case TlIcon::music:
      return {0xF001, "M", 0.95};  // music
    case TlIcon::palette:
      return {0xF1FC, "A", 0.95};  // paint-brush
    case TlIcon::search:
      return {0xF002, "S", 0.95};  // search
    case TlIcon::upload:
      return {0xF093, "U", 0.95};  // upload
    case TlIcon::save:
      return {0xF0C7, "S", 0.95};  // floppy-o
    case TlIcon::notAllowed:
      return {0xF05E, "/", 1.0};  // ban
    case TlIcon::circle:
      return {0xF10C, "o", 1.0};  // circle-o
    case TlIcon::error:
      return {0xF06A, "!", 1.0};  // exclamation-circle
    case TlIcon::textCard:
      return {0xF2BC, "C", 0.95};  // address-card-o
    case TlIcon::calendar:
      return {0xF073, "C", 0.95};  // calendar
    case TlIcon::external:
      return {0xF08E, "^", 0.95};  // external-link
    case TlIcon::more:
      return {0xF141, "...", 1.0};  // ellipsis-h
    case TlIcon::copy:
      return {0xF0C5, "C", 0.95};  // files-o
    case TlIcon::sync:
      return {0xF021, "S", 0.95};  // refresh
    case TlIcon::urgent:
      return {0xF12A, "!", 0.95};  // exclamation
    case TlIcon::chevronUp:
      return {0xF106, "^", 1.25};  // angle-up
    case TlIcon::download:
      return {0xF019, "v", 0.95};  // download
    case TlIcon::zoomIn:
      return {0xF00E, "+", 0.95};  // search-plus
    case TlIcon::bellOff:
      return {0xF1F6, "!", 1.0};  // bell-slash
    case TlIcon::chevronRight:
      return {0xF105, ">", 1.25};  // angle-right
    case TlIcon::paste:
      return {0xF0EA, "P", 1.0};  // clipboard
    case TlIcon::cloud:
      return {0xF0C2, "C", 1.0};  // cloud
    case TlIcon::folder:
      return {0xF07B, "F", 1.0};  // folder
    case TlIcon::server:
      return {0xF233, "S", 1.0};  // server
    case TlIcon::database:
      return {0xF1C0, "D", 1.0};  // database
    case TlIcon::file:
      return {0xF15B, "f", 1.0};  // file
    case TlIcon::zoomOut:
      return {0xF010, "-", 0.95};  // search-minus
    case TlIcon::sun:
      return {0xF185, "L", 1.0};  // sun-o
    case TlIcon::moon:
      return {0xF186, "D", 1.0};  // moon-o
    case TlIcon::desktop:
      return {0xF108, "S", 1.0};  // desktop
    case TlIcon::contrast:
      return {0xF042, "B", 1.0};  // adjust
    case TlIcon::squareShape:
      return {0xF096, "[]", 1.0};  // square-o
    case TlIcon::alignLeft:
      return {0xF036, "L", 0.9};  // align-left
    case TlIcon::alignCenter:
      return {0xF037, "C", 0.9};  // align-center
    case TlIcon::alignRight:
      return {0xF038, "R", 0.9};  // align-right
    case TlIcon::alignJustify:
      return {0xF039, "J", 0.9};  // align-justify
    case TlIcon::image:
      return {0xF1C5, "I", 1.0};  // file-image-o
    case TlIcon::listBulleted:
      return {0xF0CA, "L", 0.9};  // list-ul
    case TlIcon::listNumbered:
      return {0xF0CB, "N", 0.9};  // list-ol
    default:
      break;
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
