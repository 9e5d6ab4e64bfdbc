// A network's web address as a small link with an outward arrow, for people who still need an
// account there; it opens in the browser (web addresses only).
#pragma once

#include <QString>
#include <QWidget>
#include <optional>

#include "model/platform_descriptor.h"

namespace tolvara {

class PlatformSiteLink : public QWidget {
  Q_OBJECT
 public:
  // Shows the short label of the descriptor's homepage, or `text` when given.
  explicit PlatformSiteLink(const PlatformDescriptor& descriptor,
                            std::optional<QString> text = std::nullopt, QWidget* parent = nullptr);
  PlatformSiteLink(const QString& platformId, const QString& networkName, const QString& address,
                   QWidget* parent = nullptr);

  // Host with any "www." dropped, plus the path unless it is just "/"; unparsable URLs are
  // returned unchanged.
  static QString labelOf(const QString& address);
  // Tooltip such as "Open <label> in your browser, …".
  static QString tooltipOf(const QString& address, const QString& networkName);

  [[nodiscard]] QString text() const { return text_; }
  QSize sizeHint() const override;
  // Hands the address to the browser, as a click does.
  void open();

 Q_SIGNALS:
  // The address was handed to the browser (or refused: `opened` false).
  void activated(bool opened);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QString address_;
  QString text_;
};

}  // namespace tolvara
