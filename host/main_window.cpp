#include "main_window.h"

#include <QVBoxLayout>

#include "brand/tolvara_mark.h"

namespace tolvara {

MainWindow::MainWindow(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("main-window"));
  setWindowTitle(QStringLiteral("TOLVARA"));
  setWindowIcon(tolvaraMarkIcon({16, 24, 32, 48, 64, 128, 256}));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
}

}  // namespace tolvara
