// Interface icons, drawn from the icon font the system ships (Font Awesome 4.7 on Debian) in a
// colour from the theme; a missing font falls back to a plain letter so nothing is blank.
#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

class QPainter;

namespace tolvara {

enum class TlIcon {
  compose,
  composeSelected,
  queue,
  queueSelected,
  activity,
  activitySelected,
  accounts,
  accountsSelected,
  settings,
  settingsSelected,
  add,
  back,
  forward,
  info,
  key,
  bell,
  close,
  warning,
  demo,
  photo,
  link,
  hashtag,
  title,
  poll,
  send,
  schedule,
  clear,
  thread,
  check,
  globe,
  lock,
  users,
  emoji,
  document,
  chevronDown,
  arrowUp,
  arrowDown,
  play,
  music,
  palette,
  search,
  upload,
  save,
  notAllowed,
  circle,
  error,
  textCard,
  calendar,
  external,
  more,
  copy,
  sync,
  urgent,
  chevronUp,
  download,
  zoomIn,
  bellOff,
  chevronRight,
  paste,
  cloud,
  folder,
  server,
  database,
  file,
  zoomOut,
  sun,
  moon,
  desktop,
  contrast,
  squareShape,
  alignLeft,
  alignCenter,
  alignRight,
  alignJustify,
  image,
  listBulleted,
  listNumbered,
};

QString iconFontFamily();
bool iconFontAvailable();
// Paints the icon centred in `box`.
void paintIcon(QPainter& painter, TlIcon icon, const QRectF& box, const QColor& color);
QPixmap iconPixmap(TlIcon icon, int size, const QColor& color, qreal devicePixelRatio = 2.0);
QIcon iconOf(TlIcon icon, int size, const QColor& color);

}  // namespace tolvara
