#include "main_window.h"

#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

#include "brand/tolvara_mark.h"

namespace tolvara {

namespace {
QIcon applicationIcon() {
  QIcon icon;
  for (int side : {16, 24, 32, 48, 64, 128, 256}) {
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paintTolvaraMark(painter, QRectF(0, 0, side, side));
    painter.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}
}  // namespace

MainWindow::MainWindow(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("main-window"));
  setWindowTitle(QStringLiteral("TOLVARA"));
  setWindowIcon(applicationIcon());
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
}

}  // namespace tolvara
