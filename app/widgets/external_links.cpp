#include "widgets/external_links.h"

#include <QDesktopServices>
#include <QUrl>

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

}  // namespace tolvara
