#include "widgets/platform_site_link.h"

#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>

#include "theme/icons.h"
#include "theme/theme.h"
#include "widgets/external_links.h"

namespace tolvara {

namespace {
constexpr int kSiteLinkIcon = 13;

QFont siteLinkFont() {
  QFont f(QStringLiteral("Inter"));
  f.setPixelSize(13);
  f.setWeight(QFont::Medium);
  return f;
}

// A link to a screen reader, which it can follow; Qt would read the bare widget as a "filler".
class SiteLinkAccessible : public QAccessibleWidget {
 public:
  explicit SiteLinkAccessible(PlatformSiteLink* link)
      : QAccessibleWidget(link, QAccessible::Link) {}
  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString& action) override {
    if (action == pressAction()) static_cast<PlatformSiteLink*>(widget())->open();
  }
};

QAccessibleInterface* siteLinkInterface(const QString&, QObject* object) {
  auto* link = qobject_cast<PlatformSiteLink*>(object);
  return link ? new SiteLinkAccessible(link) : nullptr;
}
}  // namespace

QString PlatformSiteLink::labelOf(const QString& address) {
  const QUrl url(address, QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty()) return address;
  QString host = url.host();
  if (host.startsWith(QStringLiteral("www."))) host = host.mid(4);
  const QString path = url.path();
  return path.size() > 1 ? host + path : host;
}

QString PlatformSiteLink::tooltipOf(const QString& address, const QString& networkName) {
  return QStringLiteral("Open ") + labelOf(address) +
         QStringLiteral(" in your browser, to make an account on ") + networkName;
}

PlatformSiteLink::PlatformSiteLink(const PlatformDescriptor& descriptor,
                                   std::optional<QString> text, QWidget* parent)
    : PlatformSiteLink(QString::fromStdString(descriptor.id),
                       QString::fromStdString(descriptor.displayName),
                       QString::fromStdString(descriptor.homepage), parent) {
  if (text) text_ = *text;
}

PlatformSiteLink::PlatformSiteLink(const QString& platformId, const QString& networkName,
                                   const QString& address, QWidget* parent)
    : QWidget(parent), address_(address), text_(labelOf(address)) {
  static const bool accessible = [] {
    QAccessible::installFactory(siteLinkInterface);
    return true;
  }();
  (void)accessible;
  setObjectName(QStringLiteral("site-link-") + platformId);
  const QString tip = tooltipOf(address, networkName);
  setToolTip(tip);
  setAccessibleName(tip);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  connect(&ThemeHost::instance(), &ThemeHost::changed, this, qOverload<>(&QWidget::update));
}

QSize PlatformSiteLink::sizeHint() const {
  return {QFontMetrics(siteLinkFont()).horizontalAdvance(text_) + 4 + kSiteLinkIcon + 2, 20};
}

void PlatformSiteLink::paintEvent(QPaintEvent*) {
  const TlColors& tl = currentTheme().tl;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setFont(siteLinkFont());
  p.setPen(tl.accent);
  const int w = QFontMetrics(siteLinkFont()).horizontalAdvance(text_);
  p.drawText(QRect(0, 0, w, height()), Qt::AlignVCenter | Qt::AlignLeft, text_);
  paintIcon(p, TlIcon::external,
            QRectF(w + 4, (height() - kSiteLinkIcon) / 2.0, kSiteLinkIcon, kSiteLinkIcon),
            tl.accent);
  if (hasFocus()) {
    p.setPen(QPen(tl.accent, 1));
    p.drawLine(QPointF(0, height() - 1.5), QPointF(w, height() - 1.5));
  }
}

void PlatformSiteLink::open() {
  Q_EMIT activated(openWebAddress(address_));
}

void PlatformSiteLink::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->pos())) open();
}

void PlatformSiteLink::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
      event->key() == Qt::Key_Space) {
    open();
    return;
  }
  QWidget::keyPressEvent(event);
}

}  // namespace tolvara
