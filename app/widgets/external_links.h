// Addresses that come from networks or documents are opened in the browser only when they are
// web addresses (http or https); anything else (file:, javascript:, custom schemes) is refused.
#pragma once

#include <QString>
#include <QWidget>

namespace tolvara {

bool isOpenableWebAddress(const QString& address);
// False when refused or when the desktop could not open it.
bool openWebAddress(const QString& address);

// A network's web address as a small link: "site-link-" and the platform id.
class PlatformSiteLink : public QWidget {
  Q_OBJECT
 public:
  PlatformSiteLink(const QString& platformId, const QString& networkName, const QString& address,
                   QWidget* parent = nullptr);
  // The host without "www.", followed by the path when it is more than "/".
  static QString labelOf(const QString& address);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QString address_;
  QString label_;
};

}  // namespace tolvara
