#include "widgets/external_links.h"

#include <QDesktopServices>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>

#include "theme/icons.h"
#include "theme/theme.h"

namespace tolvara {

bool isOpenableWebAddress(const QString& address) {
  const QUrl url(address.trimmed(), QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty()) return false;
  const QString scheme = url.scheme().toLower();
  return scheme == QStringLiteral("http") || scheme == QStringLiteral("https");
}

bool openWebAddress(const QString& address) {
  if (!isOpenableWebAddress(address)) return false;
  return QDesktopServices::openUrl(QUrl(address.trimmed(), QUrl::StrictMode));
}

QString PlatformSiteLink::labelOf(const QString& address) {
  const QUrl url(address, QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty()) return address;
  QString host = url.host();
  if (host.startsWith(QStringLiteral("www."))) host = host.mid(4);
  const QString path = url.path();
  return path.size() > 1 ? host + path : host;
}

PlatformSiteLink::PlatformSiteLink(const QString& platformId, const QString& networkName,
                                   const QString& address, QWidget* parent)
    : QWidget(parent), address_(address), label_(labelOf(address)) {
  setObjectName(QStringLiteral("site-link-") + platformId);
  const QString tip = QStringLiteral("Open ") + label_ +
                      QStringLiteral(" in your browser, to make an account on ") + networkName;
  setToolTip(tip);
  setAccessibleName(tip);
  setCursor(Qt::PointingHandCursor);
}

QSize PlatformSiteLink::sizeHint() const {
  QFont f(QStringLiteral("Inter"));
  f.setPixelSize(13);
  return {QFontMetrics(f).horizontalAdvance(label_) + 4 + 13 + 2, 20};
}

void PlatformSiteLink::paintEvent(QPaintEvent*) {
  const TlColors& tl = currentTheme().tl;
  QPainter p(this);
  QFont f(QStringLiteral("Inter"));
  f.setPixelSize(13);
  p.setFont(f);
  p.setPen(tl.accent);
  const int w = QFontMetrics(f).horizontalAdvance(label_);
  p.drawText(QRect(0, 0, w, height()), Qt::AlignVCenter | Qt::AlignLeft, label_);
  paintIcon(p, TlIcon::external, QRectF(w + 4, (height() - 13) / 2.0, 13, 13), tl.accent);
}

void PlatformSiteLink::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->pos())) openWebAddress(address_);
}

}  // namespace tolvara
