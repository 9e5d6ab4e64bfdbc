// The one main window of the process; the application library fills, sizes and shows it.
#pragma once

#include <QWidget>

namespace tolvara {

class MainWindow : public QWidget {
  Q_OBJECT
 public:
  explicit MainWindow(QWidget* parent = nullptr);
};

}  // namespace tolvara
